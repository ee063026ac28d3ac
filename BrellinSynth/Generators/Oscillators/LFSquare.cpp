/*
 * Instantiates the square's audio and control classes once for all includers.
 */
#include "BrellinSynth/Generators/Oscillators/LFSquare.h"

namespace brellin::bandlimited {

template class WaveAudio<LFSquare::Wave>;
template class WaveControl<LFSquare::Wave>;

}  // namespace brellin::bandlimited
