/*
 * Provides the smoothed sawtooth's template instantiations, which the header declares extern.
 */
#include "BrellinSynth/Generators/Oscillators/OscSawtooth.h"

namespace brellin::bandlimited {

template class WaveAudio<OscSawtooth::Wave>;
template class WaveControl<OscSawtooth::Wave>;

}  // namespace brellin::bandlimited
