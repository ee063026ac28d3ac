#include "BrellinFuzzmoor/Generators/PedalStage.h"

#include "BrellinSynth/Generators/Filters/Slew.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <bit>
#include <cstdint>

using namespace brellin;

namespace fuzzmoor {

namespace {

using Law = CrossFade::Base;

/// A crossfade's position for a 0...1 control, rounded as the operators
/// `x * 2` and then `- 1` round it.
double positionOf(double value) {
    const double scaled = value * PedalStage::positionSpan;
    return scaled - PedalStage::positionOffset;
}

/// Channel 0 of a dry or wet read over `count` samples, as a crossfade reads
/// its inputs: the pull itself when it holds them all, else `scratch` with
/// zeros past a short pull, or the scalar across the block.
const double* crossfadeInput(const InputSamples& read, int count, double* scratch) {
    if (const double* pulled = read.pulledChannel(0); pulled != nullptr && read.pulled.length >= count) return pulled;
    read.copyChannel(0, scratch);
    return scratch;
}

/// A control as an operator reads its operand.
struct ControlRead {
    /// Null: `value` serves every sample.
    const double* samples = nullptr;
    double value = 0.0;
    /// A pull without channel 0, which the operator answers with zeros.
    bool missing = false;

    double at(int i) const { return samples != nullptr ? samples[i] : value; }
};

ControlRead readControl(const ValidGeneratorInput& input, const SynthGraph& graph, int count, bool pulled) {
    const InputSamples read = input.read(graph, count, pulled);
    if (read.isScalar) return ControlRead{.value = read.scalar};
    if (const double* channel = read.pulledChannel(0)) return ControlRead{.samples = channel};
    return ControlRead{.missing = true};
}

// A block where neither crossfade moves: the mix, the switch and the level
// product in one pass, each operation rounded as the graph rounds it (no FMA
// in either build, so the products and sums round one by one). The same pass
// tells whether the mix and the bypass samples all had the bits the gains
// were worked out for: the result is 0 when they had. Every pedal runs this
// each block, both sides.
struct RestingBlock {
    CrossFadeGains mix;
    CrossFadeGains bypass;
    const double* mixSamples;
    std::uint64_t mixBits;
    const double* bypassSamples;
    std::uint64_t bypassBits;
};

template <bool levelPerSample>
[[gnu::always_inline]] inline std::uint64_t restingPass(const RestingBlock& block, const double* __restrict dry,
                                                        const double* __restrict wet, const double* __restrict level,
                                                        double* __restrict out, int count) {
    const CrossFadeGains mix = block.mix;
    const CrossFadeGains bypass = block.bypass;
    const double* __restrict mixSamples = block.mixSamples;
    const double* __restrict bypassSamples = block.bypassSamples;
    std::uint64_t differ = 0;
    for (int i = 0; i < count; ++i) {
        differ |= (std::bit_cast<std::uint64_t>(mixSamples[i]) ^ block.mixBits) |
                  (std::bit_cast<std::uint64_t>(bypassSamples[i]) ^ block.bypassBits);
        const double mixed = mix.b * wet[i] + mix.a * dry[i];
        const double switched = bypass.b * dry[i] + bypass.a * mixed;
        out[i] = switched * (levelPerSample ? level[i] : level[0]);
    }
    return differ;
}

__attribute__((target_clones("avx2", "default"))) std::uint64_t restingStage(const RestingBlock& block,
                                                                             const double* dry, const double* wet,
                                                                             const double* level, double* out,
                                                                             int count) {
    return restingPass<true>(block, dry, wet, level, out, count);
}

__attribute__((target_clones("avx2", "default"))) std::uint64_t restingStageAtLevel(const RestingBlock& block,
                                                                                    const double* dry,
                                                                                    const double* wet, double level,
                                                                                    double* out, int count) {
    return restingPass<false>(block, dry, wet, &level, out, count);
}

}  // namespace

PedalStage::PedalStage(const Parameters& parameters)
    : AudioGenerator(1),
      _dry(parameters.dry.resolved()),
      _wet(parameters.wet.resolved()),
      _mix(parameters.mix.resolved()),
      _bypass(parameters.bypass.resolved()),
      _level(parameters.level.resolved()),
      _dryIsGenerator(_dry.isGenerator()),
      _wetIsGenerator(_wet.isGenerator()),
      // An operator reads a plain number once and pulls anything else.
      _mixIsPulled(_mix.isGenerator() || _mix.needsInterpolation()),
      _levelIsPulled(_level.isGenerator() || _level.needsInterpolation()),
      _bypassRate(parameters.bypassRate),
      _scratchDry(makeSampleBuffer(buildingBlockSize())),
      _scratchWet(makeSampleBuffer(buildingBlockSize())),
      _slewed(makeSampleBuffer(buildingBlockSize())) {}

const PedalStage::Gains& PedalStage::gainsAt(Gains& cache, double position) {
    const auto bits = std::bit_cast<std::uint64_t>(position);
    if (!cache.known || bits != cache.positionBits) {
        const CrossFadeGains gains = Law::gains(position);
        cache = Gains{.a = gains.a, .b = gains.b, .positionBits = bits, .known = true};
    }
    return cache;
}

bool PedalStage::slewBypass(const InputSamples& in, double step, int count) {
    const double* x = in.pulledChannel(0);
    const int held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    double* out = _slewed.data();
    int i = 0;
    if (!_slewStarted && count > 0) {
        // A fresh limiter passes its first value as it is.
        out[i++] = _slewState = held > 0 ? x[0] : 0.0;
        _slewStarted = true;
    }
    double s = _slewState;
    const bool holds = step >= 0.0 && Slew::atRest(x, i, held, count, s);
    if (holds) {
        // The limiter passes the block as it is, every sample equal to s: its
        // last sample becomes the state.
        if (count > i) s = count <= held ? x[count - 1] : 0.0;
    } else {
        for (; i < held; ++i) out[i] = s = Slew::Base::limited(x[i], s, step, step);
        for (; i < count; ++i) out[i] = s = Slew::Base::limited(0.0, s, step, step);
    }
    _slewState = s;
    return holds;
}

BlockResult PedalStage::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Pulled in the order the graph pulls them.
    const double* dry = crossfadeInput(_dry.readAllowingShortPull(graph, count, _dryIsGenerator), count,
                                       _scratchDry.data());
    const double* wet = crossfadeInput(_wet.readAllowingShortPull(graph, count, _wetIsGenerator), count,
                                       _scratchWet.data());
    const ControlRead mix = readControl(_mix, graph, count, _mixIsPulled);
    const InputSamples bypass = _bypass.readAllowingShortPull(graph, count, true);
    const ControlRead level = readControl(_level, graph, count, _levelIsPulled);
    const double step = _bypassRate / graph.engine->sampleRate();
    double* out = _result.channel(0);

    // The usual block: a started limiter at a value the whole bypass pull
    // repeats bit for bit (so it holds), a mix that repeats its first bits.
    // Worked out in one pass on that guess; a block that proves it wrong is
    // worked out again below, step by step.
    const double* x = bypass.pulledChannel(0);
    const double s = _slewState;
    if (count > 0 && !level.missing && _slewStarted && step >= 0.0 && s == s && x != nullptr &&
        bypass.pulled.length >= count) {
        const double mixFirst = mix.at(0);
        const Gains& m = gainsAt(_mixGains, positionOf(mixFirst));
        const Gains& b = gainsAt(_bypassGains, positionOf(s));
        const RestingBlock block{.mix = {m.a, m.b},
                                 .bypass = {b.a, b.b},
                                 .mixSamples = mix.samples != nullptr ? mix.samples : x,
                                 .mixBits = std::bit_cast<std::uint64_t>(mix.samples != nullptr ? mixFirst : s),
                                 .bypassSamples = x,
                                 .bypassBits = std::bit_cast<std::uint64_t>(s)};
        const std::uint64_t differ = level.samples != nullptr
                                         ? restingStage(block, dry, wet, level.samples, out, count)
                                         : restingStageAtLevel(block, dry, wet, level.value, out, count);
        // The limiter passed the block as it is: its state keeps its bits.
        if (differ == 0) return finish(graph, count);
    }

    const bool bypassHolds = slewBypass(bypass, step, count);
    if (count == 0) return finish(graph, count);
    if (level.missing) {
        platform::vec::clear(out, count);
        return finish(graph, count);
    }
    const double rest = _slewState;
    for (int i = 0; i < count; ++i) {
        const Gains& m = gainsAt(_mixGains, positionOf(mix.at(i)));
        const Gains& b = gainsAt(_bypassGains, positionOf(bypassHolds ? rest : _slewed[static_cast<std::size_t>(i)]));
        const double mixed = m.b * wet[i] + m.a * dry[i];
        const double switched = b.b * dry[i] + b.a * mixed;
        out[i] = switched * level.at(i);
    }
    return finish(graph, count);
}

}  // namespace fuzzmoor
