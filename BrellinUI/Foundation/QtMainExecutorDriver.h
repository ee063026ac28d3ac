#pragma once
// Runs the main executor from the Qt event loop: a post from any thread
// queues one pump on the loop (posts that arrive before it runs share it),
// and after every pump a precise single-shot timer waits for the earliest
// timer of the executor's clock. The loop sleeps otherwise: no timers and no
// posts, no wake-ups.
//
// Made and destroyed on the executor's main thread, which runs the Qt loop;
// the wake handler it replaces comes back when it goes.
#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class QTimer;

namespace platform {
class MainExecutor;
}

namespace brellin::ui {

class QtMainExecutorDriver final : public QObject {
    Q_OBJECT

public:
    explicit QtMainExecutorDriver(platform::MainExecutor& executor, QObject* parent = nullptr);
    ~QtMainExecutorDriver() override;
    QtMainExecutorDriver(const QtMainExecutorDriver&) = delete;
    QtMainExecutorDriver& operator=(const QtMainExecutorDriver&) = delete;

    /// How many times the loop has pumped the executor.
    std::size_t pumpCount() const { return _pumps; }

private:
    struct Wake;

    void pump();
    void armTimer();

    platform::MainExecutor& _executor;
    std::shared_ptr<Wake> _wake;
    std::function<void()> _previousWakeHandler;
    QTimer* _timer;
    bool _pumping = false;
    bool _pumpAgain = false;
    std::size_t _pumps = 0;
};

}  // namespace brellin::ui
