/*
 * Keeps the polar spectra of many frames in four flat arrays and copies, blends and differences
 * them by slot. Both constructors pass their sizes through one check before an array is allocated;
 * later calls test slot numbers themselves and refuse with false, zero or an empty span. Loops
 * over bins start one element into a slot, since DC and Nyquist have their own arrays. Storing a
 * frame and publishing the count are separate calls, so a writer stores first and counts after;
 * duration and trimmed go by the published count.
 */
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cstdint>

namespace brellin {

namespace {

struct Geometry {
    int halfSize;
    std::int64_t elements;
};

Geometry checkedGeometry(int fftSize, int hopSize, int frameCount) {
    // A power of two shares no bit with its predecessor: 1024 & 1023 is 0, while 1536 & 1535 is
    // 1024. The lower bound of 4 gives H = 2, so there is at least one interior bin and H - 1 is
    // never zero.
    platform::precondition(fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0,
                           "SpectralFrameBuffer: the FFT size must be a power of two of at least 4");
    platform::precondition(hopSize >= 1, "SpectralFrameBuffer: the hop must be at least 1");
    platform::precondition(frameCount >= 1, "SpectralFrameBuffer: there must be at least one frame");
    return Geometry{fftSize / 2, static_cast<std::int64_t>(frameCount) * (fftSize / 2)};
}

}  // namespace

// Members are initialised in the order they are declared, so the check made for _halfSize runs
// before the arrays are sized from it. The element count is widened before multiplying: 1000
// frames of 2^23 elements would not fit an int.
SpectralFrameBuffer::SpectralFrameBuffer(int fftSize, int hopSize, int frameCount, double sampleRate)
    : _fftSize(fftSize),
      _hopSize(hopSize),
      _frameCount(frameCount),
      _sampleRate(sampleRate),
      _halfSize(checkedGeometry(fftSize, hopSize, frameCount).halfSize),
      _dc(frameCount),
      _nyquist(frameCount),
      _magnitudes(static_cast<std::int64_t>(frameCount) * _halfSize),
      _phases(static_cast<std::int64_t>(frameCount) * _halfSize),
      _framesWritten(frameCount) {}

// Starts with a count of 0, because no slot is complete until filledInPlace has run its fill and
// zeroUnfilled has published the result.
SpectralFrameBuffer::SpectralFrameBuffer(int fftSize, int hopSize, int frameCount, double sampleRate, Unset)
    : _fftSize(fftSize),
      _hopSize(hopSize),
      _frameCount(frameCount),
      _sampleRate(sampleRate),
      _halfSize(checkedGeometry(fftSize, hopSize, frameCount).halfSize),
      _dc(frameCount, RTScratchBuffer<float>::Unset{}),
      _nyquist(frameCount, RTScratchBuffer<float>::Unset{}),
      _magnitudes(static_cast<std::int64_t>(frameCount) * _halfSize, RTScratchBuffer<float>::Unset{}),
      _phases(static_cast<std::int64_t>(frameCount) * _halfSize, RTScratchBuffer<float>::Unset{}),
      _framesWritten(0) {}

void SpectralFrameBuffer::zeroUnfilled(int filled) {
    // The count comes from the caller's fill function; a negative one would move the pointers
    // below in front of the arrays.
    filled = std::clamp(filled, 0, _frameCount);
    // Filled slots keep their bins but lose whatever lies in element 0. With H = 512 and 3 filled
    // slots this clears elements 0, 512 and 1024; the fills below clear everything from 1536 on.
    for (int slot = 0; slot < filled; ++slot) {
        _magnitudes[static_cast<std::int64_t>(offset(slot))] = 0.0f;
        _phases[static_cast<std::int64_t>(offset(slot))] = 0.0f;
    }
    const std::size_t rest = static_cast<std::size_t>(_frameCount - filled);
    std::fill_n(_dc.data() + filled, rest, 0.0f);
    std::fill_n(_nyquist.data() + filled, rest, 0.0f);
    std::fill_n(_magnitudes.data() + offset(filled), rest * static_cast<std::size_t>(_halfSize), 0.0f);
    std::fill_n(_phases.data() + offset(filled), rest * static_cast<std::size_t>(_halfSize), 0.0f);
    // Published last, so a thread that reads this count also sees the zeroed elements.
    setFramesWritten(filled);
}

bool SpectralFrameBuffer::writeFrame(const SpectralBuffer& frame, int slot) {
    // Equal FFT sizes mean equal bin counts, so the copies below cannot overrun either side.
    if (frame.fftSize() != _fftSize || !isSlot(slot)) return false;
    _dc[slot] = frame.dcValue();
    _nyquist[slot] = frame.nyquistValue();
    const int n = _halfSize - 1;
    std::copy_n(frame.magnitudes() + 1, n, _magnitudes.data() + offset(slot) + 1);
    std::copy_n(frame.phases() + 1, n, _phases.data() + offset(slot) + 1);
    return true;
}

bool SpectralFrameBuffer::readFrame(SpectralBuffer& frame, int slot) const {
    // The slot is compared with frameCount, not framesWritten: a slot that is allocated but not
    // yet counted can be read too.
    if (frame.fftSize() != _fftSize || !isSlot(slot)) return false;
    frame.setDcValue(_dc[slot]);
    frame.setNyquistValue(_nyquist[slot]);
    const int n = _halfSize - 1;
    std::copy_n(_magnitudes.data() + offset(slot) + 1, n, frame.magnitudes() + 1);
    std::copy_n(_phases.data() + offset(slot) + 1, n, frame.phases() + 1);
    return true;
}

float SpectralFrameBuffer::dc(int slot) const { return isSlot(slot) ? _dc[slot] : 0.0f; }

float SpectralFrameBuffer::nyquist(int slot) const { return isSlot(slot) ? _nyquist[slot] : 0.0f; }

// The span points into the recording's own array, so it must not outlive the recording and shows
// later writes to the slot.
std::span<const float> SpectralFrameBuffer::magnitudes(int slot) const {
    if (!isSlot(slot)) return {};
    return {_magnitudes.data() + offset(slot), static_cast<std::size_t>(_halfSize)};
}

std::span<const float> SpectralFrameBuffer::phases(int slot) const {
    if (!isSlot(slot)) return {};
    return {_phases.data() + offset(slot), static_cast<std::size_t>(_halfSize)};
}

bool SpectralFrameBuffer::interpolateMagnitudes(std::span<float> out, int from, int to, float fraction) const {
    if (!isSlot(from) || !isSlot(to) || out.size() < static_cast<std::size_t>(_halfSize)) return false;
    platform::vec::interpolate(_magnitudes.data() + offset(from) + 1, _magnitudes.data() + offset(to) + 1, fraction,
                               out.data() + 1, _halfSize - 1);
    return true;
}

bool SpectralFrameBuffer::interpolatePhases(std::span<float> out, int from, int to, float fraction) const {
    // Uses out as scratch space, so no allocation is needed; when this fails, nothing has been
    // written there.
    if (!phaseDifference(from, to, out)) return false;
    // out holds the wrapped differences; A + t d is the interpolation of A and A + d.
    const float* a = _phases.data() + offset(from) + 1;
    float* d = out.data() + 1;
    const int n = _halfSize - 1;
    // From 3.0 to -3.0 the raw difference is -6.0 and the wrapped one about 0.283, so t = 0.5
    // gives about 3.14 rather than 0. The sum is not wrapped again and may pass pi.
    for (int k = 0; k < n; ++k) d[k] = a[k] + fraction * d[k];
    return true;
}

bool SpectralFrameBuffer::phaseDifference(int from, int to, std::span<float> out) const {
    if (!isSlot(from) || !isSlot(to) || out.size() < static_cast<std::size_t>(_halfSize)) return false;
    const int n = _halfSize - 1;
    platform::vec::subtract(_phases.data() + offset(to) + 1, _phases.data() + offset(from) + 1, out.data() + 1, n);
    wrapPhasesOnce(out.data() + 1, n);
    return true;
}

double SpectralFrameBuffer::duration() const {
    // Written as a negated comparison so that a NaN rate also ends here. 400 frames with a hop of
    // 256 at 48000 Hz last about 2.13 seconds.
    if (!(_sampleRate > 0.0)) return 0.0;
    return static_cast<double>(framesWritten()) * static_cast<double>(_hopSize) / _sampleRate;
}

std::optional<double> SpectralFrameBuffer::reciprocalDuration() const {
    const double seconds = duration();
    if (!(_sampleRate > 0.0) || !(seconds > 0.0)) return std::nullopt;
    return 1.0 / seconds;
}

std::shared_ptr<SpectralFrameBuffer> SpectralFrameBuffer::trimmed() const {
    // Read once, so all four copies agree while a writer goes on counting. The minimum is needed
    // because setFramesWritten sets no upper bound.
    const int n = std::min(_frameCount, framesWritten());
    if (n < 1) return nullptr;
    // The new recording starts out valid, whatever this one's validity flag says.
    auto copy = std::make_shared<SpectralFrameBuffer>(_fftSize, _hopSize, n, _sampleRate);
    std::copy_n(_dc.data(), n, copy->_dc.data());
    std::copy_n(_nyquist.data(), n, copy->_nyquist.data());
    const std::size_t elements = offset(n);
    std::copy_n(_magnitudes.data(), elements, copy->_magnitudes.data());
    std::copy_n(_phases.data(), elements, copy->_phases.data());
    return copy;
}

}  // namespace brellin
