#pragma once
// Closes a parallel section, or folds a stereo tail to mono: the sum of two
// buses, each times its level. The levels reach the graph unsmoothed; the
// views move them by hand and the board sets them once.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <memory>

namespace fuzzmoor {

class Merger final : public brellin::SynthesizerBase {
public:
    Merger(int inputBusA, int inputBusB, int outputBus);

    int inputBusA() const { return _inputBusA; }
    int inputBusB() const { return _inputBusB; }
    int outputBus() const { return _outputBus; }

    double levelA() const { return _levelA.value(); }
    void setLevelA(double value);
    const std::shared_ptr<brellin::UIParamNode>& levelANode() const { return _levelA.node(); }
    double levelB() const { return _levelB.value(); }
    void setLevelB(double value);
    const std::shared_ptr<brellin::UIParamNode>& levelBNode() const { return _levelB.node(); }

    void build() override;

private:
    brellin::UIParam _levelA{this, "_levelA", 1.0};
    brellin::UIParam _levelB{this, "_levelB", 1.0};
    int _inputBusA;
    int _inputBusB;
    int _outputBus;
};

}  // namespace fuzzmoor
