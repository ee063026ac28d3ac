#pragma once
// Small spectral components of the tests' own, each as small as its point
// allows, and the chains the spectral tests build again and again.
//
//   auto chain = identityChain(runningNoise(), 2048, 512);       // no stage, sine windows
//   auto counter = std::make_shared<CountingProcessor>();        // frames seen
//   auto source = std::make_shared<CopyingSpectralSource>(input, 1024, 512);  // a source of analysed frames
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <algorithm>
#include <memory>

namespace fuzzmoor::test {

/// A chain with no stage and the default windows.
inline std::shared_ptr<brellin::SpectralChain::Audio> identityChain(const brellin::ValidGeneratorInput& input,
                                                                    int fftSize, int hopSize) {
    return std::make_shared<brellin::SpectralChain::Audio>(
        brellin::SpectralChain::Parameters{.input = input, .fftSize = fftSize, .hopSize = hopSize});
}

/// Counts the frames it is given and leaves them alone.
class CountingProcessor final : public brellin::SpectralProcessor {
public:
    void process(brellin::SpectralBuffer&, const brellin::SynthGraph&) override { ++frames; }
    int frames = 0;
};

/// Halves every bin of the frame, DC and Nyquist too.
class HalvingProcessor final : public brellin::SpectralProcessor {
public:
    void process(brellin::SpectralBuffer& frame, const brellin::SynthGraph&) override {
        frame.setDcValue(0.5f * frame.dcValue());
        frame.setNyquistValue(0.5f * frame.nyquistValue());
        float* magnitudes = frame.magnitudes();
        for (int k = 1; k < frame.halfSize(); ++k) magnitudes[k] *= 0.5f;
    }
};

/// A dual stage that counts its frames and notes the side chain's frame.
class SideChainProbe final : public brellin::SpectralProcessor2 {
public:
    void process(brellin::SpectralBuffer&, const brellin::SpectralBuffer& sideChain,
                 const brellin::SynthGraph&) override {
        ++frames;
        sideChainSeen = &sideChain;
    }
    int frames = 0;
    const brellin::SpectralBuffer* sideChainSeen = nullptr;
};

/// `channels` output spectra: the processed frame, except channel `silenced`, all zeros.
class SilencingFanOut final : public brellin::SpectralFanOutProcessor {
public:
    SilencingFanOut(int channels, int silenced) : _channels(channels), _silenced(silenced) {}
    int outputChannelCount() const override { return _channels; }
    void process(const brellin::SpectralBuffer& frame, brellin::SpectralBuffer& destination, int channel) override {
        const bool silent = channel == _silenced;
        destination.setDcValue(silent ? 0.0f : frame.dcValue());
        destination.setNyquistValue(silent ? 0.0f : frame.nyquistValue());
        const int h = frame.halfSize();
        std::copy_n(frame.magnitudes(), h, destination.magnitudes());
        std::copy_n(frame.phases(), h, destination.phases());
        if (silent) std::fill_n(destination.magnitudes(), h, 0.0f);
    }

private:
    int _channels;
    int _silenced;
};

/// A spectral source whose frames are the analysis of a signal: it runs an
/// analysis-only chain of the same size and hop on `input` and copies that
/// chain's frame into its own at each of its hops. A chain over it is an
/// identity chain in two pieces. Outputs silence, as sources do.
class CopyingSpectralSource final : public brellin::SpectralBufferGenerator {
public:
    CopyingSpectralSource(const brellin::ValidGeneratorInput& input, int fftSize, int hopSize)
        : SpectralBufferGenerator(1),
          _analysis(std::make_shared<brellin::SpectralChain::Audio>(brellin::SpectralChain::Parameters{
              .input = input, .fftSize = fftSize, .hopSize = hopSize, .analyzeOnly = true})),
          _frame(std::make_shared<brellin::SpectralBuffer>(fftSize)),
          _hopSize(hopSize) {}

    const std::shared_ptr<brellin::SpectralBuffer>& spectralBuffer() const override { return _frame; }
    int hopSize() const override { return _hopSize; }
    const std::shared_ptr<brellin::SpectralChain::Audio>& analysis() const { return _analysis; }

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override {
        checkCount(count);
        (void)_analysis->calculatedSamples(graph, count);
        // A block never spans two hops (the chain over a source asks for that).
        _counter += count;
        if (_counter >= _hopSize) {
            _counter -= _hopSize;
            const brellin::SpectralBuffer& analysed = *_analysis->spectralBuffer();
            _frame->setDcValue(analysed.dcValue());
            _frame->setNyquistValue(analysed.nyquistValue());
            std::copy_n(analysed.magnitudes(), analysed.halfSize(), _frame->magnitudes());
            std::copy_n(analysed.phases(), analysed.halfSize(), _frame->phases());
        }
        return finish(graph, count);
    }

private:
    std::shared_ptr<brellin::SpectralChain::Audio> _analysis;
    std::shared_ptr<brellin::SpectralBuffer> _frame;
    int _hopSize;
    int _counter = 0;
};

}  // namespace fuzzmoor::test
