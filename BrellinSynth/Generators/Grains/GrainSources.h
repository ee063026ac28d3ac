#pragma once
// How grain generators read what their grains play. A live-input ring is a
// mono ring of any length (not a power of two), read at a fractional frame
// position that always lies in 0 ... the ring's length: linear reads stay in
// place, the next frame of the last being the first; none and cubic take the
// shared buffer reader's looping taps. A stored source is read at a phase
// that is never wrapped: a looping grain reads its frames modulo the
// buffer's frame count (linear) or loop length (none and cubic, as the
// shared reader does), a grain that does not loop reads frames held at the
// buffer's ends and ends in the sample its phase leaves the buffer.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Buffer/InterpolatedBufferSample.h"
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"

#include <cmath>
#include <cstdint>

namespace brellin {

/// Stores `x` at `head` of a ring of `size` frames and moves the head on. A
/// sample that is not finite is stored as silence: in the ring it would sound
/// in every grain that reads it for a whole capture.
inline void recordIntoRing(double* ring, std::int64_t size, std::int64_t& head, double x) {
    ring[head] = std::isfinite(x) ? x : 0.0;
    if (++head == size) head = 0;
}

/// The ring of `size` frames at `phase` (at or above 0, below `size`).
template <TableInterpolation Interpolation>
inline double ringValueAt(const double* ring, std::int64_t size, double phase) {
    if constexpr (Interpolation == TableInterpolation::linear) {
        // The phase is not negative, so its floor is its truncation.
        const auto k = static_cast<std::int64_t>(phase);
        const std::int64_t next = k + 1 == size ? 0 : k + 1;
        const double a = ring[k];
        return a + (ring[next] - a) * (phase - static_cast<double>(k));
    } else {
        return bufferValueAt<Interpolation>(ring, 1, 0, bufferTaps(phase, size, true));
    }
}

/// A grain's read of channel `channel` of a stored source for one block:
/// the value at the grain's (finite) phase, then the phase moved on by its
/// rate; a grain that does not loop and leaves the buffer ends in this sample.
template <TableInterpolation Interpolation>
struct StoredSourceRead {
    const double* samples;
    int channels;
    int channel;
    std::int64_t wrap;
    double frames;
    bool loop;

    StoredSourceRead(const BrellinBuffer& source, int channel, bool loop)
        : samples(source.data()),
          channels(source.channelCount()),
          channel(channel),
          wrap(Interpolation == TableInterpolation::linear ? source.count() : source.loopLength()),
          frames(static_cast<double>(source.count())),
          loop(loop) {}

    double operator()(GrainState& g) const {
        double v;
        if (Interpolation == TableInterpolation::linear && !loop) {
            // A grain that does not loop ends as its phase leaves the
            // buffer, so the phase is not negative and its floor is its
            // truncation; it lies past the end only in the one block after a
            // shorter buffer came in, where the read holds at the last frame.
            const std::int64_t last = wrap - 1;
            auto k = static_cast<std::int64_t>(g.phase);
            if (k > last) k = last;
            const std::int64_t next = k < last ? k + 1 : last;
            const double a = samples[k * channels + channel];
            v = a + (samples[next * channels + channel] - a) * (g.phase - static_cast<double>(k));
        } else {
            v = bufferValueAt<Interpolation>(samples, channels, channel, bufferTaps(g.phase, wrap, loop));
        }
        g.phase += g.phaseInc;
        if (!loop && !(g.phase >= 0.0 && g.phase < frames)) g.remaining = 1;
        return v;
    }
};

}  // namespace brellin
