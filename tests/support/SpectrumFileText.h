#pragma once

#include <QByteArray>

// The text of a spectrum file named `name`, taken at `timestamp` ("2024-Mar-05 14:03:22"), whose
// Intensity is `level` at every whole nanometre from `first_nm` to `last_nm`.
inline QByteArray spectrumFileText(const char* timestamp, double level, int first_nm, int last_nm,
                                   const char* name = "S") {
    QByteArray text = QByteArray("Name:: ") + name + ";Timestamp:: " + timestamp +
                      ";Device:: D;Colour:: (1: 2: 3);Integration Time (ms):: 100.0;"
                      "Accumulation Number:: 1;Averaging Number:: 1;Delay Time:: 0;"
                      "Trigger Mode:: Internal;Measurement Type:: Intensity;Comments:: \n"
                      "Wavelength (nm),Intensity,Smoothed,Background,Reference\n";
    for (int nm = first_nm; nm <= last_nm; ++nm)
        text += QByteArray::number(nm) + ',' + QByteArray::number(level) + ",0,0,0\n";
    return text;
}
