/*
 * Checks and copies the coefficients once, then runs each section over the whole block in turn,
 * the first from the input and the later ones in place on the output. The setup itself holds no
 * signal memory and a run does not change it: what carries over between blocks is in the caller's
 * state array.
 */
#include "BrellinSynth/Generators/Filters/BiquadCascade.h"

#include <cmath>
#include <new>
#include <utility>

namespace brellin {

BiquadCascadeSetup::BiquadCascadeSetup(std::unique_ptr<BiquadCoeffs[]> coefficients, int sections)
    : _coefficients(std::move(coefficients)), _sections(sections) {}

BiquadCascadeSetup* BiquadCascadeSetup::create(const double* coefficients, int sections) noexcept {
    if (coefficients == nullptr || sections < 1) return nullptr;
    // A NaN or infinity let in here would enter the recursion and stay in the delayed outputs.
    for (int i = 0; i < 5 * sections; ++i)
        if (!std::isfinite(coefficients[i])) return nullptr;
    std::unique_ptr<BiquadCoeffs[]> sets(new (std::nothrow) BiquadCoeffs[static_cast<std::size_t>(sections)]);
    if (!sets) return nullptr;
    for (int s = 0; s < sections; ++s) {
        const double* c = coefficients + 5 * s;
        sets[static_cast<std::size_t>(s)] = BiquadCoeffs{c[0], c[1], c[2], c[3], c[4]};
    }
    return new (std::nothrow) BiquadCascadeSetup(std::move(sets), sections);
}

void BiquadCascadeSetup::destroy(BiquadCascadeSetup* setup) noexcept { delete setup; }

void BiquadCascadeSetup::run(const double* input, std::ptrdiff_t inputStride, double* output,
                             std::ptrdiff_t outputStride, double* state, int count) const noexcept {
    // Section s's delayed inputs are, at the block's start, the delayed
    // outputs section s - 1 had then: taken before that section runs on.
    double nextX1 = state[0];
    double nextX2 = state[1];
    for (int s = 0; s < _sections; ++s) {
        const BiquadCoeffs k = _coefficients[static_cast<std::size_t>(s)];
        // Section 1 has its outputs at state[4] and state[5], after the two delayed inputs and
        // section 0's pair.
        double* memory = state + 2 * s + 2;
        double x1 = nextX1, x2 = nextX2, y1 = memory[0], y2 = memory[1];
        nextX1 = y1;
        nextX2 = y2;
        const double* source = s == 0 ? input : output;
        const std::ptrdiff_t sourceStride = s == 0 ? inputStride : outputStride;
        // Each sample is read before its own place is written, which is what allows working in
        // place.
        for (int i = 0; i < count; ++i)
            output[i * outputStride] = directFormIStep(k, source[i * sourceStride], x1, x2, y1, y2);
        if (s == 0) {
            state[0] = x1;
            state[1] = x2;
        }
        memory[0] = y1;
        memory[1] = y2;
    }
}

}  // namespace brellin
