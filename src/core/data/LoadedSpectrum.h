#pragma once

#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"

#include <QString>

#include <optional>

// A spectrum read back from a file. Every field comes from the reader's record: the name,
// timestamp, device, comment, colour and the six configuration texts from its metadata line, and
// the line itself as the file had it (metadataLayout), unknown fields included.
// The type is "Loaded"; no colour is drawn and no array is dropped. The spectrometer is never
// touched.
class LoadedSpectrum : public Spectrum {
public:
    // `name` is ignored: the name is the file's. The record must carry every metadata key a
    // spectrum needs and a colour of three integers (see problem); a record that does not
    // throws std::invalid_argument with problem's message instead of giving a half-built
    // spectrum.
    LoadedSpectrum(int index, const QString& name, const SpectrumFileRecord& data);

    // Why the record cannot become a spectrum, for example `missing metadata key "Colour"` or
    // `colour "(1: 2)" is not three integers from 0 to 255`; empty when it can.
    static QString problem(const SpectrumFileRecord& data);
    // A file's colour text "(12: 200: 45)" (colons where Rgb's text has commas); no value unless
    // it is three integers from 0 to 255.
    static std::optional<Rgb> fileColour(const QString& text);
};
