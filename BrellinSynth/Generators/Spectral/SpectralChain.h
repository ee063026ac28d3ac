#pragma once
// The engine's short-time Fourier host: an audio generator that cuts its
// input into overlapping windowed frames of N samples every H samples, turns
// each into a polar spectrum (its spectralBuffer()), runs its stages over that
// frame in place, and resynthesises the result by inverse transform and
// windowed overlap-add.
//
//   auto freeze = std::make_shared<SpectralFreeze>(2048);
//   auto held = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
//       .input = guitar, .fftSize = 2048, .hopSize = 512,
//       .stages = {SpectralStage::mono(freeze)}});
//
// Analysis and resynthesis fire together every H-th sample, the first at
// sample H - 1; the output is the processed input delayed by exactly N
// samples, its first N samples exact zeros. With no stage, the default sine windows,
// H dividing N and H <= N/2, it is the input itself, N samples late. The
// synthesis window is scaled by 1 / (2N x S / H), S its own sum of squares,
// which undoes the transform's 2N round trip and the overlap-add's gain.
//
// Two forms. Input mode analyses a time signal (channel 0 of a generator, or
// a constant); an analysis-only chain of it outputs silence and is there for
// its frame, which a `dual` stage of another chain reads (its side chain) or
// an analyser reads after pulling it. Source mode resynthesises the frames a
// SpectralBufferGenerator writes, with that generator's very frame as its
// spectralBuffer(): the stages edit the source's frame in place.
//
// Side chains and sources are pulled through their per-segment cache before
// the chain runs, so one shared by two stages runs once. Spectral arithmetic
// is single precision; the output is double. Everything is made here, on the
// graph-building thread, the transform plans included; a chain must die off
// the render thread, as every generator does (the engine's free worker).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class RealFft;
}

namespace brellin {

class SpectralBuffer;
class SpectralBufferGenerator;
class SpectralFanOutProcessor;
class SpectralProcessor;
class SpectralProcessor2;

namespace SpectralChain {
class Audio;
}

/// One stage of a chain, run in the order of the chain's list.
struct SpectralStage {
    /// A processor of the chain's frame alone.
    struct Mono {
        std::shared_ptr<SpectralProcessor> processor;
    };
    /// A processor that reads the frame of another chain too, which the stage
    /// holds and the chain pulls before itself: its FFT size and hop must be
    /// the chain's.
    struct Dual {
        std::shared_ptr<SpectralProcessor2> processor;
        std::shared_ptr<SpectralChain::Audio> sideChain;
    };

    /// A null processor or side chain stops the program.
    static SpectralStage mono(std::shared_ptr<SpectralProcessor> processor);
    static SpectralStage dual(std::shared_ptr<SpectralProcessor2> processor,
                              std::shared_ptr<SpectralChain::Audio> sideChain);

    std::variant<Mono, Dual> kind;
};

namespace SpectralChain {

/// Why a chain could not be built: thrown on the building thread, never while
/// rendering. Graph builds pass it on, so a pedal whose graph holds the chain
/// fails its build and nothing else.
class Error : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        /// The transform planner (or its memory) failed for this size.
        fftSetupFailed,
        /// In source mode or with a `dual` stage, the hop is shorter than the
        /// block the engine will pull: frames would be overwritten within a block.
        hopShorterThanBlock,
    };

    static Error fftSetupFailed(int fftSize);
    static Error hopShorterThanBlock(int hopSize, int blockSize);

    Kind kind() const { return _kind; }

private:
    Error(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
};

/// Input mode.
struct Parameters {
    /// The time signal: channel 0 of a generator (a pull without a channel
    /// reads zeros), or any other input read once per block.
    ValidGeneratorInput input;
    /// N: a power of two of at least 4.
    int fftSize = 0;
    /// H: 1...N.
    int hopSize = 0;
    /// N points; none: the sine window.
    std::optional<std::vector<float>> analysisWindow = std::nullopt;
    /// N points; none: the analysis window.
    std::optional<std::vector<float>> synthesisWindow = std::nullopt;
    std::vector<SpectralStage> stages = {};
    /// Makes the output channels from the processed frame; none: one channel.
    std::shared_ptr<SpectralFanOutProcessor> fanOut = nullptr;
    /// The stages run, nothing is resynthesised: one channel of zeros.
    bool analyzeOnly = false;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// Source mode: never analysis-only; the source's hop and frame size must be
/// the chain's.
struct SourceParameters {
    std::shared_ptr<SpectralBufferGenerator> source;
    int fftSize = 0;
    int hopSize = 0;
    /// N points; none: the sine window.
    std::optional<std::vector<float>> synthesisWindow = std::nullopt;
    std::vector<SpectralStage> stages = {};
    std::shared_ptr<SpectralFanOutProcessor> fanOut = nullptr;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator {
public:
    /// A size, hop, window or side chain outside its limits, a fan-out of no
    /// channel or a source that does not match stops the program. Throws
    /// Error when the transform cannot be planned, or when a `dual` stage
    /// (or, below, the source) meets a hop shorter than the building block.
    explicit Audio(const Parameters& parameters);
    explicit Audio(const SourceParameters& parameters);
    ~Audio() override;

    /// The frame the stages work on: the chain's own, or the source's.
    const std::shared_ptr<SpectralBuffer>& spectralBuffer() const { return _spectralBuffer; }
    int fftSize() const { return _fftSize; }
    int hopSize() const { return _hopSize; }
    bool analyzeOnly() const { return _analyzeOnly; }
    bool hasSpectralSource() const { return _source != nullptr; }
    /// The stages in the order they run.
    const std::vector<SpectralStage>& stages() const { return _stages; }

    int outputChannelCount() const override { return _outputChannelCount; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    struct Common;
    explicit Audio(Common common);

    /// Window, transform and load of the newest N input samples (input mode),
    /// then the stages and the fan-out.
    void analyse(const SynthGraph& graph);
    /// Channel c's frame back to time, windowed, added into its overlap, and
    /// the next H samples out into its ring.
    void resynthesise(int channel);

    struct ChannelState;

    std::shared_ptr<SpectralBuffer> _spectralBuffer;
    int _fftSize;
    int _hopSize;
    int _halfSize;
    int _outputChannelCount;
    bool _analyzeOnly;
    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    std::shared_ptr<SpectralBufferGenerator> _source;
    std::vector<SpectralStage> _stages;
    std::shared_ptr<SpectralFanOutProcessor> _fanOut;
    MulAddSpec _mulAdd;
    std::unique_ptr<platform::RealFft> _fft;

    // Analysis (input mode): the last N input samples, the next write at
    // _ringWritePos, oldest first from there.
    std::vector<float> _analysisWindow;
    std::vector<float> _inputRing;
    int _ringWritePos = 0;
    std::vector<float> _windowed;
    std::vector<float> _analysisReal;
    std::vector<float> _analysisImag;

    // Both hops fire on the same sample: one counter serves them.
    int _hopCounter = 0;
    /// Output samples of the resynthesised chunks so far, up to N: the first
    /// N stand for input before the chain began and are written as zeros,
    /// without the transforms' rounding.
    int _samplesBeforeInput;

    // Resynthesis: the scaled window and, per output channel, its frame,
    // transform buffers, overlap and output ring.
    std::vector<float> _synthesisWindow;
    std::vector<ChannelState> _channels;
};

}  // namespace SpectralChain
}  // namespace brellin
