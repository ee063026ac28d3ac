/*
 * Builds each error through a named factory. A factory composes the whole message first, because
 * std::runtime_error takes its text at construction, then fills in the values that belong to that
 * kind. The remaining fields keep their defaults, so kind() tells which of them carry meaning.
 */
#include "BrellinSynth/Binding/EngineAddError.h"

#include "Platform/ErrorText.h"
#include "Platform/NumberText.h"

namespace brellin {

EngineAddError EngineAddError::boundToOtherEngine(platform::Uuid current, std::optional<platform::Uuid> prior) {
    std::string text = "Resource is already bound to ";
    // Without a prior identifier the text names two possible causes instead of an engine, so an
    // empty optional is never dereferenced.
    text += prior ? "engine " + prior->toString()
                  : std::string("an unknown prior engine (deinited without unbind, or read-only refcount tier)");
    text += "; attempted bind to engine ";
    text += current.toString();
    text += ". One Synthesizer / exclusive buffer may only be bound to one engine at a time. "
            "Build a fresh instance per engine, or use BrellinBuffer.bindReadOnly for cross-engine "
            "wavetable sharing.";
    EngineAddError error(Kind::boundToOtherEngine, text);
    error._engine = current;
    error._prior = prior;
    return error;
}

EngineAddError EngineAddError::doubleAdd(platform::Uuid engine) {
    EngineAddError error(Kind::doubleAdd,
                         "Synthesizer is already active in engine " + engine.toString() +
                             ". Call engine.remove(synth) and allow at least one processBlock before "
                             "re-adding the same instance.");
    error._engine = engine;
    return error;
}

EngineAddError EngineAddError::rebuildFailed(std::exception_ptr underlying) {
    // Taken before the pointer is moved into the error below, and used in the message before it is
    // itself moved into its field.
    std::string description = platform::describeError(underlying);
    EngineAddError error(Kind::rebuildFailed, "Synthesizer.rebuildGraph() failed: " + description);
    error._underlying = std::move(underlying);
    error._underlyingDescription = std::move(description);
    return error;
}

EngineAddError EngineAddError::pendingQueueFull() {
    return EngineAddError(Kind::pendingQueueFull,
                          "Engine pendingQueue is full \u2014 add event dropped. Reduce add cadence or "
                          "increase eventQueueCapacity at engine init.");
}

EngineAddError EngineAddError::invalidDelay(double seconds) {
    EngineAddError error(Kind::invalidDelay, "schedule(after:) delay of " + platform::formatShortestDouble(seconds) +
                                                 " seconds gives no representable sample time; nothing was scheduled.");
    // Kept exactly as passed, NaN or infinity included, so code can inspect the refused value
    // without parsing the message.
    error._delay = seconds;
    return error;
}

}  // namespace brellin
