#pragma once
// The stage every pedal ends each side with, in one generator: the
// equal-power crossfade from dry to wet at position mix x 2 - 1, the bypass
// through a slew limiter of a fixed rate, the equal-power crossfade from that
// mix to dry at position slewed bypass x 2 - 1, and the product with the level.
//
//   auto side = std::make_shared<PedalStage>(PedalStage::Parameters{
//       .dry = dry, .wet = wet, .mix = mixNode, .bypass = bypassNode, .level = levelNode,
//       .bypassRate = 1.0 / fadeTime});
//
// Sample for sample it does the operations of the graph it stands for (two
// `CrossFade::Audio`, a `Slew::Audio`, the operators `x * 2`, `- 1` and
// `* level`) in their order and with their roundings, so its output has their
// bits; it reads its inputs as that graph reads them:
// - dry and wet as a crossfade's inputs: samples past a short pull, and an
//   input without a channel, read as 0;
// - mix and level as an operator's operands: a generator is pulled for the
//   whole count, a plain number read once; a channel the pull lacks makes
//   the position -1 (mix) or the output silent (level);
// - bypass as the limiter's input: always pulled, samples past a short pull
//   read as 0.
// Only channel 0 of each input is read. What it spares is the graph's
// passes: a block where both crossfades rest (a mix that repeats its sample,
// a bypass the limiter holds) is one pass with one pair of gains each.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace fuzzmoor {

class PedalStage final : public brellin::AudioGenerator {
public:
    struct Parameters {
        brellin::ValidGeneratorInput dry;
        brellin::ValidGeneratorInput wet;
        /// 0 dry only, 1 wet only.
        brellin::ValidGeneratorInput mix;
        /// 0 engaged, 1 bypassed.
        brellin::ValidGeneratorInput bypass;
        brellin::ValidGeneratorInput level;
        /// The most the bypass moves per second, either way.
        double bypassRate = 0.0;
    };

    /// position = value x positionSpan - positionOffset maps 0...1 onto a crossfade's -1...1.
    static constexpr double positionSpan = 2.0;
    static constexpr double positionOffset = 1.0;

    explicit PedalStage(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

private:
    /// The gains a crossfade's position gave last, kept from block to block,
    /// so that a position at rest costs no sine and cosine. Bits, not values:
    /// the same bits are the same position.
    struct Gains {
        double a = 0.0;
        double b = 0.0;
        std::uint64_t positionBits = 0;
        bool known = false;
    };
    static const Gains& gainsAt(Gains& cache, double position);

    /// Runs the limiter over the block of `bypass`, `step` being the most it
    /// moves a sample. True when it holds still at `_slewState`, every sample
    /// equal to it; else `_slewed` holds the block.
    bool slewBypass(const brellin::InputSamples& bypass, double step, int count);

    brellin::ValidGeneratorInput _dry;
    brellin::ValidGeneratorInput _wet;
    brellin::ValidGeneratorInput _mix;
    brellin::ValidGeneratorInput _bypass;
    brellin::ValidGeneratorInput _level;
    bool _dryIsGenerator;
    bool _wetIsGenerator;
    bool _mixIsPulled;
    bool _levelIsPulled;
    double _bypassRate;
    double _slewState = 0.0;
    bool _slewStarted = false;
    Gains _mixGains;
    Gains _bypassGains;
    // Made at construction, one block each: where a short or scalar dry or
    // wet is spelled out, and the limiter's output when it moves.
    std::vector<double> _scratchDry;
    std::vector<double> _scratchWet;
    std::vector<double> _slewed;
};

}  // namespace fuzzmoor
