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

// The maker's web pages the application opens in the user's browser.
namespace WebAddresses {

inline constexpr const char* USER_MANUAL =
    "https://www.quorix-instruments.com/support/spectroscopy-manual";

} // namespace WebAddresses
