#pragma once

#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"

#include <QThreadPool>

// A headless owner of a spectrometer for the benchmarks: the run goes on after every frame and
// every spectrum until stop_flag is set.
class BenchHost : public SpectrometerHost {
public:
    QThreadPool pool;
    bool stop_flag = true;
    Spectrometer* spectrometer = nullptr;

    QThreadPool* threadpool() override { return &pool; }
    bool fpsEnabled() const override { return false; }
    void startDataStream(bool continuous) override { spectrometer->startDataStream(continuous); }
    void continuation() override { spectrometer->continueRun(stop_flag); }
    bool goesOn(bool) const override { return !stop_flag; }
};
