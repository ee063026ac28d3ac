#pragma once
// Opens a parallel section: one bus fed to two branches, each through a
// smoothed gain switch, so a mode change fades instead of clicking.
//
//   auto splitter = std::make_shared<Splitter>(head, laneA, laneB);
//   splitter->setMode(SplitMode::b);   // A fades out, B in, over about 0.02 s
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <memory>

namespace fuzzmoor {

class Splitter final : public brellin::SynthesizerBase {
public:
    /// Seconds a switch takes to settle within 60 dB.
    static constexpr double switchLagTime = 0.02;
    /// A switch at or above this counts as on when the mode is read.
    static constexpr double enableThreshold = 0.5;

    Splitter(int inputBus, int outputBusA, int outputBusB);

    int inputBus() const { return _inputBus; }
    int outputBusA() const { return _outputBusA; }
    int outputBusB() const { return _outputBusB; }

    /// The switches act as gains in the audio path; only mode() compares them
    /// with the threshold.
    double branchAEnabled() const { return _branchAEnabled.value(); }
    void setBranchAEnabled(double value);
    const std::shared_ptr<brellin::UIParamNode>& branchAEnabledNode() const { return _branchAEnabled.node(); }
    double branchBEnabled() const { return _branchBEnabled.value(); }
    void setBranchBEnabled(double value);
    const std::shared_ptr<brellin::UIParamNode>& branchBEnabledNode() const { return _branchBEnabled.node(); }

    /// Both on gives both, only B on gives b, anything else a.
    SplitMode mode() const;
    /// a = (1, 0), b = (0, 1), both = (1, 1).
    void setMode(SplitMode mode);

    void build() override;

private:
    brellin::UIParam _branchAEnabled{this, "_branchAEnabled", 1.0};
    brellin::UIParam _branchBEnabled{this, "_branchBEnabled", 1.0};
    int _inputBus;
    int _outputBusA;
    int _outputBusB;
};

}  // namespace fuzzmoor
