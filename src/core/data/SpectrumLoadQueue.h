#pragma once

#include "data/SpectrumFileRecord.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// The files a loading thread has read, on their way to the user-interface thread, which takes
// them in batches: a thousand small files are added to the list a batch per turn of its event
// loop, not a redraw each. Each entry is one file: its record, or no value for a file that could
// not be used (it still moves the progress bar).
//
// The loading thread runs at most MAX_AHEAD files ahead of the interface thread: put() waits for
// room. So a Stop, and a window that closes, take effect within that many files, and a load
// whose interface thread pauses (a question on the screen) pauses with it.
//
// Thread safety: put() on the loading thread, takeAll() on the interface thread.
class SpectrumLoadQueue {
public:
    static constexpr int MAX_AHEAD = 16;

    // Adds one file's outcome, waiting while MAX_AHEAD are waiting; the wait ends at once when
    // `go_on` is cleared (the entry is added all the same). True when the queue was empty: the
    // caller tells the interface thread that there is something to take.
    bool put(std::optional<SpectrumFileRecord> entry, const std::atomic<bool>& go_on);
    // Every entry waiting, oldest first.
    std::vector<std::optional<SpectrumFileRecord>> takeAll();

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::optional<SpectrumFileRecord>> entries_;
};
