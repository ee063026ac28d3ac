/*
 * Keeps timers in a map sorted by deadline and sequence number, and lets handles reach them
 * through weak pointers. The owner of a schedule adds timers, asks for the next deadline and takes
 * due ones under the schedule's mutex; a handle locks that same mutex itself. An entry's key is
 * computed from its fields, so its deadline may change only while it is out of the map.
 */
#include "Platform/TimerHandle.h"

#include "Platform/Precondition.h"

namespace platform {

void TimerHandle::cancel() const {
    auto schedule = _schedule.lock();
    if (!schedule)
        return;
    std::shared_ptr<detail::TimerEntry> removed;  // the handler dies outside the lock
    {
        std::lock_guard guard(schedule->mutex);
        if (auto entry = _entry.lock())
            removed = schedule->remove(*entry);
    }
}

// False for a one-shot timer inside its own handler, as takeDue() has already removed it; a
// repeating one is back in the map by then.
bool TimerHandle::isActive() const {
    auto schedule = _schedule.lock();
    if (!schedule)
        return false;
    std::lock_guard guard(schedule->mutex);
    auto entry = _entry.lock();
    return entry && schedule->contains(*entry);
}

namespace detail {

TimerHandle TimerSchedule::add(Nanoseconds deadline, Nanoseconds period, std::function<void()> handler) {
    precondition(period >= Nanoseconds::zero(), "a timer period cannot be negative");
    precondition(static_cast<bool>(handler), "a timer needs a handler");
    auto entry = std::make_shared<TimerEntry>();
    entry->handler = std::move(handler);
    entry->deadline = deadline;
    entry->period = period;
    // The unique sequence number lets timers with equal deadlines coexist and fire in creation
    // order.
    entry->sequence = _nextSequence++;
    _entries.emplace(keyOf(*entry), entry);
    // weak_from_this() yields an empty pointer, and so a dead handle, unless a shared_ptr owns the
    // schedule.
    return TimerHandle(weak_from_this(), entry);
}

std::optional<Nanoseconds> TimerSchedule::nextDeadline() const {
    if (_entries.empty())
        return std::nullopt;
    return Nanoseconds(_entries.begin()->first.first);
}

std::shared_ptr<TimerEntry> TimerSchedule::takeDue(Nanoseconds now, std::uint64_t sequenceLimit) {
    for (auto it = _entries.begin(); it != _entries.end() && it->first.first <= now.count(); ++it) {
        // Newer timers are skipped, not a reason to stop: an older one may be due behind them.
        if (it->second->sequence >= sequenceLimit)
            continue;
        auto entry = std::move(it->second);
        _entries.erase(it);
        if (entry->period > Nanoseconds::zero()) {
            // With deadline 100, period 30 and now 170, two periods were missed and the next
            // deadline is 100 + 30 * 3 = 190. The + 1 keeps it past `now` even on an exact
            // boundary.
            const auto missed = (now - entry->deadline) / entry->period;
            entry->deadline += entry->period * (missed + 1);
            _entries.emplace(keyOf(*entry), entry);
        }
        return entry;
    }
    return nullptr;
}

std::shared_ptr<TimerEntry> TimerSchedule::remove(const TimerEntry& entry) {
    auto it = _entries.find(keyOf(entry));
    // Sequence numbers start alike in every schedule, so an equal key alone does not prove it is
    // the same entry.
    if (it == _entries.end() || it->second.get() != &entry)
        return nullptr;
    auto removed = std::move(it->second);
    _entries.erase(it);
    return removed;
}

bool TimerSchedule::contains(const TimerEntry& entry) const {
    auto it = _entries.find(keyOf(entry));
    return it != _entries.end() && it->second.get() == &entry;
}

std::vector<std::shared_ptr<TimerEntry>> TimerSchedule::takeAll() {
    std::vector<std::shared_ptr<TimerEntry>> all;
    all.reserve(_entries.size());
    for (auto& [key, entry] : _entries)
        all.push_back(std::move(entry));
    _entries.clear();
    return all;
}

}  // namespace detail
}  // namespace platform
