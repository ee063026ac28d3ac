#pragma once
// The one way a buffer is read between its frames: the players now, the grain
// generators later. A fractional frame position becomes four frame indices
// around it (the frame before, the one at, the two after), mapped into the
// buffer's loop: wrapped when the reader loops, held at the loop's first or
// last frame when it does not. The value is then the frame at the position
// (`none`), a straight line to the next frame (`linear`) or the Catmull-Rom
// curve through all four (`cubic`).
//
// A position that is not finite has no frame: it reads 0, never a sample
// outside the buffer. Positions far outside the loop are mapped in exact
// arithmetic, so any finite position reads a frame of the loop.
//
// The inline pieces below are what a generator's sample loop uses: the
// indices once per position, then one value per channel.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"

#include <cmath>
#include <cstdint>

namespace brellin {

/// Channel `channel` (below the buffer's channel count) of `buffer` at frame
/// `position`, with the loop length L read at the call: the frames wrap modulo
/// L when `loop` is set, else hold at frames 0 and L - 1. A position that is
/// not finite reads 0.
double interpolatedBufferSample(const BrellinBuffer& buffer, int channel, double position,
                                TableInterpolation interpolation, bool loop);

/// The frames a read at one position touches, mapped into the loop.
struct BufferTaps {
    std::int64_t before;  // r - 1
    std::int64_t at;      // r = floor(position)
    std::int64_t next;    // r + 1
    std::int64_t after;   // r + 2
    double fraction;      // position - r
};

/// The taps around a finite `position` in a loop of `loopLength` frames (at least 1).
inline BufferTaps bufferTaps(double position, std::int64_t loopLength, bool loop) {
    const double r = std::floor(position);
    const double length = static_cast<double>(loopLength);
    const double fraction = position - r;
    if (loop) {
        double wrapped = r;
        // fmod is exact, so a far position still lands on its own frame.
        if (wrapped < 0.0 || wrapped >= length) {
            wrapped = std::fmod(r, length);
            if (wrapped < 0.0) wrapped += length;
        }
        const auto at = static_cast<std::int64_t>(wrapped);
        std::int64_t before = at - 1;
        if (before < 0) before += loopLength;
        std::int64_t next = at + 1;
        if (next >= loopLength) next -= loopLength;
        std::int64_t after = next + 1;
        if (after >= loopLength) after -= loopLength;
        return BufferTaps{before, at, next, after, fraction};
    }
    // Compared as doubles before any conversion, so no position overflows.
    const double last = length - 1.0;
    const auto held = [last](double k) {
        return k <= 0.0 ? std::int64_t{0} : static_cast<std::int64_t>(k < last ? k : last);
    };
    return BufferTaps{held(r - 1.0), held(r), held(r + 1.0), held(r + 2.0), fraction};
}

/// Catmull-Rom through p0 ... p3 at `t` between p1 and p2.
inline double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

/// The value of channel `channel` of interleaved `samples` (`channelCount`
/// channels) at `taps`.
template <TableInterpolation Interpolation>
inline double bufferValueAt(const double* samples, int channelCount, int channel, const BufferTaps& taps) {
    const double p1 = samples[taps.at * channelCount + channel];
    if constexpr (Interpolation == TableInterpolation::none) {
        return p1;
    } else if constexpr (Interpolation == TableInterpolation::linear) {
        return p1 + (samples[taps.next * channelCount + channel] - p1) * taps.fraction;
    } else {
        return catmullRom(samples[taps.before * channelCount + channel], p1,
                          samples[taps.next * channelCount + channel],
                          samples[taps.after * channelCount + channel], taps.fraction);
    }
}

inline double bufferValueAt(const double* samples, int channelCount, int channel, const BufferTaps& taps,
                            TableInterpolation interpolation) {
    switch (interpolation) {
        case TableInterpolation::none: return bufferValueAt<TableInterpolation::none>(samples, channelCount, channel, taps);
        case TableInterpolation::linear:
            return bufferValueAt<TableInterpolation::linear>(samples, channelCount, channel, taps);
        case TableInterpolation::cubic: break;
    }
    return bufferValueAt<TableInterpolation::cubic>(samples, channelCount, channel, taps);
}

}  // namespace brellin
