/*
 * Reads one channel at one position in a single call, turning away positions that are not finite
 * first because bufferTaps accepts only finite ones.
 */
#include "BrellinSynth/Generators/Buffer/InterpolatedBufferSample.h"

namespace brellin {

double interpolatedBufferSample(const BrellinBuffer& buffer, int channel, double position,
                                TableInterpolation interpolation, bool loop) {
    if (!std::isfinite(position)) return 0.0;
    const BufferTaps taps = bufferTaps(position, buffer.loopLength(), loop);
    return bufferValueAt(buffer.data(), buffer.channelCount(), channel, taps, interpolation);
}

}  // namespace brellin
