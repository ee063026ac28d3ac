#pragma once
// A routine that can also pause and resume, and be waited for. A paused body
// holds inside its current or next wait; a stop ends it even while paused.
#include "BrellinSynth/Sequencing/RoutineControl.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace brellin {

class BrellinRoutineContext;
class SynthesisEngine;

class BrellinTask {
public:
    enum class State { idle, running, paused, stopped };
    using Body = std::function<void(BrellinRoutineContext&)>;

    explicit BrellinTask(Body body);
    ~BrellinTask();
    BrellinTask(BrellinTask&&) noexcept = default;
    BrellinTask& operator=(BrellinTask&&) = delete;

    /// Creates a task, starts it on `engine` and waits until its body has ended.
    static BrellinTask run(std::shared_ptr<SynthesisEngine> engine, Body body);

    void start(std::shared_ptr<SynthesisEngine> engine);
    void stop();
    void reset();
    /// Running to paused; anything else is left alone (a stopped state written
    /// by the ending thread is never overwritten).
    void pause();
    /// Paused to running; anything else is left alone.
    void resume();
    /// Blocks until the body's thread has ended. On the main thread it keeps
    /// running the main thread's work meanwhile, so a body waiting for the main
    /// thread still gets there. From the body itself it returns at once.
    void waitUntilComplete();

    State state() const { return stateFromRaw(_core->stateRaw.load()); }
    static State stateFromRaw(std::uint8_t raw);

    RoutineControl& control() const { return *_core->control; }

private:
    std::shared_ptr<detail::RoutineCore> _core;
};

}  // namespace brellin
