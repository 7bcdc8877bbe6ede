#pragma once

#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"

// A spectrum read back from a file. Every field comes from the reader's record: the name,
// timestamp, device, comment, colour and the six configuration texts from its metadata line.
// The type is "Loaded"; no colour is drawn and no array is dropped. The spectrometer is never
// touched.
class LoadedSpectrum : public Spectrum {
public:
    // `name` is ignored: the name is the file's. The record must carry every metadata key a
    // spectrum needs and a colour of three integers; the file reader checks that before it
    // hands a record on (see SpectrumFile), and a record that lacks them throws
    // std::invalid_argument here instead of giving a half-built spectrum.
    LoadedSpectrum(int index, const QString& name, const SpectrumFileRecord& data);
};
