#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The configuration record every measured spectrum copies, keys in this order: "Integration
// Time (ms)", "Accumulation Number", "Averaging Number", "Delay Time", "Trigger Mode",
// "Measurement Type". A value not known yet is a null QVariant. A spectrum read from a file
// holds the texts of its file here.
using ExperimentConfiguration = QList<QPair<QString, QVariant>>;
