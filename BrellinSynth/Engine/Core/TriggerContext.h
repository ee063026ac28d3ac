#pragma once
// What a trigger handler acts through. Handlers run off the main thread, so
// they change the engine only by way of a context, which carries the work to
// the main thread. The message context is the implementation a listener's
// queue drains hand out; tests and offline drains may bring their own.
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
