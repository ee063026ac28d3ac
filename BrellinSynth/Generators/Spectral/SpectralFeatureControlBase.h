#pragma once
// The base of the control generators that measure one feature of a spectrum
// once per block: each reads a SpectralBuffer, normally the frame of an
// analysis chain it pulls itself so the spectrum is current, and ramps from
// the last block's value to the new one across the block, then mul and add.
//
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
//       .input = guitar, .fftSize = 2048, .hopSize = 512, .analyzeOnly = true});
//   auto brightness = std::make_shared<SpectralCentroid::Control>(SpectralCentroid::Parameters{
//       .analysis = chain, .sampleRate = 48000.0});
//
// The features see every bin 0...H: |DC| and |Nyquist| at the ends, the
// stored magnitudes between, summed in double precision in bin order. A
// feature whose denominator is 0 (silence) reads 0.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cmath>
#include <memory>

namespace brellin {

namespace SpectralChain {
class Audio;
}

class SpectralFeatureControlBase : public BlockRateControlGenerator {
public:
    struct Parameters {
        /// The chain pulled each block, whose frame is read; or, without one,
        /// `frame`, filled by whatever runs before this generator. Exactly one
        /// of the two (else the program stops).
        std::shared_ptr<SpectralChain::Audio> analysis = nullptr;
        std::shared_ptr<SpectralBuffer> frame = nullptr;
        /// What the frequencies in Hz are measured by: at least 1.
        double sampleRate = 48000.0;
        /// The rolloff's energy fraction, clamped to 0...1 when read; the other features ignore it.
        ValidGeneratorInput rolloff = 0.85;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    const SpectralBuffer& spectral() const { return *_spectral; }

    /// Pulls the chain, measures, ramps. A block of 0 samples pulls the chain
    /// only: the ramp and the last output stay as they were.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

protected:
    explicit SpectralFeatureControlBase(const Parameters& parameters);

    /// The feature of the current frame.
    virtual double feature(const SynthGraph& graph) {
        (void)graph;
        return 0.0;
    }

    /// f(k, |X_k|) for every bin k = 0...H in order, the magnitude as a double.
    template <typename F>
    void forEachBin(F&& f) const {
        const SpectralBuffer& s = *_spectral;
        const int h = s.halfSize();
        const float* magnitudes = s.magnitudes();
        f(0, static_cast<double>(std::fabs(s.dcValue())));
        for (int k = 1; k < h; ++k) f(k, static_cast<double>(magnitudes[k]));
        f(h, static_cast<double>(std::fabs(s.nyquistValue())));
    }
    /// The first bin k = 0...H for which f(k, |X_k|) is true, walking in
    /// order and stopping there; H when none is.
    template <typename F>
    int firstBinWhere(F&& f) const {
        const SpectralBuffer& s = *_spectral;
        const int h = s.halfSize();
        const float* magnitudes = s.magnitudes();
        if (f(0, static_cast<double>(std::fabs(s.dcValue())))) return 0;
        for (int k = 1; k < h; ++k)
            if (f(k, static_cast<double>(magnitudes[k]))) return k;
        (void)f(h, static_cast<double>(std::fabs(s.nyquistValue())));
        return h;
    }
    /// Σ |X_k| and Σ k |X_k|.
    void sums(double& s, double& c) const;
    /// sampleRate / N: the width of a bin in Hz.
    double binWidth() const { return _sampleRate / static_cast<double>(_spectral->fftSize()); }

    double _sampleRate;

private:
    std::shared_ptr<SpectralChain::Audio> _analysis;
    std::shared_ptr<SpectralBuffer> _spectral;
    MulAddSpec _mulAdd;
    double _rampTarget = 0.0;
};

}  // namespace brellin
