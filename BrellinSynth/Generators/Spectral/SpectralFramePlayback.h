#pragma once
// What the players of a recorded SpectralFrameBuffer share: the check of the
// recording they are built on, the hop clock of a spectral source, where a
// position read while running falls among the recorded frames, and the DC
// and Nyquist values between two frames.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "Platform/Precondition.h"

#include <cstddef>
#include <memory>
#include <span>

namespace brellin::spectral {

/// The recording a player of `fftSize` and `hopSize` is built on; a missing
/// one, another FFT size or a hop below 1 stops the program with `message`.
inline const std::shared_ptr<SpectralFrameBuffer>& checkedRecording(const std::shared_ptr<SpectralFrameBuffer>& frames,
                                                                    int fftSize, int hopSize, const char* message) {
    platform::precondition(frames != nullptr && frames->fftSize() == fftSize && hopSize >= 1, message);
    return frames;
}

/// The hop clock of a spectral source: every hopSize-th sample pulled is a
/// hop, whatever the blocks and segments the samples come in.
class HopClock {
public:
    explicit HopClock(int hopSize) : _hopSize(hopSize) {}

    /// Counts `count` samples, calling `onHop()` at each hop among them.
    template <class OnHop>
    void run(int count, OnHop&& onHop) {
        for (int left = count; left > 0;) {
            const int run = left < _hopSize - _counter ? left : _hopSize - _counter;
            _counter += run;
            left -= run;
            if (_counter == _hopSize) {
                _counter = 0;
                onHop();
            }
        }
    }

private:
    int _hopSize;
    int _counter = 0;
};

/// Two neighbouring frames of a recording and the fraction between them.
struct FramePair {
    int from;
    int to;
    float fraction;
};

/// Where `position` (in frames) falls among `usable` frames (at least 1): it is
/// clamped to 0...usable - 1 first, NaN taken as 0 and infinities saturating,
/// so no value read while running ever becomes an index out of range or an
/// undefined conversion. The last frame is its own upper neighbour.
inline FramePair framePair(double position, int usable) noexcept {
    const double last = static_cast<double>(usable - 1);
    // NaN fails both comparisons.
    const double g = position >= 0.0 ? (position <= last ? position : last) : 0.0;
    const int from = static_cast<int>(g);
    return FramePair{from, from + 1 < usable ? from + 1 : from, static_cast<float>(g - from)};
}

/// A fraction 0...1 read while running: clamped, NaN taken as 0.
inline double clampedUnit(double value) noexcept { return value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0; }

/// The recorded frames written so far and still held: min(frameCount, framesWritten).
inline int usableFrames(const SpectralFrameBuffer& frames) {
    const int written = frames.framesWritten();
    return written < frames.frameCount() ? written : frames.frameCount();
}

/// A per-bin array as the frame types' interpolations take it.
inline std::span<float> binSpan(RTScratchBuffer<float>& bins) noexcept {
    return {bins.data(), static_cast<std::size_t>(bins.count())};
}

/// `frame`'s DC and Nyquist values: those of the pair's frames, interpolated linearly.
inline void setInterpolatedEdges(SpectralBuffer& frame, const SpectralFrameBuffer& frames, FramePair at) {
    const float t = at.fraction;
    const float dc = frames.dc(at.from);
    const float nyquist = frames.nyquist(at.from);
    frame.setDcValue(dc + t * (frames.dc(at.to) - dc));
    frame.setNyquistValue(nyquist + t * (frames.nyquist(at.to) - nyquist));
}

}  // namespace brellin::spectral
