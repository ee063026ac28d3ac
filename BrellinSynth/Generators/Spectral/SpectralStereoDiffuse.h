#pragma once
// A chain's fan-out into two channels whose phases are diffused
// independently, as SpectralDiffuse diffuses one, so a mono chain comes out
// as a decorrelated stereo pair of the same magnitudes. Each channel has its
// own generator; the input frame is never changed. At amount 0 both outputs
// are the input and neither generator moves.
//
// It holds no FFT size: any frame whose destination has its size is taken;
// an invalidated input leaves the destination as it was.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace brellin {

class SpectralStereoDiffuse final : public SpectralFanOutProcessor {
public:
    explicit SpectralStereoDiffuse(double amount, std::optional<std::uint64_t> seed = std::nullopt);

    /// The two generators' first states for `seed`: 0 and the mixing constant
    /// itself have fixed states of their own; channel 1 differs from channel 0
    /// by a second constant, and is never 0.
    static std::uint64_t initialState(std::uint64_t seed, int channel) noexcept;

    /// Any thread; clamped to 0...1 (NaN as 0).
    void setAmount(double amount) noexcept;
    double amount() const noexcept { return _amount.load(std::memory_order_relaxed); }

    int outputChannelCount() const override { return 2; }
    void process(const SpectralBuffer& frame, SpectralBuffer& destination, int channel) override;

private:
    std::atomic<float> _amount{0.0f};
    std::uint64_t _rngState0;
    std::uint64_t _rngState1;
};

}  // namespace brellin
