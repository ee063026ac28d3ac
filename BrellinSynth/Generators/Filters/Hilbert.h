#pragma once
// Splits one signal into an in-phase part (channel 0) and a quadrature part
// (channel 1) with two parallel chains of four second-order all-pass sections,
// the first chain fed one sample late. Both channels keep the input's level at
// every frequency; channel 1 leads channel 0 by roughly a quarter cycle.
//
// How close to a quarter cycle: the section coefficients are used as they
// stand in the table, unsquared, so the lead wanders from the ideal 90°: at
// 48 kHz it is 90.10° at 20 Hz, 89.89° at 100 Hz, 86.35° at 1 kHz, 77.04° at
// 5 kHz, 84.13° at 10 kHz and 101.36° at 20 kHz, about 76.7° to 103.3° over
// 20 Hz to 20 kHz. A frequency shifter built on it therefore leaves the
// unwanted sideband about 30 dB down at 1 kHz and only about 19 dB down near
// 5 kHz. Squaring the coefficients would hold the lead within about 88.4° to
// 90.7°; nothing stored depends on the present values.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <memory>

namespace brellin::ChannelSelect {
class Audio;
}

namespace brellin::Hilbert {

/// Section coefficients of the chain fed one sample late (A) and of the other (B).
inline constexpr std::array<double, 4> chainACoefficients{0.6923878, 0.9360654, 0.9882296, 0.9987488};
inline constexpr std::array<double, 4> chainBCoefficients{0.4021921, 0.856171, 0.972291, 0.9952884};

struct Parameters {
    /// A generator input must have one channel.
    ValidGeneratorInput input;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// A generator input of more than one channel stops the program.
    explicit Audio(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    /// A new one-channel generator on channel 0 (in phase) or 1 (quadrature).
    std::shared_ptr<ChannelSelect::Audio> real();
    std::shared_ptr<ChannelSelect::Audio> imag();

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    // Per section: the last two inputs, then the last two outputs.
    std::array<double, 16> _stateA{};
    std::array<double, 16> _stateB{};
    double _pathADelayedInput = 0.0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::Hilbert
