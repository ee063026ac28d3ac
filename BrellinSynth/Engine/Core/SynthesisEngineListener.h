#pragma once
// Told of every lifecycle change of an engine it listens to. The engine holds
// its listeners weakly (std::weak_ptr): listening never keeps a listener alive,
// and a listener that has gone away is simply dropped.
#include "BrellinSynth/Engine/Core/SynthesisEngineState.h"

namespace brellin {

class SynthesisEngine;

class SynthesisEngineListener {
public:
    virtual ~SynthesisEngineListener() = default;
    /// Called synchronously on the thread that changed the state.
    virtual void engineStateDidChange(SynthesisEngine& engine, const SynthesisEngineState& state) = 0;
};

}  // namespace brellin
