/*
 * Forwards a routine's calls to functions that work on one shared core, which the body's thread
 * also holds, so a stop reaches the body through the core's control and not through this object.
 */
#include "BrellinSynth/Sequencing/BrellinRoutine.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"

namespace brellin {

BrellinRoutine::BrellinRoutine(Body body) : _core(std::make_shared<detail::RoutineCore>(std::move(body))) {}

BrellinRoutine::~BrellinRoutine() {
    // The core is null once the routine has been moved from.
    if (_core != nullptr)
        detail::stopRoutine(*_core);
}

void BrellinRoutine::start(std::shared_ptr<SynthesisEngine> engine) {
    detail::startRoutine(_core, std::move(engine), "[BrellinRoutine] body threw unexpected error: ");
}

void BrellinRoutine::stop() {
    detail::stopRoutine(*_core);
}

void BrellinRoutine::reset() {
    detail::resetRoutine(*_core);
}

BrellinRoutine::State BrellinRoutine::stateFromRaw(std::uint8_t raw) {
    switch (raw) {
        case detail::runningRaw: return State::running;
        case detail::stoppedRaw: return State::stopped;
        default: return State::idle;
    }
}

}  // namespace brellin
