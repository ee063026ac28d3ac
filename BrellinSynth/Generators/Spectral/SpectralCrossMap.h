#pragma once
// A dual chain stage that filters the chain's frame by the shape of its side
// chain's spectrum: every bin is scaled by the side chain's magnitude there,
// normalised, and the template can be held, so a captured spectrum goes on
// filtering while the side chain moves on.
//
//   auto map = std::make_shared<SpectralCrossMap>(SpectralCrossMap::Parameters{
//       .fftSize = 4096, .normalization = CrossMapNormalization::maxMagnitude, .floor = 0.0, .mode = 1.0});
//   ... a chain with SpectralStage::dual(map, sideChain) ...
//   map->setFreeze(true);         // control side: hold the template of the latest frame
//
// The template t is the side chain's magnitudes, over its strongest bin
// (maxMagnitude; all 0 when that is at most 1e-8) or over the window's
// scale (windowScale). The mode m gives a depth d and a sense: m <= -1 is
// depth 1 inverted, m > 1 depth 1, otherwise |m|, inverted below 0 (NaN as 0).
// A bin whose template lies above the floor gets the gain 1 + d (u - 1), u =
// t or 1 - t inverted; any other bin 1 - d. Phases are not touched.
//
// The real bins, DC and Nyquist, are part of the template and filtered like
// every other (their values scaled, so their signs stay): a held template of
// silence then lets nothing through at all.
//
// Frames of another FFT size, and invalidated frames on either side, pass untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>

namespace brellin {

enum class CrossMapNormalization : std::uint8_t {
    /// Over the side chain's strongest bin.
    maxMagnitude,
    /// Over the analysis window's magnitude scale.
    windowScale,
};

class SpectralCrossMap final : public SpectralProcessor2 {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        CrossMapNormalization normalization = CrossMapNormalization::maxMagnitude;
        /// The side chain's analysis window, for windowScale: rectangular,
        /// hann or hamming (any other stops the program). Not read for maxMagnitude.
        WindowKind window = WindowKind::rectangular();
        double floor = 0.0;
        double mode = 1.0;
    };

    explicit SpectralCrossMap(const Parameters& parameters);

    /// Control side: hold the template (true) or let it follow the side chain.
    void setFreeze(bool freeze) noexcept { _freeze.store(freeze, std::memory_order_relaxed); }
    bool freeze() const noexcept { return _freeze.load(std::memory_order_relaxed); }
    /// Stored as float, unclamped.
    void setFloor(double floor) noexcept { _floor.store(static_cast<float>(floor), std::memory_order_relaxed); }
    double floor() const noexcept { return _floor.load(std::memory_order_relaxed); }
    void setMode(double mode) noexcept { _mode.store(static_cast<float>(mode), std::memory_order_relaxed); }
    double mode() const noexcept { return _mode.load(std::memory_order_relaxed); }

    /// The divisor of windowScale: N for rectangular, N 0.6369426751592 / 2
    /// for hann, N 0.54 / 2 for hamming; 1 for maxMagnitude.
    float windowScaler() const { return _windowScaler; }
    /// The template of bin 0...N/2; 0 outside.
    float templateMagnitude(int bin) const;

    void process(SpectralBuffer& frame, const SpectralBuffer& sideChain, const SynthGraph& graph) override;

private:
    void refreshTemplate(const SpectralBuffer& sideChain);

    int _halfSize;
    CrossMapNormalization _normalization;
    float _windowScaler;
    std::atomic<bool> _freeze{false};
    std::atomic<float> _floor;
    std::atomic<float> _mode;
    /// Bins 0...N/2, DC and Nyquist included.
    RTScratchBuffer<float> _template;
};

}  // namespace brellin
