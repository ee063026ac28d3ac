#pragma once
// What the two-input math families (Max, Min, Pow, Ring1 to Ring4) share: two
// inputs and a mul/add stage, an audio compute that applies the family's
// function sample by sample, and a control compute that applies it once to the
// inputs' values and ramps to the result.
//
// These families keep no is-generator flags: the audio compute pulls both
// inputs whatever they are (a constant pulls as a block of copies), so the
// loop never branches on the input kind.
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>

namespace brellin {

/// The inputs of Max, Min and the ring families. Neither the ring families
/// nor Max and Min (at equal or NaN values) are symmetric: the names say which
/// input is which.
struct TwoInputParameters {
    ValidGeneratorInput a;
    ValidGeneratorInput b;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class TwoInputMathBase {
public:
    const ValidGeneratorInput& firstInput() const { return _first; }
    const ValidGeneratorInput& secondInput() const { return _second; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    /// Resolves the first input, then the second; the stage takes mul and add as given.
    TwoInputMathBase(ValidGeneratorInput first, ValidGeneratorInput second, ValidGeneratorInput mul,
                     ValidGeneratorInput add);

    /// out[i] = f(a[i], b[i]) over `count` samples, channel 0 of each input's
    /// pull (first input first); a sample past the end of a pull, or of an
    /// input without a channel, reads 0. The mul/add stage is the caller's.
    template <class F>
    void applyPerSample(const SynthGraph& graph, int count, double* out, F f) const {
        const InputSamples first = _first.readAllowingShortPull(graph, count, true);
        const InputSamples second = _second.readAllowingShortPull(graph, count, true);
        const double* a = first.pulledChannel(0);
        const double* b = second.pulledChannel(0);
        const int haveA = a == nullptr ? 0 : std::min(count, first.pulled.length);
        const int haveB = b == nullptr ? 0 : std::min(count, second.pulled.length);
        if (haveA == count && haveB == count) {
            for (int i = 0; i < count; ++i) out[i] = f(a[i], b[i]);
            return;
        }
        for (int i = 0; i < count; ++i) out[i] = f(i < haveA ? a[i] : 0.0, i < haveB ? b[i] : 0.0);
    }

    /// f of the two inputs' scalar values (first read first), through the
    /// stage: the target a control block ramps to.
    template <class F>
    double controlTarget(const SynthGraph& graph, F f) const {
        const double a = _first.floatValue(graph);
        const double b = _second.floatValue(graph);
        return _mulAdd.applyScalar(f(a, b), graph);
    }

    ValidGeneratorInput _first;
    ValidGeneratorInput _second;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
