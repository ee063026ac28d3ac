/*
 * Holds the explicit instantiations that the header's extern template declarations rely on.
 */
#include "BrellinSynth/Generators/Oscillators/LFSawtooth.h"

namespace brellin::bandlimited {

template class WaveAudio<LFSawtooth::Wave>;
template class WaveControl<LFSawtooth::Wave>;

}  // namespace brellin::bandlimited
