#pragma once

class QThreadPool;

// What the spectrometer needs of the program that owns it: the main window in the desktop
// application, its own small object in a headless program. startDataStream and continuation are
// called on the spectrometer's (user-interface) thread; threadpool and fpsEnabled may also be
// called from the frame task's pool thread.
class SpectrometerHost {
public:
    virtual ~SpectrometerHost() = default;

    // The pool that runs the frame tasks; the same pool for the host's whole life.
    virtual QThreadPool* threadpool() = 0;
    // Whether frames-per-second figures are wanted (update_fps_signal); a thread-safe copy of
    // the user's choice.
    virtual bool fpsEnabled() const = 0;
    // Starts a continuous run the way the user's start does (it commits the user's settings
    // first); asked for by setItime(value, true).
    virtual void startDataStream(bool continuous) = 0;
    // The step after a frame that completed no spectrum: normally
    // Spectrometer::continueRun(<the host's stop flag>). After a completed spectrum the
    // spectrometer does not call it: the receiver of update_ws_signal does, once the spectrum is
    // shown (the plot's plotAdded in the desktop application).
    virtual void continuation() = 0;
    // Whether a continuous run goes on after a frame (one that completes a spectrum when
    // `completes_spectrum`): asked before the frame is handed on, so that the next one is read
    // meanwhile. The answer the continuation would give: false once the host's stop flag is
    // set, and false for the last spectrum of a program that takes a set number of them.
    virtual bool goesOn(bool completes_spectrum) const = 0;
    // How many frames a continuous run without a delay may read beyond the next one before the
    // user-interface thread has taken the ones read: a reserve for moments when that thread is
    // busy (drawing, a dialog). 0 reads only the next frame while one is handed on, so no frame
    // is ever read that the owner did not want.
    virtual int framesAhead() const { return 0; }
};
