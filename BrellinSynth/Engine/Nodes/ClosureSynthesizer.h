#pragma once
// The smallest ready-made synthesizer: whatever its closure returns, added
// into one audio bus. The closure runs once per build and must make a fresh
// graph each time (a rebuild must not share generators with the old graph).
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Buses/ValidBus.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <functional>

namespace brellin {

class ClosureSynthesizer : public SynthesizerBase {
public:
    using Make = std::function<ValidGeneratorInput()>;

    ClosureSynthesizer(ValidBus bus, Make make);

    const ValidBus& outputBus() const { return _outputBus; }
    void build() override;

private:
    ValidBus _outputBus;
    Make _make;
};

}  // namespace brellin
