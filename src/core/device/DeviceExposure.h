#pragma once

#include <functional>

class Serial;

// The one rule for an exposure nobody will read: the device is told to stop (the stop byte, in
// every trigger mode), given a moment, and whatever it sent so far is dropped. Left to run, the
// frame would arrive later in whatever reads next: a spectrum of other settings, an answer taken
// for garbage, a probe that finds no device.
class DeviceExposure {
public:
    using Pause = std::function<void(double seconds)>;

    // The device's answer to the stop byte is given this long before the input is emptied.
    static constexpr double SETTLE_SECONDS = 0.01;

    // Ends the exposure under way on `port`: the pending read is cancelled first, so that no
    // reader takes the tail of the frame. A failed port is left as it is.
    static void end(Serial& port, const Pause& pause);
};
