#pragma once

#include "data/Rgb.h"
#include "data/TimeSeries.h"
#include "numeric/SeriesBand.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MainWindow;
class PlotExportActions;
class RateLimiter;
class SpectrumCurve;
class TimeSeriesDock;
class ViewNavigator;

// Follows bands through the spectra of a run: every spectrum measured adds one row (every one,
// not only those drawn), the chart of the bands' values is redrawn at most 30 times a second
// from a bucketed view of the rows, a new run (or a run resumed after the device came back)
// starts a new stretch of the lines. The bands are kept in the settings store; the series is
// exported as CSV and the chart as an image; a series can be built from spectrum files instead.
class TimeSeriesPresenter : public QObject {
    Q_OBJECT

public:
    static constexpr int MAX_REDRAWS_PER_SECOND = 30;

    struct Band {
        SeriesBand band;
        Rgb colour;
        // Whether the chart draws the band (the series records every band).
        bool on = true;
        // For a peak, the value drawn: 0 centre, 1 height, 2 FWHM.
        int drawn = 0;
    };

    TimeSeriesPresenter(TimeSeriesDock* dock, MainWindow* main_window);
    ~TimeSeriesPresenter() override;

    // Colours the chart for the dark or the light theme.
    void applyTheme(bool dark);

    // --- the rows --------------------------------------------------------------------------------
    // One row from a spectrum measured now.
    void addSpectrum(const QVector<double>& wavelengths, const QVector<double>& values);
    // The next row begins a new stretch.
    void runStarted();
    // Forgets every row (asks first when there are any); false when the user says no.
    bool clear();
    // Before the window closes: rows measured live and not exported since are asked about
    // ("The 120 points recorded are not exported": Export…, Quit without exporting, Cancel).
    // False when the user keeps the window open.
    bool confirmClose();
    // Rows were measured live since the series was last exported, cleared or rebuilt.
    bool unexported() const { return unexported_; }

    // --- the bands -------------------------------------------------------------------------------
    const QVector<Band>& bands() const { return bands_; }
    // Replaces the bands. The rows recorded belong to the old ones: when there are any the user
    // is asked first, and they are forgotten. False when the user says no.
    bool setBands(const QVector<Band>& bands);
    void addBandAsked();
    void editBandAsked();
    void deleteBandAsked();
    void colourAsked();
    void toggleBand(int row, bool on);

    // --- chart, export, files --------------------------------------------------------------------
    void redraw();
    bool exportCsv(const QString& path);
    void exportCsvAsked();
    // Builds the series from spectrum files (replacing the rows, after asking) and shows it.
    bool loadFromFiles(const QStringList& paths);
    void seriesFromFilesAsked();

    // Reads the bands. Entries that cannot be read are dropped, and so are the ratios that lose
    // an operand with them (SeriesBand::settle); the settings are then written back without
    // them, and the notice saying so waits for showSettingsNotice().
    void readSettings();
    void saveSettings() const;
    // Shows, once and without blocking, what reading the settings dropped; nothing when nothing
    // was.
    void showSettingsNotice();

    const TimeSeries& series() const { return series_; }
    PlotExportActions* exports = nullptr;
    ViewNavigator* navigator = nullptr;

    // Replaceable for tests: a yes/no question, the files to read, the CSV file to write, a
    // colour.
    std::function<bool(const QString& question)> confirm;
    std::function<QStringList()> choose_files;
    std::function<QString()> choose_csv;
    std::function<std::optional<Rgb>(const Rgb& current)> choose_colour;

private:
    // Takes the bands on: the rows start anew under their columns, the table and curves follow.
    void adopt(const QVector<Band>& bands);
    // The next live row counts from 0 again.
    void restartClock();
    void rebuildCurves();
    // A peak's centre and FWHM are in nm: their curves go against the right-hand axis.
    bool drawnInNanometres(int band) const;
    // The right-hand axis has a scale of its own, in nm, while a curve drawn is against it; else
    // it repeats the left one's.
    void showValueAxes();
    void fillTable();
    int selectedRow() const;
    // The series column the chart draws for a band.
    int drawnColumn(int band) const;
    void updatePointsLabel();
    void status(const QString& message) const;
    bool discardRowsAsked(const QString& why);
    std::optional<Band> askBand(const std::optional<Band>& current, int position);

    TimeSeriesDock* const dock;
    MainWindow* const main_window;
    QVector<Band> bands_;
    // What the bands follow, as the series computes it for every spectrum.
    QVector<SeriesBand> followed_;
    TimeSeries series_;
    // Live rows: seconds from the first row, measured from the first live row on.
    QElapsedTimer clock_;
    double elapsed_offset_ = 0.0;
    std::vector<std::unique_ptr<SpectrumCurve>> curves_;
    RateLimiter* redraw_limiter_ = nullptr;
    bool unexported_ = false;
    QString settings_notice_;
};
