#pragma once
// The handle of a one-shot or repeating timer on a serial queue or on the main
// executor. Dropping the handle leaves the timer running; `cancel()` stops it.
#include "Platform/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
class TimerSchedule;
struct TimerEntry;
}  // namespace detail

class TimerHandle {
public:
    TimerHandle() = default;

    /// After this returns the timer never starts again; a firing already under
    /// way on its thread may finish. Safe from any thread, from inside the
    /// timer's own handler, and after the timer's owner has gone.
    void cancel() const;
    /// Whether the timer will fire again (if its clock gets there).
    bool isActive() const;

private:
    friend class detail::TimerSchedule;
    TimerHandle(std::weak_ptr<detail::TimerSchedule> schedule, std::weak_ptr<detail::TimerEntry> entry)
        : _schedule(std::move(schedule)), _entry(std::move(entry)) {}

    std::weak_ptr<detail::TimerSchedule> _schedule;
    std::weak_ptr<detail::TimerEntry> _entry;
};

namespace detail {

struct TimerEntry {
    std::function<void()> handler;
    Nanoseconds deadline{};
    Nanoseconds period{};  // zero: one-shot
    std::uint64_t sequence = 0;
};

/// The timers of one owner, ordered by deadline then by creation. The owner
/// guards its own work list with the same mutex, so that a due timer and the
/// next work item are chosen in one step.
class TimerSchedule : public std::enable_shared_from_this<TimerSchedule> {
public:
    std::mutex mutex;

    // Everything below expects `mutex` held.

    TimerHandle add(Nanoseconds deadline, Nanoseconds period, std::function<void()> handler);
    std::optional<Nanoseconds> nextDeadline() const;
    /// Sequence number the next timer will get (timers made from here on are
    /// newer than every number below it).
    std::uint64_t nextSequence() const { return _nextSequence; }
    /// The earliest timer due at `now` among those older than `sequenceLimit`.
    /// A one-shot timer leaves the schedule; a repeating one is re-armed at its
    /// first period boundary after `now`, so missed periods fire once.
    std::shared_ptr<TimerEntry> takeDue(Nanoseconds now,
                                        std::uint64_t sequenceLimit = UINT64_MAX);
    std::shared_ptr<TimerEntry> remove(const TimerEntry& entry);
    bool contains(const TimerEntry& entry) const;
    /// Empties the schedule; the caller drops the result outside the lock.
    std::vector<std::shared_ptr<TimerEntry>> takeAll();

private:
    using Key = std::pair<Nanoseconds::rep, std::uint64_t>;
    static Key keyOf(const TimerEntry& entry) { return {entry.deadline.count(), entry.sequence}; }

    std::map<Key, std::shared_ptr<TimerEntry>> _entries;
    std::uint64_t _nextSequence = 1;
};

}  // namespace detail
}  // namespace platform
