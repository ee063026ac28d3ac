/*
 * Instantiates the triangle's audio and control templates that its header declares extern.
 */
#include "BrellinSynth/Generators/Oscillators/OscTriangle.h"

namespace brellin::bandlimited {

template class WaveAudio<OscTriangle::Wave>;
template class WaveControl<OscTriangle::Wave>;

}  // namespace brellin::bandlimited
