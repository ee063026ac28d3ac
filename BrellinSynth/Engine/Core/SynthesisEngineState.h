#pragma once
// The lifecycle state an engine publishes to its listeners. Only a failed
// start carries something: the error the driver threw, kept as it was thrown.
#include <exception>
#include <string_view>

namespace brellin {

class SynthesisEngineState {
public:
    enum class Kind { idle, starting, started, tearingDown, stopped, startFailed };

    static SynthesisEngineState idle() { return SynthesisEngineState(Kind::idle); }
    static SynthesisEngineState starting() { return SynthesisEngineState(Kind::starting); }
    static SynthesisEngineState started() { return SynthesisEngineState(Kind::started); }
    static SynthesisEngineState tearingDown() { return SynthesisEngineState(Kind::tearingDown); }
    static SynthesisEngineState stopped() { return SynthesisEngineState(Kind::stopped); }
    static SynthesisEngineState startFailed(std::exception_ptr driverError) {
        SynthesisEngineState state(Kind::startFailed);
        state._error = std::move(driverError);
        return state;
    }

    Kind kind() const { return _kind; }
    /// The driver's error for `startFailed`; null for every other state.
    const std::exception_ptr& error() const { return _error; }

    /// Same kind and, for a failed start, the very same error object.
    friend bool operator==(const SynthesisEngineState&, const SynthesisEngineState&) = default;

private:
    explicit SynthesisEngineState(Kind kind) : _kind(kind) {}

    Kind _kind;
    std::exception_ptr _error;
};

/// The state's name as written in code ("tearingDown"), for logs and test output.
constexpr std::string_view toString(SynthesisEngineState::Kind kind) {
    switch (kind) {
        case SynthesisEngineState::Kind::idle: return "idle";
        case SynthesisEngineState::Kind::starting: return "starting";
        case SynthesisEngineState::Kind::started: return "started";
        case SynthesisEngineState::Kind::tearingDown: return "tearingDown";
        case SynthesisEngineState::Kind::stopped: return "stopped";
        case SynthesisEngineState::Kind::startFailed: return "startFailed";
    }
    return "unknown";
}

}  // namespace brellin
