#pragma once

#include <utility>

// Limits of the spectrometer's settings as the user sets them in the tool bar, and the light
// level above which a frame counts as saturated.
namespace SpectrometerDefaults {

inline constexpr double MIN_ITIME = 0.05;  // integration time, ms
inline constexpr double MAX_ITIME = 10000; // integration time, ms
inline constexpr int MAX_ACCUMULATION = 20;
// Delays strictly inside this interval (seconds) are not allowed: 0 switches the delay off, and
// the shortest delay is 1 s.
inline constexpr std::pair<double, double> DELAY_RANGE_EXCLUSION{0.0, 1.0};
inline constexpr int PEAK_THRESHOLD = 60000; // counts

} // namespace SpectrometerDefaults

// Conditions of the peak search as the plot starts with them, and the number of peaks from which
// a spectrum is refused as having too many.
namespace PeakFinderDefaults {

inline constexpr double MIN_HEIGHT = 0.0;
inline constexpr double MIN_THRESHOLD = 0.0;
inline constexpr int MIN_PROMINENCE = 10000; // a whole number: shows as "10000" after Reset
inline constexpr double MIN_WIDTH = 0.0;     // samples
inline constexpr int MAX_NUM_PEAKS = 20;     // this many peaks or more are refused

} // namespace PeakFinderDefaults

// The maker's web addresses: the pages the application opens in the user's browser and the
// version file of the update check. All of them are HTTPS.
namespace WebAddresses {

inline constexpr const char* USER_MANUAL =
    "https://www.quorix-instruments.com/support/spectroscopy-manual";
// The file that holds the number of the latest released version; the update check fetches it.
inline constexpr const char* VERSION_FILE =
    "https://downloads.quorix-instruments.com/quorix-downloads/software/spectrometer/version.txt";
// The page from which the latest version is downloaded.
inline constexpr const char* DOWNLOAD_PAGE =
    "https://www.quorix-instruments.com/downloads/spectroscopy";

} // namespace WebAddresses
