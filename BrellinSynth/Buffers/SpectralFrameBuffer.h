#pragma once
// A recording of short-time Fourier frames of one analysis (FFT size, hop,
// sample rate): a fixed number of slots, each one frame in the polar form of
// SpectralBuffer. A recorder writes slots on the render thread and publishes
// how many hold data; players read them back, interpolating between frames.
// Held by std::shared_ptr: the recorder and the players share one recording.
//
//   auto frames = std::make_shared<SpectralFrameBuffer>(1024, 256, 400, 48000.0);
//   frames->writeFrame(*chainFrame, slot);          // recorder, render thread
//   frames->setFramesWritten(slot + 1);             // then publishes
//   frames->interpolateMagnitudes(out, 3, 4, 0.25f);  // player
//
// Slots lie one after another with a stride of H = N/2 elements, bin k of
// slot i at element i * H + k; the element of bin 0 is never written (DC and
// Nyquist have arrays of their own). All storage is made and zeroed here: no
// operation but trimmed() allocates, and none locks or throws. Slots, bins and
// arrays out of range, and frames of another FFT size, change nothing and read 0.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"

#include <atomic>
#include <memory>
#include <optional>
#include <span>

namespace brellin {

class SpectralBuffer;

class SpectralFrameBuffer {
public:
    /// `fftSize` a power of two of at least 4, `hopSize` and `frameCount` at
    /// least 1 (else the program stops); any sample rate. Every frame silent
    /// and counted as written.
    SpectralFrameBuffer(int fftSize, int hopSize, int frameCount, double sampleRate);

    /// Where a maker writes slots in place, in the layout above: dc and
    /// nyquist one element per slot, magnitudes and phases H per slot.
    struct Storage {
        float* dc;
        float* nyquist;
        float* magnitudes;
        float* phases;
    };

    /// A recording whose first slots `fill(Storage)` writes in place before
    /// anyone else sees it, for readers that would otherwise zero every slot
    /// only to overwrite it. `fill` returns how many slots from the first it
    /// completed (clamped to 0 ..< frameCount); those count as written, and
    /// the rest, with every bin-0 element, are zeroed here. Takes what the
    /// constructor takes; allocates.
    template <typename Fill>
    static std::shared_ptr<SpectralFrameBuffer> filledInPlace(int fftSize, int hopSize, int frameCount,
                                                              double sampleRate, Fill&& fill) {
        std::shared_ptr<SpectralFrameBuffer> frames(new SpectralFrameBuffer(fftSize, hopSize, frameCount, sampleRate, Unset{}));
        frames->zeroUnfilled(fill(frames->storage()));
        return frames;
    }

    SpectralFrameBuffer(const SpectralFrameBuffer&) = delete;
    SpectralFrameBuffer& operator=(const SpectralFrameBuffer&) = delete;

    int fftSize() const { return _fftSize; }
    int hopSize() const { return _hopSize; }
    int frameCount() const { return _frameCount; }
    double sampleRate() const { return _sampleRate; }
    /// H.
    int halfSize() const { return _halfSize; }

    /// How many frames hold recorded data: frameCount at construction, then
    /// what the writer (a recorder, the file reader) stores. Any thread.
    int framesWritten() const { return _framesWritten.load(std::memory_order_acquire); }
    /// The writer publishes its progress, after the frames it counts are
    /// complete. A negative count is stored as 0.
    void setFramesWritten(int count) { _framesWritten.store(count < 0 ? 0 : count, std::memory_order_release); }

    bool isValid() const { return _isValid.load(std::memory_order_acquire); }
    void invalidate() { _isValid.store(false, std::memory_order_release); }

    /// Copies `frame` (of this FFT size) into `slot`: its DC, Nyquist and
    /// interior bins. Does not touch framesWritten. False, and nothing
    /// written, for another size or a slot out of range.
    bool writeFrame(const SpectralBuffer& frame, int slot);
    /// The inverse copy, from `slot` into `frame`; the frame's validity stays.
    bool readFrame(SpectralBuffer& frame, int slot) const;

    /// The real values of slot `slot`; 0 out of range.
    float dc(int slot) const;
    float nyquist(int slot) const;
    /// The H elements of slot `slot`, bin k at index k (index 0 unused);
    /// empty out of range.
    std::span<const float> magnitudes(int slot) const;
    std::span<const float> phases(int slot) const;

    /// out[k] = A[k] + t (B[k] - A[k]) over the interior bins, A and B the
    /// magnitudes of slots `from` and `to`; out[0] is not written. `out` holds
    /// at least H elements. False, and nothing written, otherwise.
    bool interpolateMagnitudes(std::span<float> out, int from, int to, float fraction) const;
    /// out[k] = A[k] + t w(B[k] - A[k]) over the interior phases, w the wrap
    /// of wrapPhasesOnce: the short way round. The same terms as above.
    bool interpolatePhases(std::span<float> out, int from, int to, float fraction) const;
    /// out[k] = w(B[k] - A[k]): the wrapped advance from slot `from` to slot
    /// `to`, what a player turns into a per-hop phase advance.
    bool phaseDifference(int from, int to, std::span<float> out) const;

    /// framesWritten x hop / sampleRate seconds; 0 without a positive rate.
    double duration() const;
    /// 1 / duration; none without a positive rate or duration.
    std::optional<double> reciprocalDuration() const;

    /// A new recording of the first min(frameCount, framesWritten) frames,
    /// counted as written, with the same FFT size, hop and rate; none when no
    /// frame is written. Allocates: not on the render thread.
    std::shared_ptr<SpectralFrameBuffer> trimmed() const;

private:
    struct Unset {};
    SpectralFrameBuffer(int fftSize, int hopSize, int frameCount, double sampleRate, Unset);
    Storage storage() { return {_dc.data(), _nyquist.data(), _magnitudes.data(), _phases.data()}; }
    void zeroUnfilled(int filled);

    bool isSlot(int slot) const { return slot >= 0 && slot < _frameCount; }
    std::size_t offset(int slot) const { return static_cast<std::size_t>(slot) * static_cast<std::size_t>(_halfSize); }

    int _fftSize;
    int _hopSize;
    int _frameCount;
    double _sampleRate;
    int _halfSize;
    RTScratchBuffer<float> _dc;
    RTScratchBuffer<float> _nyquist;
    RTScratchBuffer<float> _magnitudes;
    RTScratchBuffer<float> _phases;
    std::atomic<bool> _isValid{true};
    std::atomic<int> _framesWritten;
};

}  // namespace brellin
