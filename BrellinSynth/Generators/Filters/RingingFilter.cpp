#include "BrellinSynth/Generators/Filters/RingingFilter.h"

namespace brellin::RingingFilter {

Audio::Audio(const Parameters& p) : TwoPoleResonatorFilter(p.input, p.freq, p.bandwidth, p.mul, p.add, &resonatorByBandwidth) {}

}  // namespace brellin::RingingFilter
