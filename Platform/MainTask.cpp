#include "Platform/MainTask.h"

#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/TimerHandle.h"

#include <cassert>

namespace platform {
namespace detail {

// One body's frame and what it waits on. Owned by the task handles and by the
// jobs posted to resume it; the frame points back at it without owning it, so
// the last owner going destroys a frame that never finished.
class MainTaskState : public std::enable_shared_from_this<MainTaskState> {
public:
    using Handle = std::coroutine_handle<MainTask::promise_type>;

    explicit MainTaskState(Handle frame) : _frame(frame) {}
    MainTaskState(const MainTaskState&) = delete;
    MainTaskState& operator=(const MainTaskState&) = delete;
    ~MainTaskState() {
        _timer.cancel();
        destroyFrame();
    }

    void launch(std::shared_ptr<void> keepAlive) {
        _keepAlive = std::move(keepAlive);
        _executor = MainExecutor::currentShared();
        _executor->post([self = shared_from_this()] {
            if (self->_cancelled) {
                self->destroyFrame();
                return;
            }
            self->resume();
        });
    }

    void cancel() {
        if (_cancelled) {
            return;
        }
        _cancelled = true;
        _timer.cancel();
        if (_sleeping && _executor) {
            _executor->post([self = shared_from_this()] { self->wake(); });
        }
    }

    // Decides whether a sleep suspends; arms its timer when it does.
    bool beginSleep(Nanoseconds deadline, bool yield) {
        if (_cancelled || !_executor) {
            return false;
        }
        if (yield) {
            _executor->post([self = shared_from_this()] { self->wake(); });
        } else if (deadline != Nanoseconds::max()) {
            const Nanoseconds now = _executor->clock()->now();
            if (deadline <= now) {
                return false;
            }
            _timer = _executor->postAfter(deadline - now, [self = shared_from_this()] { self->wake(); });
        }
        _sleeping = true;
        return true;
    }

    bool cancelled() const { return _cancelled; }
    bool done() const { return !_frame; }

private:
    // The timer and a cancel may both post a wake; the first one resumes.
    void wake() {
        if (!_sleeping) {
            return;
        }
        _sleeping = false;
        _timer = {};
        resume();
    }

    void resume() {
        assert(_frame && !_frame.done());
        _frame.resume();
        if (_frame.done()) {
            destroyFrame();
        }
    }

    void destroyFrame() {
        if (_frame) {
            auto frame = std::exchange(_frame, Handle{});
            frame.destroy();
        }
        _keepAlive.reset();
    }

    Handle _frame;
    std::shared_ptr<void> _keepAlive;  // the body's callable, outliving its frame
    std::shared_ptr<MainExecutor> _executor;
    TimerHandle _timer;
    bool _cancelled = false;
    bool _sleeping = false;
};

}  // namespace detail

MainTask MainTask::promise_type::get_return_object() {
    auto handle = std::coroutine_handle<promise_type>::from_promise(*this);
    auto state = std::make_shared<detail::MainTaskState>(handle);
    this->state = state.get();
    return MainTask(std::move(state));
}

void MainTask::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const TaskCancelled&) {
        // The ordinary end of a cancelled body.
    } catch (...) {
        logLine("[Brellin] Process body failed: " + describeError(std::current_exception()));
    }
}

void MainTask::launch(std::shared_ptr<void> keepAlive) {
    _state->launch(std::move(keepAlive));
}

void MainTask::cancel() const {
    if (_state) {
        _state->cancel();
    }
}

bool MainTask::isCancelled() const {
    return _state && _state->cancelled();
}

bool MainTask::isDone() const {
    return !_state || _state->done();
}

bool MainSleep::await_suspend(std::coroutine_handle<MainTask::promise_type> handle) {
    _state = handle.promise().state;
    return _state->beginSleep(_deadline, _yield);
}

void MainSleep::await_resume() const {
    if (_state && _state->cancelled()) {
        throw TaskCancelled();
    }
}

}  // namespace platform
