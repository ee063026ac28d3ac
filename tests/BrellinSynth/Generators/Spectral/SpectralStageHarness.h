#pragma once
// What the stage tests share: frames built from given bins, a stage applied
// to one on a real engine's graph, chains of given stages over a test
// signal, and the band measures their spectra are checked by.
//
//   auto frame = frameOf(16, {.magnitudes = {0, 1, 2, ...}, .dc = -1.0f});
//   StageHarness s;
//   s.apply(*blur, *frame);                         // on the harness's graph
//   const auto out = s.renderChain(runningNoise(), {SpectralStage::mono(blur)}, 100);
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

struct FrameBins {
    /// Bins 0...N/2 (elements 0 and N/2 unused): missing ones are 0.
    std::vector<float> magnitudes = {};
    std::vector<float> phases = {};
    float dc = 0.0f;
    float nyquist = 0.0f;
};

/// A frame of `fftSize` holding `bins`.
inline std::shared_ptr<brellin::SpectralBuffer> frameOf(int fftSize, const FrameBins& bins) {
    auto frame = std::make_shared<brellin::SpectralBuffer>(fftSize);
    frame->setDcValue(bins.dc);
    frame->setNyquistValue(bins.nyquist);
    for (int k = 1; k < fftSize / 2; ++k) {
        const auto i = static_cast<std::size_t>(k);
        frame->magnitudes()[k] = i < bins.magnitudes.size() ? bins.magnitudes[i] : 0.0f;
        frame->phases()[k] = i < bins.phases.size() ? bins.phases[i] : 0.0f;
    }
    return frame;
}

/// Magnitudes of bins 0...N/2, DC and Nyquist as their signed values.
inline std::vector<float> signedBins(const brellin::SpectralBuffer& frame) {
    std::vector<float> out(static_cast<std::size_t>(frame.halfSize() + 1));
    out[0] = frame.dcValue();
    out.back() = frame.nyquistValue();
    for (int k = 1; k < frame.halfSize(); ++k) out[static_cast<std::size_t>(k)] = frame.magnitudes()[k];
    return out;
}

inline std::vector<float> phasesOf(const brellin::SpectralBuffer& frame) {
    return std::vector<float>(frame.phases(), frame.phases() + frame.halfSize());
}

class StageHarness {
public:
    GeneratorHarness& harness() { return _h; }
    brellin::GraphEngine& engine() { return _h.engine(); }

    /// One frame through `stage`, on a graph of the harness's next segment.
    void apply(brellin::SpectralProcessor& stage, brellin::SpectralBuffer& frame) {
        stage.process(frame, _h.beginSegment({.busOffset = 0, .length = 512}));
    }

    /// A 2048/512 chain (or as given) of `stages` on `input`.
    static std::shared_ptr<brellin::SpectralChain::Audio> chain(
        const brellin::ValidGeneratorInput& input, std::vector<brellin::SpectralStage> stages, int fftSize = 2048,
        int hopSize = 512, std::shared_ptr<brellin::SpectralFanOutProcessor> fanOut = nullptr) {
        return std::make_shared<brellin::SpectralChain::Audio>(brellin::SpectralChain::Parameters{
            .input = input, .fftSize = fftSize, .hopSize = hopSize, .stages = std::move(stages), .fanOut = std::move(fanOut)});
    }

    /// Every channel of `blocks` blocks of 512 of `chain`.
    Channels render(const std::shared_ptr<brellin::SpectralChain::Audio>& chain, int blocks) {
        return renderBlocks(_h, chain, blocks);
    }

private:
    GeneratorHarness _h;
};

/// Mean power per hertz of `signal` from `start` (2^16 points, Hann) between
/// `lowHz` and `highHz`.
inline double bandPowerDensity(const std::vector<double>& signal, std::size_t start, double lowHz, double highHz,
                               int points = 1 << 16) {
    const std::vector<double> power = hannPowerSpectrum(signal, start, points);
    const double binHz = 48000.0 / points;
    double sum = 0.0;
    int bins = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double hz = double(k) * binHz;
        if (hz < lowHz || hz > highHz) continue;
        sum += power[k];
        ++bins;
    }
    return bins == 0 ? 0.0 : sum / bins;
}

inline double decibels(double powerRatio) { return 10.0 * std::log10(powerRatio); }

inline double peakOf(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace fuzzmoor::test
