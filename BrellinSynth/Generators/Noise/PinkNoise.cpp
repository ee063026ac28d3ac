#include "BrellinSynth/Generators/Noise/PinkNoise.h"

#include <cmath>
#include <cstdint>

namespace brellin::PinkNoise {

namespace {

struct Filter {
    double b0, b1, b2, b3, b4, b5, b6;

    /// The coefficients and the order of the sum are the sound's definition:
    /// b6 enters the sum before it takes the new white term.
    double next(double w) noexcept {
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        const double c = 0.115926 * w;
        const double value = (b1 + b0 + b2 + b3 + b4 + b5 + b6 + c) * 0.11;
        b6 = c;
        return value;
    }
};

}  // namespace

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::pinkNoise, form), parameters.seed, parameters.mul, parameters.add) {}

void Base::fillAudio(const SynthGraph&, int count, double* out) noexcept {
    // The states and the random state live in locals so the stores to `out`
    // cannot force them back to memory every sample.
    Filter f{_b[0], _b[1], _b[2], _b[3], _b[4], _b[5], _b[6]};
    std::uint64_t state = _random.state();
    for (int i = 0; i < count; ++i) {
        state = BrellinRandom::step(state);
        out[i] = f.next(bipolarOf(state));
    }
    _random.setState(state);
    _b = {f.b0, f.b1, f.b2, f.b3, f.b4, f.b5, f.b6};
    flushTinyStates();
}

double Base::nextControlValue(const SynthGraph&, int) noexcept {
    Filter f{_b[0], _b[1], _b[2], _b[3], _b[4], _b[5], _b[6]};
    const double value = f.next(nextBipolar());
    _b = {f.b0, f.b1, f.b2, f.b3, f.b4, f.b5, f.b6};
    flushTinyStates();
    return value;
}

void Base::flushTinyStates() noexcept {
    for (double& b : _b)
        if (std::fabs(b) < 1e-30) b = 0.0;  // NaN compares false and stays
}

}  // namespace brellin::PinkNoise
