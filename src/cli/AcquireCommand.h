#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class OptionReader;
struct AcquisitionSettings;

// "acquire": takes spectra with a spectrometer on a serial port or the simulated one and writes
// each as a spectrum file, printing its path.
class AcquireCommand {
public:
    AcquireCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);

    // Declares the device options (--port, --simulated, --source) / reads them into `settings`.
    static void addDeviceOptions(OptionReader& options);
    static void readDevice(const OptionReader& options, AcquisitionSettings& settings);
    // The target of the integration time search from a percentage option (10 to 95) as a share
    // of full scale; `fallback` (a percentage) when the option is not given.
    static double readTarget(const OptionReader& options, const QString& name, double fallback);
    // "--auto-itime" takes an optional value: "--auto-itime 70" and "--auto-itime=70" give 70,
    // a bare "--auto-itime" the default target. Rewrites the arguments to the "=" form the
    // option reader knows.
    static QStringList withAutoItimeValue(const QStringList& arguments);
};
