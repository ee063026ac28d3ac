#pragma once
// What LinLin, LinExp, ExpLin and ExpExp share: the signal, the four bounds of
// the input and output ranges, and the mul/add stage. The bounds are read as
// scalars once per compute, generators too, so they hold for the whole block.
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

/// Named fields, because four bounds in a row are easy to swap.
struct FourBoundMapParameters {
    ValidGeneratorInput in;
    /// The input value that maps to outLo.
    ValidGeneratorInput inLo;
    /// The input value that maps to outHi.
    ValidGeneratorInput inHi;
    ValidGeneratorInput outLo;
    ValidGeneratorInput outHi;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class FourBoundMapBase {
public:
    /// One compute's bounds.
    struct Bounds {
        double inLo;
        double inHi;
        double outLo;
        double outHi;
    };

    const ValidGeneratorInput& in() const { return _in; }
    const ValidGeneratorInput& inLo() const { return _inLo; }
    const ValidGeneratorInput& inHi() const { return _inHi; }
    const ValidGeneratorInput& outLo() const { return _outLo; }
    const ValidGeneratorInput& outHi() const { return _outHi; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

    /// This compute's bounds: inLo, inHi, outLo, outHi read in that order.
    Bounds readBounds(const SynthGraph& graph) const;

protected:
    explicit FourBoundMapBase(const FourBoundMapParameters& params);

    ValidGeneratorInput _in;
    ValidGeneratorInput _inLo;
    ValidGeneratorInput _inHi;
    ValidGeneratorInput _outLo;
    ValidGeneratorInput _outHi;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
