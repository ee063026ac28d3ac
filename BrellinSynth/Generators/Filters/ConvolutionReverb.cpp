/*
 * Convolves channel 0 of the input with every channel of an impulse response, in blocks of B
 * samples. The constructor checks the parameters, sizes all buffers and stores the response's
 * partition spectra. After that, computeSamples collects input in _windowedBuf while playing the
 * previous wet block from _outBuf. Each time B samples are in, it calls processPartition, which
 * refills _outBuf for the next B samples. Both methods work on the same member buffers and
 * positions, so computes on one instance must run one after another, in signal order.
 */
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace brellin::ConvolutionReverb {

namespace {

constexpr int minPartitionSize = 4;
constexpr int maxPartitionSize = 8192;
constexpr std::int64_t maxPartitionCount = 16384;

// Turns a failed plan into an exception. The constructor calls this in its initialiser list, so a
// failure leaves no half-built instance. The move is needed because *fft is an lvalue and would
// otherwise be copied.
platform::RealFft plannedFft(int fftSize) {
    std::optional<platform::RealFft> fft = platform::RealFft::plan(fftSize);
    if (!fft) throw Error::fftSetupFailed(fftSize);
    return std::move(*fft);
}

std::size_t size(std::int64_t n) { return static_cast<std::size_t>(n); }

}  // namespace

Error Error::fftSetupFailed(int fftSize) {
    return Error(Kind::fftSetupFailed, fftSize,
                 "ConvolutionReverb: failed to create FFT setup for fftSize " + std::to_string(fftSize));
}

// Runs before any member exists, and its checks build on each other: b is known to be nonzero
// before the division below, and the pointer non-null before it is read. A power of two shares no
// bit with its predecessor: 256 & 255 is 0, while 300 & 299 is 296.
Audio::Geometry Audio::checkedGeometry(const Parameters& parameters) {
    const int b = parameters.partitionSize;
    platform::precondition(b >= minPartitionSize && b <= maxPartitionSize && (b & (b - 1)) == 0,
                           "ConvolutionReverb: partition size must be a power of two in 4...8192");
    const BrellinBuffer* ir = parameters.ir.get();
    platform::precondition(ir != nullptr, "ConvolutionReverb: no impulse response");
    platform::precondition(ir->isValid(), "ConvolutionReverb: the impulse response buffer is invalid");
    platform::precondition(ir->count() >= 1 && ir->channelCount() >= 1,
                           "ConvolutionReverb: the impulse response is empty");
    // Rounds up, so a partly filled last partition counts: 1000 frames at B = 256 give (1000 +
    // 255) / 256 = 4. The limit checked next also makes the narrowing to int lossless.
    const std::int64_t partitions = (ir->count() + b - 1) / b;
    platform::precondition(partitions <= maxPartitionCount,
                           "ConvolutionReverb: the impulse response spans more than 16384 partitions");
    return Geometry{ir->channelCount(), b, static_cast<int>(partitions)};
}

// Delegates so that the geometry is checked before the base class takes its channel count from it.
Audio::Audio(const Parameters& parameters) : Audio(parameters, checkedGeometry(parameters)) {}

Audio::Audio(const Parameters& parameters, Geometry geometry)
    : AudioGenerator(geometry.channels),
      _input(parameters.in.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _mix(parameters.mix.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _channelCount(geometry.channels),
      _partitionSize(geometry.partitionSize),
      _fftSize(2 * geometry.partitionSize),
      _partitionCount(geometry.partitionCount),
      _ifftScale(1.0f / (4.0f * static_cast<float>(_fftSize))),
      _fft(plannedFft(_fftSize)),
      _outReadPos(geometry.partitionSize) {
    const std::int64_t b = _partitionSize;
    // Bins per channel: B = 256 and 4 partitions give 1024, so a two-channel response fills 2048
    // floats in each of _irReal and _irImag. The delay line needs only 1024, because it holds the
    // one input that all channels share.
    const std::int64_t spectra = b * _partitionCount;
    _irReal.assign(size(spectra * _channelCount), 0.0f);
    _irImag.assign(size(spectra * _channelCount), 0.0f);
    _fdlReal.assign(size(spectra), 0.0f);
    _fdlImag.assign(size(spectra), 0.0f);
    _ySumReal.assign(size(b), 0.0f);
    _ySumImag.assign(size(b), 0.0f);
    _ifftTime.assign(size(_fftSize), 0.0f);
    _windowedBuf.assign(size(_fftSize), 0.0f);
    _outBuf.assign(size(b * _channelCount), 0.0f);
    // Must come last: it writes into _irReal and _irImag, which have to be at full size, and uses
    // the planned transform.
    transformImpulseResponse(*parameters.ir);
}

// The transform plans die here, on whichever thread lets the instance go: the
// engine's free worker for a built graph, never the render thread.
Audio::~Audio() = default;

// Needs an owning shared_ptr: without one, shared_from_this throws std::bad_weak_ptr. The same
// holds for right().
std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

void Audio::transformImpulseResponse(const BrellinBuffer& ir) {
    const int b = _partitionSize;
    const std::int64_t frames = ir.count();
    std::vector<float> windowed(size(_fftSize));
    for (int c = 0; c < _channelCount; ++c) {
        for (int p = 0; p < _partitionCount; ++p) {
            // The partition in the first half, zeros after it (and after the
            // response's end in the last partition).
            std::fill(windowed.begin(), windowed.end(), 0.0f);
            const std::int64_t first = static_cast<std::int64_t>(p) * b;
            // Stops at the response's end: with 1000 frames and B = 256, partition 3 copies frames
            // 768 to 999, which is 232 samples, and the rest of the window stays 0.
            const std::int64_t last = std::min(frames, first + b);
            for (std::int64_t f = first; f < last; ++f) windowed[size(f - first)] = static_cast<float>(ir(f, c));
            // Channel first, then partition: channel 1, partition 2 of 4 at B = 256 starts at (1 *
            // 4 + 2) * 256 = 1536. processPartition reads with the same layout, so the two must
            // change together.
            const std::size_t offset = size((static_cast<std::int64_t>(c) * _partitionCount + p) * b);
            _fft.forward(windowed.data(), _irReal.data() + offset, _irImag.data() + offset);
        }
    }
}

// Cuts the block at partition borders, so count and B need not match. With B = 64 and count = 100,
// a fresh instance runs 64 samples, processes, then runs 36; the next compute starts with the
// remaining 28.
BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    // Past a short pull's end, and throughout a pull without a channel, the
    // input reads 0.
    const double* pulled = in.pulledChannel(0);
    // The number of samples that may be read from pulled. It is 0 for a missing channel, so the
    // null pointer is never dereferenced.
    const int held = in.isScalar ? count : (pulled == nullptr ? 0 : std::min(count, in.pulled.length));
    const double scalar = in.scalar;

    const float mix = static_cast<float>(_mix.floatValue(graph));
    // NaN is tested first because std::clamp would pass it through.
    const float wet = std::isnan(mix) ? 1.0f : std::clamp(mix, 0.0f, 1.0f);
    const float dry = 1.0f - wet;
    const double dryGain = dry;

    // The loop below, once for a pull that covers the whole count and once
    // for every other input, so the common case reads a plain array.
    const auto mixInto = [&](auto sampleAt) {
        const int b = _partitionSize;
        int i = 0;
        while (i < count) {
            // Up to the end of the partition being filled; the wet read
            // position runs in step with the fill once the first partition is
            // processed.
            const int run = std::min(count - i, b - _inAccumPos);
            // New input goes into the second half of the window; the first half still holds the
            // previous partition.
            float* accum = _windowedBuf.data() + b + _inAccumPos;
            for (int j = 0; j < run; ++j) accum[j] = static_cast<float>(sampleAt(i + j));
            // False only until the first partition is complete. From then on both positions
            // restart at 0 together and advance by the same run, so the limit on run also keeps
            // the wet read inside its block.
            if (_outReadPos < b) {
                for (int c = 0; c < _channelCount; ++c) {
                    double* out = _result.channel(c) + i;
                    const float* wetBlock = _outBuf.data() + size(static_cast<std::int64_t>(c) * b + _outReadPos);
                    for (int j = 0; j < run; ++j)
                        out[j] = static_cast<double>(wetBlock[j] * wet) + dryGain * sampleAt(i + j);
                }
                _outReadPos += run;
            } else {
                for (int c = 0; c < _channelCount; ++c) {
                    double* out = _result.channel(c) + i;
                    for (int j = 0; j < run; ++j) out[j] = dryGain * sampleAt(i + j);
                }
            }
            _inAccumPos += run;
            i += run;
            if (_inAccumPos == b) {
                // Has to follow the mixing above, since it overwrites _outBuf. By now all B
                // samples of the old wet block have been played.
                processPartition();
                _inAccumPos = 0;
                _outReadPos = 0;
            }
        }
    };
    // When held equals count no index can pass the pull's end, so this reader needs no bounds
    // test.
    if (!in.isScalar && held == count) {
        mixInto([pulled](int k) { return pulled[k]; });
    } else {
        const bool isScalar = in.isScalar;
        mixInto([pulled, held, scalar, isScalar](int k) { return isScalar ? scalar : (k < held ? pulled[k] : 0.0); });
    }
    return finish(graph, count, _mulAdd);
}

// Computes, for each channel, the sum over p of the input spectrum from p partitions ago times
// response partition p, then transforms the sum back. The cost is one forward transform per call
// plus one inverse per channel.
void Audio::processPartition() {
    namespace vec = platform::vec;
    const int b = _partitionSize;

    // The previous partition and this one, transformed straight into the
    // delay line's newest slot; this one then becomes the previous.
    const std::size_t slot = size(static_cast<std::int64_t>(_fdlPos) * b);
    _fft.forward(_windowedBuf.data(), _fdlReal.data() + slot, _fdlImag.data() + slot);
    // Must follow the transform, which still needs the older partition in the first half. The
    // second half needs no clearing, as B new samples overwrite it before the next call.
    std::copy(_windowedBuf.begin() + b, _windowedBuf.end(), _windowedBuf.begin());

    float* yRe = _ySumReal.data();
    float* yIm = _ySumImag.data();
    for (int c = 0; c < _channelCount; ++c) {
        vec::clear(yRe, b);
        vec::clear(yIm, b);
        float dc = 0.0f;
        float nyquist = 0.0f;
        const std::size_t channelBase = size(static_cast<std::int64_t>(c) * _partitionCount * b);
        for (int p = 0; p < _partitionCount; ++p) {
            // Steps back through the ring from the newest slot. With 4 partitions and _fdlPos = 1,
            // p = 0, 1, 2, 3 reads slots 1, 0, 3, 2. Adding _partitionCount keeps the dividend
            // from going negative, where % would give a negative index.
            const int s = (_fdlPos - p + _partitionCount) % _partitionCount;
            const float* xRe = _fdlReal.data() + size(static_cast<std::int64_t>(s) * b);
            const float* xIm = _fdlImag.data() + size(static_cast<std::int64_t>(s) * b);
            const float* hRe = _irReal.data() + channelBase + size(static_cast<std::int64_t>(p) * b);
            const float* hIm = _irImag.data() + channelBase + size(static_cast<std::int64_t>(p) * b);
            // Bin 0 carries two real values, DC and Nyquist, each multiplied alone.
            dc += xRe[0] * hRe[0];
            nyquist += xIm[0] * hIm[0];
            // Starts at bin 1, as a complex product would mix the two unrelated real values packed
            // in bin 0.
            vec::complexMultiplyAdd(xRe + 1, xIm + 1, hRe + 1, hIm + 1, yRe + 1, yIm + 1, b - 1);
        }
        yRe[0] = dc;
        yIm[0] = nyquist;
        // Multiplying spectra convolves circularly over 2B points. As each response partition
        // fills only the first B of them, the wrapped-around part falls entirely in the first half
        // of the result, which is dropped.
        _fft.inverse(yRe, yIm, _ifftTime.data());
        // Overlap-save: only the second half of the result is new output.
        vec::multiplyScalar(_ifftTime.data() + b, _ifftScale, _outBuf.data() + size(static_cast<std::int64_t>(c) * b), b);
    }
    // Moves on to the slot with the oldest spectrum, the one just paired with the last response
    // partition; the next call overwrites it.
    _fdlPos = (_fdlPos + 1) % _partitionCount;
}

}  // namespace brellin::ConvolutionReverb
