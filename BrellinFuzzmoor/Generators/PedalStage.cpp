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
// in either build, so the products and sums round one by one). Every pedal
// runs this each block, both sides.
__attribute__((target_clones("avx2", "default"))) void restingStage(CrossFadeGains mix, CrossFadeGains bypass,
                                                                    const double* __restrict dry,
                                                                    const double* __restrict wet,
                                                                    const double* __restrict level,
                                                                    double* __restrict out, int count) {
    for (int i = 0; i < count; ++i) {
        const double mixed = mix.b * wet[i] + mix.a * dry[i];
        const double switched = bypass.b * dry[i] + bypass.a * mixed;
        out[i] = switched * level[i];
    }
}

__attribute__((target_clones("avx2", "default"))) void restingStageAtLevel(CrossFadeGains mix, CrossFadeGains bypass,
                                                                           const double* __restrict dry,
                                                                           const double* __restrict wet, double level,
                                                                           double* __restrict out, int count) {
    for (int i = 0; i < count; ++i) {
        const double mixed = mix.b * wet[i] + mix.a * dry[i];
        const double switched = bypass.b * dry[i] + bypass.a * mixed;
        out[i] = switched * level;
    }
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

bool PedalStage::slewBypass(const SynthGraph& graph, int count) {
    const InputSamples in = _bypass.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    const double step = _bypassRate / graph.engine->sampleRate();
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
    const bool bypassHolds = slewBypass(graph, count);
    const ControlRead level = readControl(_level, graph, count, _levelIsPulled);
    double* out = _result.channel(0);
    if (count == 0) return finish(graph, count);
    if (level.missing) {
        platform::vec::clear(out, count);
        return finish(graph, count);
    }

    // A held bypass equals the state in every sample (-0 beside +0 at most,
    // which give the same position), a mix at rest repeats its first sample's
    // bits: one pair of gains serves each for the block.
    const bool mixHolds =
        mix.samples == nullptr || platform::vec::endOfBitsRun(mix.samples, 1, count, mix.samples[0]) == count;
    if (mixHolds && bypassHolds) {
        const Gains& m = gainsAt(_mixGains, positionOf(mix.at(0)));
        const Gains& b = gainsAt(_bypassGains, positionOf(_slewState));
        const CrossFadeGains mixGains{m.a, m.b};
        const CrossFadeGains bypassGains{b.a, b.b};
        if (level.samples != nullptr)
            restingStage(mixGains, bypassGains, dry, wet, level.samples, out, count);
        else
            restingStageAtLevel(mixGains, bypassGains, dry, wet, level.value, out, count);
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
