/*
 * Binds the shared two-pole filter to resonatorByDecay, passing decayTime as its second tuning
 * input.
 */
#include "BrellinSynth/Generators/Filters/ResonatingFilter.h"

namespace brellin::ResonatingFilter {

Audio::Audio(const Parameters& p) : TwoPoleResonatorFilter(p.input, p.freq, p.decayTime, p.mul, p.add, &resonatorByDecay) {}

}  // namespace brellin::ResonatingFilter
