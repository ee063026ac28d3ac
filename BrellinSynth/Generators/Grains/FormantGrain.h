#pragma once
// A formant voice built of FOF grains: at every glottal period a grain
// starts that is a sine at the formant frequency under an envelope of a
// sine-squared attack, half a formant period long, and an exponential decay
// whose rate the bandwidth sets. Overlapping grains make a vowel-like
// formant over a pitched pulse train; octaviation flips the sign of every
// other grain, which moves the pitch an octave down.
//
//   auto ah = std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{
//       .glottalFrequency = 110.0, .formantFrequency = 700.0, .bandwidth = 80.0, .amplitude = 0.3});
//
// All five inputs are read once per block, so a grain sounds with the
// formant, bandwidth and amplitude of the block it starts in. The glottal
// frequency is held within 0.1 Hz ... the sample rate, the bandwidth and the
// formant at 1 Hz or above. A grain lasts until its decay gain falls below
// 0.0001; with 64 grains sounding a new one takes the oldest one's place.
// No random state: the same inputs give the same voice.
//
// Values that are not finite never reach the grains: a NaN glottal
// frequency plays as 0.1 Hz, a NaN bandwidth or formant as 1 Hz (an infinite
// formant as the largest finite one), an amplitude that is not finite as 0,
// an octaviation that is not finite as 0.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cstdint>

namespace brellin::FormantGrain {

struct Parameters {
    /// Hz: grains per second, the voice's pitch.
    ValidGeneratorInput glottalFrequency = 100.0;
    /// Hz: the formant's centre, the frequency inside every grain.
    ValidGeneratorInput formantFrequency = 500.0;
    /// Hz: the formant's width; the wider, the faster a grain decays.
    ValidGeneratorInput bandwidth = 80.0;
    /// Rounded half away from zero; above 0 every other grain is negated.
    ValidGeneratorInput octaviation = 0.0;
    ValidGeneratorInput amplitude = 1.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// One grain.
struct FOFGrainState {
    bool isActive = false;
    /// Radians, kept in 0 ... 2 pi.
    double sinePhase = 0.0;
    double sinePhaseInc = 0.0;
    /// The attack's phase, radians, 0 ... pi / 2.
    double windowPhase = 0.0;
    double windowPhaseInc = 0.0;
    bool inRise = true;
    double decayGain = 1.0;
    double decayFactor = 1.0;
    /// With its sign.
    double amplitude = 1.0;
    /// The start count when the grain started: its age.
    std::uint64_t spawnTick = 0;
};

class Audio final : public AudioGenerator {
public:
    static constexpr int capacity = 64;
    static constexpr double lowestGlottalFrequency = 0.1;
    /// The decay gain a grain ends below.
    static constexpr double silentGain = 0.0001;

    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    // ---- State, for tests and meters -----------------------------------------

    int activeCount() const noexcept { return _activeCount; }
    /// The grain at live position `j` (below activeCount()), in render order.
    const FOFGrainState& activeGrain(int j) const {
        return _grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(j)])];
    }
    /// Grains started so far.
    std::uint64_t glottalCount() const noexcept { return _glottalCount; }
    double hopCounter() const noexcept { return _hopCounter; }

private:
    /// What a block's grains start with.
    struct BlockSettings {
        double decayFactor;
        double sinePhaseInc;
        double windowPhaseInc;
        double period;
        double amplitude;
        bool alternate;
    };

    void startGrain(const BlockSettings& block);
    double renderSample();

    ValidGeneratorInput _glottalFrequency;
    ValidGeneratorInput _formantFrequency;
    ValidGeneratorInput _bandwidth;
    ValidGeneratorInput _octaviation;
    ValidGeneratorInput _amplitude;
    MulAddSpec _mulAdd;
    std::array<FOFGrainState, capacity> _grains{};
    std::array<int, capacity> _activeIndices{};
    int _activeCount = 0;
    double _hopCounter = 0.0;
    bool _hasTriggeredFirst = false;
    std::uint64_t _glottalCount = 0;
    std::uint64_t _grainSpawnTick = 0;
};

}  // namespace brellin::FormantGrain
