#pragma once
// What RangeMapper and UnipolarRangeMapper share: the position signal, the
// low and high outputs, the curve between them and the mul/add stage. A
// generator bound is pulled with the block and its last sample held for the
// whole compute, so a bound that moves within a block takes effect at the next.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

struct CurveMapParameters {
    ValidGeneratorInput in;
    /// The output at the bottom of the input range.
    ValidGeneratorInput low;
    /// The output at the top of the input range.
    ValidGeneratorInput high;
    RangeCurve curve;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class CurveMapBase {
public:
    const ValidGeneratorInput& in() const { return _in; }
    const ValidGeneratorInput& low() const { return _low; }
    const ValidGeneratorInput& high() const { return _high; }
    const RangeCurve& curve() const { return _curve; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// A bound for a compute of `count` samples: a generator's last pulled
    /// sample (of the samples it gave, should it give fewer), else its scalar.
    static double heldBound(const ValidGeneratorInput& bound, bool isGenerator, const SynthGraph& graph, int count);

protected:
    explicit CurveMapBase(const CurveMapParameters& params);

    // Both defined in RangeLaws.h, beside the laws they run.

    /// Output samples for positions u = position(x): the signal pulled, then
    /// low and high read; a sample the signal lacks reads as x = 0.
    template <class Position>
    void mapBlock(const SynthGraph& graph, int count, double* out, Position position) const;
    /// low and high read (held as for a block of `count`), then the signal's scalar.
    template <class Position>
    double mapValue(const SynthGraph& graph, int count, Position position) const;

    ValidGeneratorInput _in;
    ValidGeneratorInput _low;
    ValidGeneratorInput _high;
    bool _lowIsGenerator;
    bool _highIsGenerator;
    RangeCurve _curve;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
