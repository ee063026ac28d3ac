#pragma once
// What RunningMax and RunningMin share: the running extreme of a signal since
// the last rising edge of a trigger. At an edge, and at the very first sample
// after construction, the extreme becomes the input sample itself; otherwise
// a sample replaces it only when it passes the comparison (a <= x for the
// maximum, x < a for the minimum), so a NaN input never replaces an extreme
// except right after a reset, and a NaN extreme stays until the next reset.
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::analysis {

struct ExtremeParameters {
    /// Always pulled.
    ValidGeneratorInput in;
    /// Always pulled (a constant is a constant block).
    ValidGeneratorInput trigger;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

template <bool isMaximum>
class RunningExtreme {
public:
    using Parameters = ExtremeParameters;

    /// The extreme after the last compute (before mul/add).
    double extreme() const { return _extreme; }

protected:
    explicit RunningExtreme(const Parameters& parameters);

    /// The rule over one pull; returns the extreme after its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    ValidGeneratorInput _trigInput;
    MulAddSpec _mulAdd;
    double _extreme = 0.0;
    triggers::EdgeDetector _edges;
    bool _initialized = false;
};

extern template class RunningExtreme<true>;
extern template class RunningExtreme<false>;

}  // namespace brellin::analysis
