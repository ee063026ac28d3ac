#pragma once
// Signals to feed a generator under test: sources whose every sample is known
// beforehand, so a test can state exact expectations, and control-rate
// sources on either control pull.
//
//   auto ramp = TestSource::line({0.0}, 0.25);            // 0, 0.25, 0.5, ... in every compute
//   auto pair = TestSource::line({1.0, 2.0}, 0.0);        // two channels holding 1 and 2
//   auto tone = TestSource::sine({.frequency = 441.0});    // runs on from compute to compute
//   auto click = TestSource::impulse();                    // 1 at the first sample, then zeros
//   auto late = TestSource::impulse({.position = 600});    // 1 at sample 600 of the run
//   auto odd = std::make_shared<TestSource>(2, [](int c, std::int64_t i) { return c - 0.5 * i; });
//   auto recorder = TestSource::recorder();                // channel c, sample i, compute k: 1000 k + 100 c + i
//
//   ... pull the generator under test through GeneratorHarness ...
//   EXPECT_EQ(out.channel(0)[3], 2.0 * ramp->at(0, 3));
//   EXPECT_EQ(recorder->counts, (std::vector<int>{100, 412}));
//
//   ramp->returns = TestSource::Returns::noChannel;       // the edge cases a consumer must survive
//   ramp->returnsAtMost = 3;
//
//   auto knob = std::make_shared<TestControl>(1.0);       // ramps to 1 over a control block, then holds
//   TestBlockRateControl held({.from = 0.25});             // holds 0.25, one compute per pull
//
// Computing allocates nothing (the count of each compute is kept in room made
// up front), unless a test hands a source a `log`.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// How many computes a test source records in `counts` before it stops
/// recording (counting in `computes` goes on): recording never allocates.
inline constexpr std::size_t recordedComputes = 4096;

/// An audio source whose channel c holds formula(c, i) at sample i. The index
/// i restarts at 0 with every compute, unless the source runs on (`running`),
/// when it counts every sample the source has computed before. The source
/// counts its computes, and can be told to hand back less than it computed.
class TestSource final : public brellin::AudioGenerator {
public:
    using Formula = std::function<double(int channel, std::int64_t i)>;
    /// A formula that also sees which compute it writes (1 for the first).
    using ComputeFormula = std::function<double(int compute, int channel, std::int64_t i)>;

    /// What a compute hands back, once it has written its samples.
    enum class Returns {
        wholeBuffer,  ///< the whole result buffer, as most generators do
        exactCount,   ///< exactly the samples asked for: a larger pull in the segment computes again
        noChannel,    ///< no channel at all (and nothing is written)
    };

    struct Sine {
        double frequency = 0.0;
        double sampleRate = 48000.0;
        double amplitude = 1.0;
        double phase = 0.0;  ///< radians, at the first sample
    };
    struct Impulse {
        std::int64_t position = 0;  ///< in the run, counting from the first sample
        double height = 1.0;
    };

    /// `channels` channels (0 for a source that never has a channel) of `formula`.
    TestSource(int channels, Formula formula);
    TestSource(int channels, ComputeFormula formula);

    /// `channels` channels holding `value`.
    static std::shared_ptr<TestSource> constant(double value, int channels = 1);
    /// One channel per start: channel c holds starts[c] + step * i.
    static std::shared_ptr<TestSource> line(std::vector<double> starts, double step);
    /// amplitude * sin(2 pi frequency n / sampleRate + phase), n running on from the first sample.
    static std::shared_ptr<TestSource> sine(Sine sine);
    /// `height` at sample `position` of the run, zeros everywhere else.
    static std::shared_ptr<TestSource> impulse(Impulse impulse);
    static std::shared_ptr<TestSource> impulse() { return impulse(Impulse{}); }
    /// Sample i of channel c in compute k holds 1000 k + 100 c + i, so a test
    /// can tell which compute wrote what.
    static std::shared_ptr<TestSource> recorder(int channels = 1, Returns returns = Returns::wholeBuffer);

    /// The formula: what channel `channel` holds at index `i` in compute `compute`.
    double at(int channel, std::int64_t i, int compute = 1) const { return _formula(compute, channel, i); }

    int outputChannelCount() const override { return _result.channelCount(); }
    /// `scalar` when set, otherwise the audio rate's default (the pull's first sample).
    double floatValue(const brellin::SynthGraph& graph) override;
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    // ---- How a compute answers ------------------------------------------------

    Returns returns = Returns::wholeBuffer;
    /// When set, a compute hands back only its first min(returnsAtMost, count)
    /// samples: a source that falls short of the pull.
    std::optional<int> returnsAtMost;
    /// When set, floatValue answers this rather than reading the samples, so a
    /// test sees which of the two a consumer read.
    std::optional<double> scalar;
    /// The index runs on across computes instead of restarting at 0.
    bool running = false;

    // ---- What happened --------------------------------------------------------

    /// Computes so far; a pull the cache served is none.
    int computes = 0;
    /// The count of each compute, in order (the first `recordedComputes`).
    std::vector<int> counts;
    /// When set, each compute appends `name`: several sources sharing one log
    /// show the order of their computes. Appending allocates.
    std::vector<std::string>* log = nullptr;
    std::string name;

private:
    ComputeFormula _formula;
    std::int64_t _position = 0;
};

/// A control-rate source on `Base`'s pull: brellin::ControlGenerator computes
/// once per control block and assembles longer pulls,
/// brellin::BlockRateControlGenerator computes a whole pull at once. Its
/// compute is the default: a ramp from the last output to the target.
template <class Base>
class ControlSource final : public Base {
public:
    struct Ramp {
        /// Where every ramp goes, and the scalar value; without one the source
        /// ramps to its last output, so it holds.
        std::optional<double> target = std::nullopt;
        /// Where the first ramp starts.
        double from = 0.0;
    };

    explicit ControlSource(Ramp ramp) : Base(1, ramp.from), _target(ramp.target) { counts.reserve(recordedComputes); }
    /// Ramps from 0 toward `target`.
    explicit ControlSource(double target) : ControlSource(Ramp{.target = target}) {}
    /// Holds 0.
    ControlSource() : ControlSource(Ramp{}) {}

    double floatValue(const brellin::SynthGraph& graph) override {
        return _target ? *_target : Base::floatValue(graph);
    }
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override {
        ++computes;
        if (counts.size() < counts.capacity()) counts.push_back(count);
        return Base::computeSamples(graph, count);
    }

    /// Computes so far, and the count of each (the first `recordedComputes`).
    int computes = 0;
    std::vector<int> counts;

private:
    std::optional<double> _target;
};

using TestControl = ControlSource<brellin::ControlGenerator>;
using TestBlockRateControl = ControlSource<brellin::BlockRateControlGenerator>;

}  // namespace fuzzmoor::test
