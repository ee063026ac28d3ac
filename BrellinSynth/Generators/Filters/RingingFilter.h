#pragma once
// A two-pole resonator tuned by its frequency and its -3 dB bandwidth in Hz,
// its peak gain normalised by 0.5 (1 - R^2) sin(w). The pole radius is held
// within -0.9999 ... 0.9999, so bandwidths below about 1.5 Hz at 48 kHz all
// ring as 1.5 Hz and those above 0.637 x the rate as the widest. See
// TwoPoleResonator.h for the section and how parameters are read.
#include "BrellinSynth/Generators/Filters/TwoPoleResonator.h"

namespace brellin::RingingFilter {

struct Parameters {
    ValidGeneratorInput input;
    /// Hz, 0.1 at least.
    ValidGeneratorInput freq;
    /// Hz.
    ValidGeneratorInput bandwidth;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public TwoPoleResonatorFilter {
public:
    explicit Audio(const Parameters& parameters);
};

}  // namespace brellin::RingingFilter
