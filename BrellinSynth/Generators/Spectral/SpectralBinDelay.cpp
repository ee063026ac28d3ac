/*
 * Gives each interior bin its own echo, worked on complex values so that feedback adds like sound
 * and not as bare magnitudes. The constructor fixes the ring's length from the longest delay, and
 * the two setters post new per-bin buffers. Each frame then takes up posted buffers, turns their
 * samples into whole-frame delays and gains, steps the ring back, stores the frame as real and
 * imaginary parts, reads every bin's delayed value and converts back to polar.
 */
#include "BrellinSynth/Generators/Spectral/SpectralBinDelay.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Vector.h"

#include <cmath>
#include <utility>

namespace brellin {

namespace {

bool isBinBuffer(const BrellinBuffer& buffer, int halfSize) {
    return buffer.channelCount() == 1 && buffer.count() >= halfSize;
}

// A ring one frame longer than the longest delay, since the current frame takes a slot too. One
// second at 48000 Hz with a hop of 512 is 93.75 frames, rounded up to 94, so the ring holds 95.
int frameCountOf(const SpectralBinDelay::Parameters& p) {
    platform::precondition(p.hopSize > 0 && p.hopSize < p.fftSize && p.maxDelay > 0.0 && p.sampleRate > 0.0,
                           "SpectralBinDelay: the hop must lie inside the frame, the longest delay and the rate above 0");
    const double frames = std::ceil(p.maxDelay * p.sampleRate / p.hopSize) + 1.0;
    // Compared while still a double, so an infinite or huge count stops here before the cast to
    // int could overflow.
    platform::precondition(frames <= SpectralBinDelay::maxFrames, "SpectralBinDelay: the ring would hold more than 512 frames");
    return frames < 2.0 ? 2 : static_cast<int>(frames);
}

std::shared_ptr<BrellinBuffer> checkedBuffer(std::shared_ptr<BrellinBuffer> buffer, int halfSize) {
    platform::precondition(buffer != nullptr && isBinBuffer(*buffer, halfSize),
                           "SpectralBinDelay: a buffer must be mono with at least N/2 samples");
    return buffer;
}

}  // namespace

SpectralBinDelay::SpectralBinDelay(const Parameters& p)
    : _halfSize(spectral::checkedHalfSize(p.fftSize, "SpectralBinDelay: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _numFrames(frameCountOf(p)),
      _delayTimesSlot(checkedBuffer(p.delayTimes, _halfSize)),
      _feedbacksSlot(checkedBuffer(p.feedbacks, _halfSize)),
      _delayFramesScratch(makeSpectralScratch<std::int64_t>(_halfSize)),
      _feedbackScratch(makeSpectralScratch<float>(_halfSize)),
      _framesPerSecond(p.sampleRate / p.hopSize),
      _ringReal(makeSpectralScratch<float>(std::int64_t(_halfSize) * _numFrames)),
      _ringImag(makeSpectralScratch<float>(std::int64_t(_halfSize) * _numFrames)),
      _outReal(makeSpectralScratch<float>(_halfSize)),
      _outImag(makeSpectralScratch<float>(_halfSize)) {}

bool SpectralBinDelay::setDelayTimes(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    platform::precondition(buffer == nullptr || isBinBuffer(*buffer, _halfSize),
                           "SpectralBinDelay: a buffer must be mono with at least N/2 samples");
    return _delayTimesSlot.swap(buffer, engine);
}

bool SpectralBinDelay::setFeedbacks(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    platform::precondition(buffer == nullptr || isBinBuffer(*buffer, _halfSize),
                           "SpectralBinDelay: a buffer must be mono with at least N/2 samples");
    return _feedbacksSlot.swap(buffer, engine);
}

void SpectralBinDelay::process(SpectralBuffer& frame, const SynthGraph& graph) {
    // Both slots are brought up to date before any early return, so a posted buffer is taken up
    // even on a frame that passes unchanged.
    _delayTimesSlot.acquire(graph);
    _feedbacksSlot.acquire(graph);
    const int h = _halfSize;
    if (_binCount < 1 || frame.fftSize() != 2 * h || !frame.isValid()) return;
    const BrellinBuffer* times = _delayTimesSlot.currentBuffer();
    const BrellinBuffer* gains = _feedbacksSlot.currentBuffer();
    if (times == nullptr || gains == nullptr || !times->isValid() || !gains->isValid()) return;

    const int frames = _numFrames;
    const double longest = frames - 1;
    std::int64_t* delay = _delayFramesScratch.data();
    float* feedback = _feedbackScratch.data();
    for (int k = 1; k < h; ++k) {
        // Held in double before any conversion: NaN and any huge value stay in range.
        const double d = (*times)[k] * _framesPerSecond;
        // NaN fails the comparison with 0 and becomes no delay. At 93.75 frames a second, 0.1 s is
        // 9.375 frames and is held as 9.
        delay[k] = d > 0.0 ? spectral::nearestInteger(d < longest ? d : longest) : 0;
        const auto g = static_cast<float>((*gains)[k]);
        feedback[k] = std::isfinite(g) ? g : 0.0f;
    }

    // Stepping back puts the frame of d hops ago at head + d. With 4 slots the head goes from 0 to
    // 3, and the previous frame, in slot 0, is one step ahead after wrapping.
    _head = (_head - 1 + frames) % frames;
    float* headReal = _ringReal.data() + std::int64_t(_head) * h;
    float* headImag = _ringImag.data() + std::int64_t(_head) * h;
    const int n = _binCount;
    const float* magnitudes = frame.magnitudes() + 1;
    // The new frame must be in the ring before the loop below, because a bin with delay 0 reads it
    // straight back.
    platform::vec::sineCosine(frame.phases() + 1, headImag + 1, headReal + 1, n);
    platform::vec::multiply(headReal + 1, magnitudes, headReal + 1, n);
    platform::vec::multiply(headImag + 1, magnitudes, headImag + 1, n);

    float* outReal = _outReal.data();
    float* outImag = _outImag.data();
    for (int k = 1; k < h; ++k) {
        // head + delay < 2F: one subtraction wraps it.
        const auto ahead = static_cast<int>(_head + delay[k]);
        const int slot = ahead >= frames ? ahead - frames : ahead;
        const std::int64_t at = std::int64_t(slot) * h + k;
        const float x = _ringReal[at], y = _ringImag[at];
        // The output takes the value before the gain, so the first echo is at full level. With d =
        // 3 and a gain of 0.5, a bin of 1 comes out as 1 after 3 frames, 0.5 after 6 and 0.25
        // after 9.
        outReal[k] = x;
        outImag[k] = y;
        const float g = feedback[k];
        _ringReal[at] = x * g;
        _ringImag[at] = y * g;
        // With delay 0 the slot read is the head itself, already scaled in place; adding the
        // product again would double the feedback.
        if (slot != _head) {
            headReal[k] += x * g;
            headImag[k] += y * g;
        }
    }
    float* outMagnitudes = frame.magnitudes() + 1;
    platform::vec::squaredMagnitude(outReal + 1, outImag + 1, outMagnitudes, n);
    platform::vec::squareRoot(outMagnitudes, outMagnitudes, n);
    platform::vec::arcTangent2(outImag + 1, outReal + 1, frame.phases() + 1, n);
}

}  // namespace brellin
