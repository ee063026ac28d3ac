#pragma once
// What every chaotic map generator shares: the rate (map steps per output
// sample, r = freq / sampleRate limited to 0...64, NaN as 0), the last four
// map values, the phase between the second and third, and the value read
// there held, joined by lines or by a Catmull-Rom curve. A family adds its
// parameters, its state and its step.
//
// The first compute with at least one sample reads the parameters, then
// seeds the history with four steps; every compute reads the parameters and
// the frequency once, so a generator on a parameter input is sampled per
// compute, not followed. Diverging maps pass their infinities on.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ResolvedInputs.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace brellin {

/// The frequency a chaotic generator runs at unless told otherwise.
inline constexpr double chaoticDefaultFrequency = 22050.0;

/// v - floor(v / 2 pi) 2 pi, in [0, 2 pi) for finite v.
inline double chaoticModTwoPi(double v) noexcept {
    constexpr double twoPi = 6.283185307179586;
    return v - std::floor(v / twoPi) * twoPi;
}

class ChaoticBase {
public:
    /// How far between the second and third history values, in [0, 1).
    double phase() const noexcept { return _phase; }
    bool seeded() const noexcept { return _seeded; }
    const MulAddSpec& mulAdd() const noexcept { return _mulAdd; }

    /// Steps per output sample for `frequency`: 0...64, NaN as 0.
    static double rate(double frequency, double sampleRate) noexcept;

protected:
    ChaoticBase(const ValidGeneratorInput& freq, TableInterpolation interpolation, const ValidGeneratorInput& mul,
                const ValidGeneratorInput& add);

    /// The output at phase t of the history.
    double valueAt(double t) const noexcept;
    double readRate(const SynthGraph& graph) const noexcept;

    /// Reads the family's parameters, and seeds the history on the first call.
    template <class Family>
    void begin(Family& family, const SynthGraph& graph) noexcept {
        family.updateParameters(graph);
        if (_seeded) return;
        for (double& h : _h) h = family.step();
        _phase = 0.0;
        _seeded = true;
    }

    /// Moves the phase on by `d`, taking one step per whole value crossed.
    template <class Family>
    void advance(Family& family, double d) noexcept {
        _phase += d;
        while (_phase >= 1.0) {
            _phase -= 1.0;
            _h[0] = _h[1];
            _h[1] = _h[2];
            _h[2] = _h[3];
            _h[3] = family.step();
        }
    }

    /// Writes `count` output samples, each before its advance.
    template <class Family>
    void renderAudio(Family& family, const SynthGraph& graph, int count, double* out) noexcept {
        begin(family, graph);
        const double r = readRate(graph);
        for (int i = 0; i < count; ++i) {
            out[i] = valueAt(_phase);
            advance(family, r);
        }
    }

    /// The value after advancing a whole compute of `count` samples.
    template <class Family>
    double renderControl(Family& family, const SynthGraph& graph, int count) noexcept {
        begin(family, graph);
        advance(family, readRate(graph) * count);
        return valueAt(_phase);
    }

    MulAddSpec _mulAdd;

private:
    ValidGeneratorInput _freq;
    TableInterpolation _interpolation;
    /// Oldest first: the output lies between _h[1] and _h[2].
    std::array<double, 4> _h{};
    double _phase = 0.0;
    bool _seeded = false;
};

/// A family's parameter inputs and the values read from them for a compute.
template <std::size_t N>
class ChaoticMap : public ChaoticBase {
public:
    void updateParameters(const SynthGraph& graph) noexcept {
        for (std::size_t k = 0; k < N; ++k) _p[k] = _inputs[k].floatValue(graph);
    }

protected:
    ChaoticMap(const ValidGeneratorInput& freq, const std::array<ValidGeneratorInput, N>& inputs,
               TableInterpolation interpolation, const ValidGeneratorInput& mul, const ValidGeneratorInput& add)
        : ChaoticBase(freq, interpolation, mul, add), _inputs(resolvedInputs(inputs)) {}

    std::array<double, N> _p{};

private:
    std::array<ValidGeneratorInput, N> _inputs;
};

/// The audio class of a family whose Base offers `step()` and `updateParameters(graph)`.
template <class Base>
class ChaoticAudio : public AudioGenerator, public Base {
public:
    explicit ChaoticAudio(const typename Base::Parameters& parameters = {}) : AudioGenerator(1), Base(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        if (count < 1) return finish(graph, count);
        this->renderAudio(static_cast<Base&>(*this), graph, count, _result.channel(0));
        return finish(graph, count, this->_mulAdd);
    }
};

/// The control class: one compute per render segment, one ramp to the value
/// at the advanced phase (from 0 before the first).
template <class Base>
class ChaoticControl : public BlockRateControlGenerator, public Base {
public:
    explicit ChaoticControl(const typename Base::Parameters& parameters = {})
        : BlockRateControlGenerator(1), Base(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        if (count < 1) return finish(graph, count);
        const double from = _rampTarget;
        _rampTarget = this->renderControl(static_cast<Base&>(*this), graph, count);
        _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, this->_mulAdd, graph, count);
        return _result.view(count);
    }

    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin
