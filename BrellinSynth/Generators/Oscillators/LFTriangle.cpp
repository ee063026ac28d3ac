/*
 * Compiles the triangle's audio and control templates here, once for all includers.
 */
#include "BrellinSynth/Generators/Oscillators/LFTriangle.h"

namespace brellin::bandlimited {

template class WaveAudio<LFTriangle::Wave>;
template class WaveControl<LFTriangle::Wave>;

}  // namespace brellin::bandlimited
