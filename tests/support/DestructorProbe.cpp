/*
 * Logs each probed object's death in a fixed table. A dying object claims a slot, fills it and
 * publishes it once all earlier slots are out; readers copy only the published part.
 */
#include "tests/support/DestructorProbe.h"

#include "Platform/RealtimeThread.h"

#include <pthread.h>

namespace fuzzmoor::test {

void DeathRecord::note(const Death& death) noexcept {
    const std::size_t slot = _next.fetch_add(1);
    // The index keeps growing past the table, so the 4097th death is dropped here and count() has
    // to clamp.
    if (slot >= capacity) return;
    _deaths[slot] = death;
    // Publish in slot order so a reader never sees a half-written entry.
    std::size_t expected = slot;
    while (!_published.compare_exchange_weak(expected, slot + 1)) expected = slot;
}

std::vector<Death> DeathRecord::deaths() const {
    const std::size_t n = _published.load();
    return std::vector<Death>(_deaths.begin(), _deaths.begin() + static_cast<std::ptrdiff_t>(n));
}

DestructorProbe::~DestructorProbe() {
    if (!_record) return;
    Death death;
    death.tag = _tag;
    death.thread = std::this_thread::get_id();
    death.realtimeMarked = platform::isRealtimeThread();
    pthread_getname_np(pthread_self(), death.threadName, sizeof death.threadName);
    _record->note(death);
}

}  // namespace fuzzmoor::test
