#include "BrellinUI/Foundation/Poller.h"

#include "Platform/MainExecutor.h"

#include <utility>

namespace brellin::ui {

void Poller::start(platform::Nanoseconds period, std::function<void()> read) {
    stop();
    _period = period;
    _read = std::move(read);
    _running = true;
    _read();
    // The handler runs on the main thread, as stop() does: once cancelled it
    // never reaches this poller again.
    _timer = platform::MainExecutor::current().scheduleRepeating(_period, _period, [this] { _read(); });
}

void Poller::stop() {
    _timer.cancel();
    _timer = {};
    _running = false;
}

void Poller::restart() {
    if (!_running) return;
    start(_period, _read);
}

}  // namespace brellin::ui
