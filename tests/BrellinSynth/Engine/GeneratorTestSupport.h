#pragma once
// Small generators that record how they are computed.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// An audio generator that records the count of each compute. Sample i of
/// channel c holds 1000 * (compute number) + 100 * c + i, so a test can tell
/// which compute wrote what.
class RecordingAudio final : public brellin::AudioGenerator {
public:
    enum class Returns { wholeBuffer, exactCount, noChannel };

    explicit RecordingAudio(Returns returns = Returns::wholeBuffer, int channels = 1)
        : brellin::AudioGenerator(channels), _returns(returns) {}

    int outputChannelCount() const override { return _result.channelCount(); }

    brellin::BlockResult computeSamples(const brellin::SynthGraph&, int count) override {
        checkCount(count);
        computes.push_back(count);
        if (log) log->push_back(name);
        const double base = 1000.0 * static_cast<double>(computes.size());
        for (int c = 0; c < _result.channelCount(); ++c)
            for (int i = 0; i < count; ++i) _result.channel(c)[i] = base + 100.0 * c + i;
        switch (_returns) {
            case Returns::wholeBuffer: return _result.view();
            case Returns::exactCount: return _result.view(count);
            case Returns::noChannel: break;
        }
        return brellin::BlockResult{};
    }

    /// The count of every compute, in order.
    std::vector<int> computes;
    /// Shared by several generators to record the order of their computes.
    std::vector<std::string>* log = nullptr;
    std::string name;

private:
    Returns _returns;
};

/// A control-block control generator that ramps toward a fixed target with the
/// default compute, recording each compute's count.
class RampingControl final : public brellin::ControlGenerator {
public:
    explicit RampingControl(double target, double initialOutputValue = 0.0)
        : brellin::ControlGenerator(1, initialOutputValue), _target(target) {}

    double floatValue(const brellin::SynthGraph&) override { return _target; }
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override {
        computes.push_back(count);
        return brellin::ControlGenerator::computeSamples(graph, count);
    }

    std::vector<int> computes;

private:
    double _target;
};

}  // namespace fuzzmoor::test
