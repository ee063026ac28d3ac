#pragma once
// A view's polling of a model that does not notify (engine meters, captures):
// one read at once, then one every period on the main executor's clock, for
// as long as the view is on screen. A widget holds it as a member, starts it
// in showEvent and stops it in hideEvent; it stops by itself when it goes.
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"

#include <functional>

namespace brellin::ui {

class Poller {
public:
    Poller() = default;
    ~Poller() { stop(); }
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    /// Reads now, then every `period` on the main thread; a poller already
    /// running is stopped first.
    void start(platform::Nanoseconds period, std::function<void()> read);
    void stop();
    /// Starts again with the same period and read, reading at once: for a
    /// view whose model object changed. Does nothing when stopped.
    void restart();
    bool isRunning() const { return _running; }

private:
    platform::Nanoseconds _period{};
    std::function<void()> _read;
    platform::TimerHandle _timer;
    bool _running = false;
};

}  // namespace brellin::ui
