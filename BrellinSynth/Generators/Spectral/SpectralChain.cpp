/*
 * Runs a short-time Fourier transform over a stream of blocks, lets a list of stages edit each
 * frame and turns the result back into sound by overlap-add. Samples gather in an input ring, or a
 * source supplies finished frames; every hop then triggers one analysis and, unless the chain only
 * analyses, one resynthesis per output channel. Each channel's output ring is read one hop behind
 * its writing, so block and hop lengths need not match. Side chains and the source must be pulled
 * before the hop loop, which reads their frames.
 */
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/RealFft.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace brellin {

SpectralStage SpectralStage::mono(std::shared_ptr<SpectralProcessor> processor) {
    platform::precondition(processor != nullptr, "SpectralStage: a stage needs a processor");
    return SpectralStage{Mono{std::move(processor)}};
}

SpectralStage SpectralStage::dual(std::shared_ptr<SpectralProcessor2> processor,
                                  std::shared_ptr<SpectralChain::Audio> sideChain) {
    platform::precondition(processor != nullptr, "SpectralStage: a stage needs a processor");
    platform::precondition(sideChain != nullptr, "SpectralStage: a dual stage needs a side chain");
    return SpectralStage{Dual{std::move(processor), std::move(sideChain)}};
}

namespace SpectralChain {

Error Error::fftSetupFailed(int fftSize) {
    (void)fftSize;
    return Error(Kind::fftSetupFailed, "SpectralChain.Audio: failed to create FFT setup");
}

Error Error::hopShorterThanBlock(int hopSize, int blockSize) {
    return Error(Kind::hopShorterThanBlock, "SpectralChain.Audio: the hop of " + std::to_string(hopSize) +
                                                " samples is shorter than the engine's block of " +
                                                std::to_string(blockSize));
}

namespace {

std::size_t size(int n) { return static_cast<std::size_t>(n); }

bool hasDualStage(const std::vector<SpectralStage>& stages) {
    return std::any_of(stages.begin(), stages.end(),
                       [](const SpectralStage& s) { return std::holds_alternative<SpectralStage::Dual>(s.kind); });
}

std::vector<float> checkedWindow(const std::optional<std::vector<float>>& window, int fftSize,
                                 const std::vector<float>& fallback) {
    if (!window) return fallback;
    platform::precondition(window->size() == size(fftSize), "SpectralChain: a window must have exactly N points");
    return *window;
}

std::shared_ptr<SpectralBufferGenerator> checkedSource(const std::shared_ptr<SpectralBufferGenerator>& source) {
    platform::precondition(source != nullptr, "SpectralChain: source mode needs a source");
    return source;
}

}  // namespace

/// What both forms hand the one constructor that builds a chain.
struct Audio::Common {
    ValidGeneratorInput input;
    // Null selects live input; otherwise the chain works on this source's frames and has no
    // analysis buffers of its own.
    std::shared_ptr<SpectralBufferGenerator> source;
    int fftSize;
    int hopSize;
    std::optional<std::vector<float>> analysisWindow;
    std::optional<std::vector<float>> synthesisWindow;
    std::vector<SpectralStage> stages;
    std::shared_ptr<SpectralFanOutProcessor> fanOut;
    bool analyzeOnly;
    MulAddSpec mulAdd;
};

// One output channel's state. Without a fan-out, `frame` is the chain's own frame; with one, each
// channel has a separate frame for the fan-out to fill. `overlap` carries the unfinished tails of
// earlier frames from hop to hop.
struct Audio::ChannelState {
    std::shared_ptr<SpectralBuffer> frame;
    std::vector<float> real, imag, time, overlap;
    /// 2N resynthesised samples: written H at a time, read sample by sample
    /// 2N - H behind.
    std::vector<float> ring;
    int writePos = 0;
    int readPos = 0;
};

Audio::Audio(const Parameters& p)
    : Audio(Common{.input = p.input,
                   .source = nullptr,
                   .fftSize = p.fftSize,
                   .hopSize = p.hopSize,
                   .analysisWindow = p.analysisWindow,
                   .synthesisWindow = p.synthesisWindow,
                   .stages = p.stages,
                   .fanOut = p.fanOut,
                   .analyzeOnly = p.analyzeOnly,
                   .mulAdd = MulAddSpec(p.mul, p.add)}) {}

Audio::Audio(const SourceParameters& p)
    : Audio(Common{.input = 0.0,
                   .source = checkedSource(p.source),
                   .fftSize = p.fftSize,
                   .hopSize = p.hopSize,
                   .analysisWindow = std::nullopt,
                   .synthesisWindow = p.synthesisWindow,
                   .stages = p.stages,
                   .fanOut = p.fanOut,
                   .analyzeOnly = false,
                   .mulAdd = MulAddSpec(p.mul, p.add)}) {}

Audio::Audio(Common c)
    : AudioGenerator(c.analyzeOnly || !c.fanOut ? 1 : std::max(1, c.fanOut->outputChannelCount())),
      _fftSize(c.fftSize),
      _hopSize(c.hopSize),
      _halfSize(c.fftSize / 2),
      _outputChannelCount(_result.channelCount()),
      _analyzeOnly(c.analyzeOnly),
      _input(c.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _source(std::move(c.source)),
      _stages(std::move(c.stages)),
      _fanOut(std::move(c.fanOut)),
      _mulAdd(std::move(c.mulAdd)),
      _samplesBeforeInput(c.fftSize) {
    const int n = _fftSize;
    const int h = _hopSize;
    // Ring positions wrap by masking with N - 1 and 2N - 1, which works only for powers of two.
    // The upper limit also keeps 2N well inside an int.
    platform::precondition(n >= 4 && n <= (1 << 24) && (n & (n - 1)) == 0,
                           "SpectralChain: the FFT size must be a power of two of at least 4");
    platform::precondition(h >= 1 && h <= n, "SpectralChain: the hop must be 1...N");
    for (const SpectralStage& stage : _stages) {
        if (const auto* dual = std::get_if<SpectralStage::Dual>(&stage.kind))
            platform::precondition(dual->sideChain->fftSize() == n && dual->sideChain->hopSize() == h,
                                   "SpectralChain: a side chain must have the chain's FFT size and hop");
    }
    if (_fanOut && !_analyzeOnly)
        platform::precondition(_fanOut->outputChannelCount() >= 1, "SpectralChain: a fan-out must make a channel");
    if (_source) {
        platform::precondition(_source->hopSize() == h && _source->spectralBuffer()->fftSize() == n,
                               "SpectralChain: the source must have the chain's hop and FFT size");
    }
    // A block of several hops would overwrite the source's frame, or the side
    // chain's, before this chain saw it.
    if ((_source || hasDualStage(_stages)) && h < buildingBlockSize())
        throw Error::hopShorterThanBlock(h, buildingBlockSize());

    std::optional<platform::RealFft> fft = platform::RealFft::plan(n);
    if (!fft) throw Error::fftSetupFailed(n);
    _fft = std::make_unique<platform::RealFft>(std::move(*fft));

    const std::vector<float> sine = BrellinBuffer::sineWindow(n);
    if (_source) {
        _spectralBuffer = _source->spectralBuffer();
    } else {
        _spectralBuffer = std::make_shared<SpectralBuffer>(n);
        _analysisWindow = checkedWindow(c.analysisWindow, n, sine);
        _inputRing.assign(size(n), 0.0f);
        _windowed.assign(size(n), 0.0f);
        _analysisReal.assign(size(_halfSize), 0.0f);
        _analysisImag.assign(size(_halfSize), 0.0f);
    }
    // An analysis-only chain stops here with no channels and no synthesis window, so the render
    // code must test the flag before using either.
    if (_analyzeOnly) return;

    // The synthesis window defaults to the analysis window, or in source mode
    // (which has none) to the sine window.
    std::vector<float> window = checkedWindow(c.synthesisWindow, n, _source ? sine : _analysisWindow);
    float sumOfSquares = 0.0f;
    for (const float w : window) sumOfSquares += w * w;
    // The sum of squares over the hop is the average gain of overlapping windows applied twice.
    // With N = 1024, a hop of 256 and squares summing to 512, that gain is 2 and the scale is
    // 1/4096. Folding it into the window saves a separate pass per frame.
    const float scale = 1.0f / (static_cast<float>(2 * n) * (sumOfSquares / static_cast<float>(h)));
    platform::vec::multiplyScalar(window.data(), scale, window.data(), n);
    _synthesisWindow = std::move(window);

    _channels.resize(size(_outputChannelCount));
    for (ChannelState& channel : _channels) {
        channel.frame = _fanOut ? std::make_shared<SpectralBuffer>(n) : _spectralBuffer;
        channel.real.assign(size(_halfSize), 0.0f);
        channel.imag.assign(size(_halfSize), 0.0f);
        channel.time.assign(size(n), 0.0f);
        channel.overlap.assign(size(n), 0.0f);
        channel.ring.assign(size(2 * n), 0.0f);
        // Reading starts one hop before the ring's end while writing starts at 0, so the first H
        // samples out are zeros and each chunk is heard in the hop after it was made. As H is at
        // most N, 2N samples have room for the chunk being read and the one being written.
        channel.readPos = 2 * n - h;
    }
}

// The transform plans die here, under the planner's lock: on the engine's
// free worker for a built graph, never on the render thread.
Audio::~Audio() = default;

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Side chains run for the whole block first, so a dual stage meets their newest frame. The hop
    // is no shorter than the block, so that block can complete at most one hop.
    for (const SpectralStage& stage : _stages) {
        if (const auto* dual = std::get_if<SpectralStage::Dual>(&stage.kind))
            (void)dual->sideChain->calculatedSamples(graph, count);
    }
    // A source writes its frames as it runs; its samples are not heard.
    if (_source) (void)_source->calculatedSamples(graph, count);

    InputSamples in;
    const double* x = nullptr;
    if (!_source) {
        in = _input.read(graph, count, _inputIsGenerator);
        // Null when the input is not a pulled signal; the ring is then filled with its scalar, or
        // with zeros.
        x = in.pulledChannel(0);
    }
    const float scalar = static_cast<float>(in.scalar);

    const int n = _fftSize;
    const int ringMask = 2 * n - 1;
    for (int i = 0; i < count;) {
        // Up to the next hop, or the end of the block.
        const int run = std::min(count - i, _hopSize - _hopCounter);
        if (!_source) {
            for (int done = 0; done < run;) {
                const int piece = std::min(run - done, n - _ringWritePos);
                float* ring = _inputRing.data() + _ringWritePos;
                if (x != nullptr)
                    platform::vec::convertToFloat(x + i + done, ring, piece);
                else
                    platform::vec::fill(in.isScalar ? scalar : 0.0f, ring, piece);
                _ringWritePos = (_ringWritePos + piece) & (n - 1);
                done += piece;
            }
        }
        // The order within a run matters: its input goes in first, so the frame analysed at the
        // hop includes it, and its output is read last. That output still comes from the previous
        // chunk.
        _hopCounter += run;
        if (_hopCounter == _hopSize) {
            _hopCounter = 0;
            analyse(graph);
            if (!_analyzeOnly) {
                // The countdown is lowered only after all channels are done, since each of them
                // works out its silent part from the same value.
                for (int c = 0; c < _outputChannelCount; ++c) resynthesise(c);
                _samplesBeforeInput = std::max(0, _samplesBeforeInput - _hopSize);
            }
        }
        if (!_analyzeOnly) {
            for (int c = 0; c < _outputChannelCount; ++c) {
                ChannelState& channel = _channels[size(c)];
                double* out = _result.channel(c) + i;
                for (int done = 0; done < run;) {
                    // A run may meet the ring's end, because the hop need not divide 2N; it is
                    // then read in two pieces.
                    const int piece = std::min(run - done, 2 * n - channel.readPos);
                    platform::vec::convertToDouble(channel.ring.data() + channel.readPos, out + done, piece);
                    channel.readPos = (channel.readPos + piece) & ringMask;
                    done += piece;
                }
            }
        }
        i += run;
    }
    // An analysis-only chain's channel is never written: zeros, with no stage.
    if (_analyzeOnly) return finish(graph, count);
    return finish(graph, count, _mulAdd);
}

// Makes one frame and passes it through the stages in their listed order, each changing it in
// place. In source mode this is the source's own buffer, already filled when the source was
// pulled, so the stages write into that.
void Audio::analyse(const SynthGraph& graph) {
    SpectralBuffer& frame = *_spectralBuffer;
    if (!_source) {
        // The oldest sample first: from the write position to the ring's end,
        // then from its start.
        const int n = _fftSize;
        // With N = 1024 and a write position of 300, elements 300 to 1023 are the oldest 724
        // samples and 0 to 299 the newest 300. The window is split at the same point, so its start
        // meets the oldest sample.
        const int older = n - _ringWritePos;
        const float* window = _analysisWindow.data();
        platform::vec::multiply(_inputRing.data() + _ringWritePos, window, _windowed.data(), older);
        platform::vec::multiply(_inputRing.data(), window + older, _windowed.data() + older, _ringWritePos);
        _fft->forward(_windowed.data(), _analysisReal.data(), _analysisImag.data());
        frame.loadPacked(_analysisReal, _analysisImag);
    }
    for (const SpectralStage& stage : _stages) {
        if (const auto* mono = std::get_if<SpectralStage::Mono>(&stage.kind))
            mono->processor->process(frame, graph);
        else if (const auto* dual = std::get_if<SpectralStage::Dual>(&stage.kind))
            dual->processor->process(frame, *dual->sideChain->spectralBuffer(), graph);
    }
    // Runs after the last stage, so every channel is derived from the fully processed frame.
    if (_fanOut && !_analyzeOnly)
        for (int c = 0; c < _outputChannelCount; ++c) _fanOut->process(frame, *_channels[size(c)].frame, c);
}

// Adds the channel's frame to its overlap and releases the first H samples, which no later frame
// will touch. Everything beyond them still awaits further frames.
void Audio::resynthesise(int c) {
    ChannelState& channel = _channels[size(c)];
    const int n = _fftSize;
    const int h = _hopSize;
    channel.frame->storePacked(channel.real, channel.imag);
    _fft->inverse(channel.real.data(), channel.imag.data(), channel.time.data());
    float* __restrict overlap = channel.overlap.data();
    const float* __restrict time = channel.time.data();
    const float* __restrict window = _synthesisWindow.data();
    for (int i = 0; i < n; ++i) overlap[i] += time[i] * window[i];
    // The chunk is heard over the next H samples; those among the output's
    // first N stand for time before the input: zeros exactly, without the
    // transforms' rounding.
    const int silent = std::clamp(_samplesBeforeInput - h, 0, h);
    std::fill_n(overlap, silent, 0.0f);
    for (int done = 0; done < h;) {
        const int piece = std::min(h - done, 2 * n - channel.writePos);
        std::copy_n(overlap + done, piece, channel.ring.data() + channel.writePos);
        channel.writePos = (channel.writePos + piece) & (2 * n - 1);
        done += piece;
    }
    // The shift has to follow the copy into the ring, as it overwrites the finished chunk. Source
    // and destination may overlap, which a forward copy towards the front allows.
    std::copy(overlap + h, overlap + n, overlap);
    // The freed tail must be zero before the next frame is added. With H = N nothing is shifted
    // and the whole buffer is cleared.
    std::fill(overlap + (n - h), overlap + n, 0.0f);
}

}  // namespace SpectralChain
}  // namespace brellin
