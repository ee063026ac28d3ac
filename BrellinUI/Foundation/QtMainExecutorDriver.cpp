#include "BrellinUI/Foundation/QtMainExecutorDriver.h"

#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <climits>
#include <exception>
#include <mutex>
#include <string>

namespace brellin::ui {

/// What the wake handler holds: the executor may call it on any thread, also
/// just after the driver is gone, so it reaches the driver only under a lock
/// the destructor takes to let go.
struct QtMainExecutorDriver::Wake {
    std::mutex mutex;
    QtMainExecutorDriver* driver = nullptr;
    /// Set while a pump is queued on the loop: posts until it runs share it.
    std::atomic<bool> queued{false};

    void request() {
        if (queued.exchange(true)) return;
        std::lock_guard guard(mutex);
        // Queued, never direct: the pump runs on the loop's thread, and an
        // event posted to an object that dies before it runs is dropped with it.
        if (driver != nullptr) QMetaObject::invokeMethod(driver, &QtMainExecutorDriver::pump, Qt::QueuedConnection);
    }
};

QtMainExecutorDriver::QtMainExecutorDriver(platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), _executor(executor), _wake(std::make_shared<Wake>()), _timer(new QTimer(this)) {
    _timer->setSingleShot(true);
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &QtMainExecutorDriver::pump);
    _wake->driver = this;
    _previousWakeHandler = _executor.setWakeHandler([wake = _wake] { wake->request(); });
    // Work posted before the loop took over runs on its first turn.
    _wake->request();
}

QtMainExecutorDriver::~QtMainExecutorDriver() {
    _executor.setWakeHandler(std::move(_previousWakeHandler));
    std::lock_guard guard(_wake->mutex);
    _wake->driver = nullptr;
}

void QtMainExecutorDriver::pump() {
    if (_pumping) {
        // Something inside a pump ran the loop again: this pump waits for the
        // outer one to end rather than run work out of order inside it.
        _pumpAgain = true;
        return;
    }
    // Cleared first: a post during the pump queues the next one.
    _wake->queued.store(false);
    _pumping = true;
    struct Done {
        QtMainExecutorDriver& driver;
        ~Done() { driver._pumping = false; }
    } done{*this};
    ++_pumps;
    try {
        _executor.pump();
    } catch (const std::exception& error) {
        // Nothing may leave a Qt event handler. What the failed item did not
        // reach is still queued: the next turn of the loop goes on with it.
        platform::logErrorLine(std::string("[Brellin] main-thread work failed: ") + error.what());
        _pumpAgain = true;
    }
    if (_pumpAgain) {
        // The pump that was put off (or the rest of a failed one) goes on the
        // next turn; the flag its request left set would otherwise swallow it.
        _pumpAgain = false;
        _wake->queued.store(false);
        _wake->request();
    }
    armTimer();
}

void QtMainExecutorDriver::armTimer() {
    const auto deadline = _executor.nextTimerDeadline();
    if (!deadline) {
        _timer->stop();
        return;
    }
    const auto left = *deadline - _executor.clock()->now();
    // Rounded up, so the loop never wakes just before a timer falls due.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    _timer->start(static_cast<int>(millis <= 0 ? 0 : millis > INT_MAX ? INT_MAX : millis));
}

}  // namespace brellin::ui
