/*
 * Passes each file's outcome from the loading thread to the interface thread through one
 * mutex-guarded deque: put() appends and waits while the deque is full, and takeAll() empties it
 * and wakes that wait.
 */
#include "data/SpectrumLoadQueue.h"

#include <chrono>
#include <iterator>

namespace {

// How often a waiting put() looks at the go-on flag.
constexpr auto STOP_POLL = std::chrono::milliseconds(20);

} // namespace

bool SpectrumLoadQueue::put(std::optional<SpectrumFileRecord> entry,
                            const std::atomic<bool>& go_on) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits in slices of STOP_POLL because clearing go_on notifies nobody; a spurious wake just
    // tests the condition again.
    while (entries_.size() >= std::size_t(MAX_AHEAD) && go_on)
        room_.wait_for(lock, STOP_POLL);
    const bool was_empty = entries_.empty();
    entries_.push_back(std::move(entry));
    return was_empty;
}

std::vector<std::optional<SpectrumFileRecord>> SpectrumLoadQueue::takeAll() {
    std::vector<std::optional<SpectrumFileRecord>> taken;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        taken.assign(std::make_move_iterator(entries_.begin()),
                     std::make_move_iterator(entries_.end()));
        entries_.clear();
    }
    room_.notify_all();
    return taken;
}
