#pragma once
// What Clip, Fold and Wrap share: the signal, the two ends of the range and
// the mul/add stage. lo and hi are read as scalars once per compute,
// generators too, so the range holds for the whole block.
#include "BrellinSynth/Generators/Math/SampleMap.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

struct ClipRangeParameters {
    ValidGeneratorInput in;
    ValidGeneratorInput lo;
    ValidGeneratorInput hi;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class ClipRangeBase {
public:
    const ValidGeneratorInput& in() const { return _in; }
    const ValidGeneratorInput& lo() const { return _lo; }
    const ValidGeneratorInput& hi() const { return _hi; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    explicit ClipRangeBase(const ClipRangeParameters& params);

    // `withShape(lo, hi, use)` calls `use` with the family's function of one
    // sample for that range, the range terms formed once.

    /// The signal pulled, then lo and hi read; a sample the signal lacks is shaped as 0.
    template <class WithShape>
    void shapeBlock(const SynthGraph& graph, int count, double* out, const WithShape& withShape) const {
        const InputSamples in = _in.readAllowingShortPull(graph, count, true);
        const double lo = _lo.floatValue(graph);
        const double hi = _hi.floatValue(graph);
        withShape(lo, hi, [&](const auto& shape) { mapSamples(in, out, count, 0.0, shape); });
    }
    /// lo and hi read, then the signal's scalar, shaped.
    template <class WithShape>
    double shapeValue(const SynthGraph& graph, const WithShape& withShape) const {
        const double lo = _lo.floatValue(graph);
        const double hi = _hi.floatValue(graph);
        const double x = _in.floatValue(graph);
        double value = 0.0;
        withShape(lo, hi, [&](const auto& shape) { value = shape(x); });
        return value;
    }

    ValidGeneratorInput _in;
    ValidGeneratorInput _lo;
    ValidGeneratorInput _hi;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
