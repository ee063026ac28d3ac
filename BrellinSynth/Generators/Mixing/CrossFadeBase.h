#pragma once
// What the two crossfade families share: two inputs blended by a position that
// runs from -1 (all of inA) through 0 (both) to +1 (all of inB), the clamp of
// that position, and the block and scalar mixes. The families differ only in
// their gain law, fixed at compile time so the per-sample loop carries no
// dispatch.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <vector>

namespace brellin {

/// A crossfade's inputs by name: swapping inA and inB flips the mix.
struct CrossFadeParameters {
    ValidGeneratorInput inA;
    ValidGeneratorInput inB;
    ValidGeneratorInput pan;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

enum class CrossFadeLaw {
    equalPower,  ///< gains sin and cos of (pan + 1) pi/4: uncorrelated inputs keep their summed power
    linear,      ///< gains (1 - pan) / 2 and (pan + 1) / 2, summing to 1
};

/// The gains of one pan position.
struct CrossFadeGains {
    double a = 0.0;
    double b = 0.0;
};

/// The stored inputs of both rates of a crossfade family, and its law.
template <CrossFadeLaw law>
class CrossFadeBase {
public:
    /// The pan clamped to -1 ... +1; +1 or more, and NaN, give +1.
    static double clampedPan(double pan) { return pan < 1.0 ? (pan < -1.0 ? -1.0 : pan) : 1.0; }
    /// The gains of `pan` (clamped here).
    static CrossFadeGains gains(double pan);
    /// The gains of a sample without a pan value: the centre.
    static CrossFadeGains centreGains();
    /// The law on one pair of values.
    static double mix(double a, double b, double pan) {
        const CrossFadeGains g = gains(pan);
        return g.b * b + g.a * a;
    }

    const ValidGeneratorInput& inA() const { return _inA; }
    const ValidGeneratorInput& inB() const { return _inB; }
    const ValidGeneratorInput& pan() const { return _pan; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    explicit CrossFadeBase(CrossFadeParameters inputs);

    /// The audio-rate mix of `count` samples into `out` (no mul/add): inA and
    /// inB read 0 where their pull has no sample, a pan sample the pull lacks
    /// is the centre.
    void mixBlock(const SynthGraph& graph, int count, double* out);
    /// The law on the three inputs' scalar values.
    double mixScalars(const SynthGraph& graph) const;

    ValidGeneratorInput _inA;
    ValidGeneratorInput _inB;
    ValidGeneratorInput _pan;
    bool _inAIsGenerator;
    bool _inBIsGenerator;
    bool _panIsGenerator;
    MulAddSpec _mulAdd;

private:
    // Where an input that falls short of the pull, or is read as a scalar, is
    // spelled out: made at construction, one block each.
    std::vector<double> _scratchA;
    std::vector<double> _scratchB;
};

extern template class CrossFadeBase<CrossFadeLaw::equalPower>;
extern template class CrossFadeBase<CrossFadeLaw::linear>;

}  // namespace brellin
