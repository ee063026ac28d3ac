#pragma once
// A cascade of Direct Form I biquad sections: made off the render thread from
// M sections of (b0, b1, b2, a1, a2), run on it over a block with strides and
// a state array the caller owns, destroyed off it again. Each section computes
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 and feeds the next.
//
//   BiquadCascadeSetup* setup = BiquadCascadeSetup::create(coefficients, 4);  // null on failure
//   std::array<double, 2 * 4 + 2> state{};
//   setup->run(in, 1, out, 1, state.data(), count);
//   BiquadCascadeSetup::destroy(setup);
//
// The state array holds 2M + 2 values: the two delayed inputs of the first
// section (x1, x2), then the two delayed outputs (y1, y2) of each section in
// turn. A section's outputs are the next one's inputs, so its delayed outputs
// are the next one's delayed inputs too. Because the layout is stated, a
// caller can hand a cascade the memory its own scalar sections had, and the
// cascade carries on from there without a step.
//
// One pass per section over the block, its memory in locals, the output
// written in place by the later sections. The per-sample step is
// `directFormIStep`, the very one the engine's scalar sections run, so the
// cascade and the scalar sections give the same bits for the same block.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"

#include <cstddef>
#include <memory>

namespace brellin {

/// One sample through one section; moves the memory along.
inline double directFormIStep(const BiquadCoeffs& k, double x, double& x1, double& x2, double& y1, double& y2) {
    const double y = k.nb0 * x + k.nb1 * x1 + k.nb2 * x2 - k.na1 * y1 - k.na2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

class BiquadCascadeSetup {
public:
    /// `sections` sets of five coefficients, b0, b1, b2, a1, a2 each, one after
    /// another. Null when `sections` is below 1, a coefficient is not finite,
    /// or memory runs out: the caller goes on without a cascade.
    static BiquadCascadeSetup* create(const double* coefficients, int sections) noexcept;
    /// Null is allowed and does nothing.
    static void destroy(BiquadCascadeSetup* setup) noexcept;

    BiquadCascadeSetup(const BiquadCascadeSetup&) = delete;
    BiquadCascadeSetup& operator=(const BiquadCascadeSetup&) = delete;

    int sectionCount() const { return _sections; }
    const BiquadCoeffs& section(int index) const { return _coefficients[static_cast<std::size_t>(index)]; }
    /// Values the caller's state array holds: 2 × sectionCount() + 2.
    int stateLength() const { return 2 * _sections + 2; }

    /// `count` samples from input[0], input[inputStride], ... to output[0],
    /// output[outputStride], ...; `state` as laid out above, updated. The
    /// input may be the output itself (same stride).
    void run(const double* input, std::ptrdiff_t inputStride, double* output, std::ptrdiff_t outputStride,
             double* state, int count) const noexcept;

private:
    BiquadCascadeSetup(std::unique_ptr<BiquadCoeffs[]> coefficients, int sections);
    ~BiquadCascadeSetup() = default;

    std::unique_ptr<BiquadCoeffs[]> _coefficients;
    int _sections;
};

}  // namespace brellin
