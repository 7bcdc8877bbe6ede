#pragma once

#include <QMap>
#include <QString>

// The spectrum plot's options as the settings store keeps them: the display options (group
// "Plot Properties"), the peak search conditions ("Peak Finder") and the smoothing panel
// ("Smoothing"). One place for their keys, defaults and stored forms.
class PlotSettings {
public:
    // The display options; 0 off, 1 on.
    inline static const QString SHOW_PEAKS = QStringLiteral("show_peaks");
    inline static const QString SHOW_WIDTHS = QStringLiteral("show_widths");
    inline static const QString SHOW_GRID = QStringLiteral("show_grid");
    inline static const QString AUTORANGE = QStringLiteral("autorange");
    inline static const QString SHOW_SPECTRUM = QStringLiteral("show_spectrum");
    // The peak search conditions.
    inline static const QString HEIGHT = QStringLiteral("height");
    inline static const QString THRESHOLD = QStringLiteral("threshold");
    inline static const QString PROMINENCE = QStringLiteral("prominence");
    inline static const QString WIDTH = QStringLiteral("width");

    struct Smoothing {
        bool enabled = false;
        int points = 20;
        int order = 2;
    };

    // Every display option, off unless stored on (a stored check state 2 counts as on).
    static QMap<QString, int> readDisplayOptions();
    static void writeDisplayOptions(const QMap<QString, int>& options);

    static QMap<QString, double> defaultPeakConditions();
    // The stored conditions, the defaults where none is stored.
    static QMap<QString, double> readPeakConditions();
    static void writePeakConditions(const QMap<QString, double>& conditions);

    static Smoothing readSmoothing();
    static void writeSmoothing(const Smoothing& smoothing);
};
