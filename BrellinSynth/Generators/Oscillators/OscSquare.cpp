/*
 * Instantiates the square's audio and control templates that its header declares extern.
 */
#include "BrellinSynth/Generators/Oscillators/OscSquare.h"

namespace brellin::bandlimited {

template class WaveAudio<OscSquare::Wave>;
template class WaveControl<OscSquare::Wave>;

}  // namespace brellin::bandlimited
