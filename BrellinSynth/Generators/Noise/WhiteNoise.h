#pragma once
// Uniform white noise in (-1, 1]: one value per sample, or one per pull
// ramped to from the last. The board's test loop excites its plucked string
// with the audio form.
//
//   auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35A});
//
// A given seed replays the same sequence; without one, the seed tick source is read.
#include "BrellinSynth/Generators/Noise/NoiseBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <cstdint>
#include <optional>

namespace brellin::WhiteNoise {

struct Parameters {
    std::optional<std::uint64_t> seed;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public NoiseBase {
protected:
    Base(NoiseForm form, const Parameters& parameters);

    double nextValue() noexcept { return nextBipolar(); }
};

/// A fresh value every sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters = {});

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    /// Below this many samples the jump costs more than the second chain saves.
    static constexpr int splitFrom = 64;
};

/// One value per pull, whatever its length, ramped to over the pull from the
/// previous pull's value (0 before the first). A pull of 0 samples still
/// draws, and the next pull ramps from that draw.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters = {});

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The last value drawn, before mul/add: where the next ramp starts.
    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::WhiteNoise
