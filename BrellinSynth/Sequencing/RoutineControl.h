#pragma once
// The record a routine or task shares with its body's thread and context: the
// stop and pause flags, the condition paused waits sleep on, and the signal
// that the body's thread has finished. The thread owns a share of it, so the
// routine object may go away while its body still runs.
#include "Platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace brellin {

class BrellinRoutineContext;
class SynthesisEngine;

class RoutineControl {
public:
    RoutineControl();
    RoutineControl(const RoutineControl&) = delete;
    RoutineControl& operator=(const RoutineControl&) = delete;

    /// A stop has been requested; every wait of the context checks it.
    std::atomic<bool> shouldStop{false};
    /// The body is to hold at its next wait.
    std::atomic<bool> isPaused{false};
    /// The body's thread has been started and has not yet finished.
    std::atomic<bool> threadActive{false};

    /// Guards waits on the pause condition.
    std::mutex pauseMutex;

    /// Wakes every paused wait and every sleep of the body (stop, resume, reset).
    void broadcast();
    /// Waits on the pause condition (with `lock` holding `pauseMutex`) until
    /// woken or until `deadline` on the clock of the engine the body runs on.
    void waitOnPauseCondition(std::unique_lock<std::mutex>& lock, platform::Nanoseconds deadline);
    /// The clock the pause condition runs on (the system clock until a start).
    std::shared_ptr<platform::MonotonicClock> clock();
    /// Starts: makes the pause condition run on `clock`. Only while no body runs.
    void useClock(const std::shared_ptr<platform::MonotonicClock>& clock);

    /// Called by the body's thread as its last act: clears `threadActive` and
    /// wakes whoever waits for the end.
    void markThreadFinished();
    /// Blocks until `threadActive` is clear. `between` (if set) runs before
    /// every check and between short waits: the main thread pumps its work there.
    void waitForThread(const std::function<void()>& between = {});

private:
    // Replaced only by a start, when no body is waiting on it; waiters keep
    // their own share while they sleep.
    std::shared_ptr<platform::ClockCondition> _pauseCondition;

    std::mutex _finishedMutex;
    std::condition_variable _finished;
};

namespace detail {

/// What a routine's thread keeps alive: the body, the control and the state byte.
struct RoutineCore {
    explicit RoutineCore(std::function<void(BrellinRoutineContext&)> body) : body(std::move(body)) {}

    std::function<void(BrellinRoutineContext&)> body;
    std::shared_ptr<RoutineControl> control = std::make_shared<RoutineControl>();
    std::atomic<std::uint8_t> stateRaw{0};
};

inline constexpr std::uint8_t idleRaw = 0;
inline constexpr std::uint8_t runningRaw = 1;
inline constexpr std::uint8_t stoppedRaw = 2;
inline constexpr std::uint8_t pausedRaw = 3;

/// Starts from idle only (one compare-and-set, so concurrent starts start one
/// thread); false when the state was not idle.
bool startRoutine(const std::shared_ptr<RoutineCore>& core, std::shared_ptr<SynthesisEngine> engine,
                  const char* errorPrefix);
/// Requests the stop and waits for the body's thread, except on that thread itself.
void resetRoutine(RoutineCore& core);
void stopRoutine(RoutineCore& core);
/// Whether the calling thread is the thread running `core`'s body.
bool isRoutineThread(const RoutineCore& core);

}  // namespace detail

}  // namespace brellin
