#pragma once
// Sequencing code on a thread of its own: start runs the body once on a new
// thread, stop asks it to end at its next wait, reset waits for it to end and
// makes the routine startable again. Destroying a routine whose body still
// runs only asks the body to stop; its thread finishes on its own.
#include "BrellinSynth/Sequencing/RoutineControl.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace brellin {

class BrellinRoutineContext;
class SynthesisEngine;

class BrellinRoutine {
public:
    enum class State { idle, running, stopped };
    using Body = std::function<void(BrellinRoutineContext&)>;

    explicit BrellinRoutine(Body body);
    ~BrellinRoutine();
    BrellinRoutine(BrellinRoutine&&) noexcept = default;
    BrellinRoutine& operator=(BrellinRoutine&&) = delete;

    /// From idle only: runs the body on a new thread with a new context.
    /// Anything else (running, stopped) does nothing.
    void start(std::shared_ptr<SynthesisEngine> engine);
    /// Asks the body to end at its next wait; returns at once.
    void stop();
    /// Stops, waits for the body's thread and makes the routine idle. From the
    /// body itself it only stops, and the body ends as stopped.
    void reset();

    State state() const { return stateFromRaw(_core->stateRaw.load()); }
    static State stateFromRaw(std::uint8_t raw);

    RoutineControl& control() const { return *_core->control; }

private:
    std::shared_ptr<detail::RoutineCore> _core;
};

}  // namespace brellin
