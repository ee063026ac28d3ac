#pragma once
// What a trigger handler acts through. Handlers run off the main thread, so
// they change the engine only by way of a context, which carries the work to
// the main thread. The message context is the full implementation; a drain
// that is given no other way to make one hands out a context that only names
// the engine.
#include <memory>

namespace brellin {

class SynthesisEngine;

class TriggerContext {
public:
    virtual ~TriggerContext() = default;
    /// The engine whose triggers are being handled.
    virtual const std::shared_ptr<SynthesisEngine>& engine() const = 0;
};

}  // namespace brellin
