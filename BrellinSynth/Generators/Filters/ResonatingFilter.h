#pragma once
// A two-pole resonator tuned by its frequency and its 60 dB decay time: an
// impulse rings at the frequency and falls 60 dB in the decay time. The
// numerator 1 - R keeps its gain in bounds; a decay time of 0 passes the
// input. See TwoPoleResonator.h for the section and how parameters are read.
#include "BrellinSynth/Generators/Filters/TwoPoleResonator.h"

namespace brellin::ResonatingFilter {

struct Parameters {
    ValidGeneratorInput input;
    /// Hz, 0.1 at least.
    ValidGeneratorInput freq;
    /// Seconds to fall 60 dB, 1e-6 at least.
    ValidGeneratorInput decayTime;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public TwoPoleResonatorFilter {
public:
    explicit Audio(const Parameters& parameters);
};

}  // namespace brellin::ResonatingFilter
