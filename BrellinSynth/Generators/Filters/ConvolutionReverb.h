#pragma once
// Convolution of one signal with an impulse response held in a buffer:
// uniformly partitioned FFT convolution with a frequency-domain delay line
// (overlap-save), mixed with the dry signal. One output channel per channel
// of the impulse response. The amplifiers and the cabinet voice their
// speakers with it, on short synthesised responses.
//
//   auto cab = std::make_shared<ConvolutionReverb::Audio>(ConvolutionReverb::Parameters{
//       .in = signal, .ir = response, .partitionSize = 256, .mix = 1.0});
//   auto left = cab->left();     // channel 0
//   auto right = cab->right();   // channel 1
//
// The wet signal lags the input by exactly one partition (B samples); the dry
// one is not delayed, so the first B samples carry only the dry share. The
// convolution runs in 32-bit floats; the dry share keeps the input's
// precision. Everything is allocated and the response transformed when the
// instance is built: later writes to the buffer do not reach it.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "Platform/RealFft.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brellin {

class BrellinBuffer;

namespace ChannelSelect {
class Audio;
}

namespace ConvolutionReverb {

/// Why an instance could not be built: thrown on the building thread, never
/// while rendering. Callers that build graphs pass it on.
class Error : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        /// The transform planner (or its memory) failed for this size.
        fftSetupFailed,
    };

    static Error fftSetupFailed(int fftSize);

    Kind kind() const { return _kind; }
    /// N, twice the partition size.
    int fftSize() const { return _fftSize; }

private:
    Error(Kind kind, int fftSize, const std::string& text) : std::runtime_error(text), _kind(kind), _fftSize(fftSize) {}

    Kind _kind;
    int _fftSize;
};

struct Parameters {
    /// The signal, channel 0 of a generator (pulled; missing samples read 0),
    /// or any other input read once per block and held.
    ValidGeneratorInput in;
    /// The impulse response: valid, at least one frame, at most 8 channels.
    std::shared_ptr<BrellinBuffer> ir;
    /// B: a power of two in 4...8192; the response may span at most 16384
    /// partitions.
    int partitionSize = 0;
    /// Wet share, read once per block: clamped to 0...1, NaN counts as 1.
    ValidGeneratorInput mix;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a partition size out of range, a null, invalid or
    /// empty buffer, or too many partitions. Throws Error when the transform
    /// cannot be planned.
    explicit Audio(const Parameters& parameters);
    ~Audio() override;

    /// Channel 0 and channel 1 as one-channel generators; every selector of
    /// one instance shares its per-segment result. The instance must be owned
    /// by a shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return _channelCount; }
    int partitionSize() const { return _partitionSize; }
    int partitionCount() const { return _partitionCount; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    struct Geometry {
        int channels;
        int partitionSize;
        int partitionCount;
    };
    static Geometry checkedGeometry(const Parameters& parameters);
    Audio(const Parameters& parameters, Geometry geometry);

    void transformImpulseResponse(const BrellinBuffer& ir);
    /// One full partition of input: its spectrum enters the delay line, and
    /// every channel's wet output for the next B samples is computed.
    void processPartition();

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _mix;
    MulAddSpec _mulAdd;
    int _channelCount;
    int _partitionSize;   // B
    int _fftSize;         // N = 2B
    int _partitionCount;  // P
    float _ifftScale;     // 1 / (4N)
    platform::RealFft _fft;

    // Spectra of the response's partitions: channel c, partition p at
    // (c * P + p) * B, B packed bins each.
    std::vector<float> _irReal, _irImag;
    // Input spectra, newest at slot _fdlPos; one ring serves every channel.
    std::vector<float> _fdlReal, _fdlImag;
    int _fdlPos = 0;
    std::vector<float> _ySumReal, _ySumImag;
    std::vector<float> _ifftTime;
    // The transform input: the previous partition, then the one being filled
    // (_inAccumPos samples so far).
    std::vector<float> _windowedBuf;
    int _inAccumPos = 0;
    // Wet output of the last partition, channel c at c * B.
    std::vector<float> _outBuf;
    // B while no wet output is pending (before the first partition).
    int _outReadPos;
};

}  // namespace ConvolutionReverb
}  // namespace brellin
