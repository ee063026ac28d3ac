#pragma once
// A control value wandering smoothly around a centre within +-amount, at a
// speed in hertz: each compute pulls the value towards the centre by
// h = exp(-2 pi speed count / sampleRate) and kicks it by a random amount
// of size amount h (1 - h), then clamps it into the band. The value stands
// still at speed 0 and sits on the centre at very high speeds.
//
//   auto drift = std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 440.0, .speed = 2.0, .amount = 3.0});
//
// There is one random kick per compute, that is per render segment, so how
// many kicks a second receives follows the engine's segmentation, while the
// smoothing follows the elapsed time. A negative amount gives centre + amount.
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <optional>

namespace brellin::Jitter {

/// Not a noise of the seed table: its own salt and zero-seed state.
inline constexpr NoiseSeedConstants seedConstants{0x4a69747465724a69ULL, 0x94c4ca9baf8c595eULL};

struct Parameters {
    ValidGeneratorInput center = 0.0;
    /// Hertz.
    ValidGeneratorInput speed = 1.0;
    ValidGeneratorInput amount = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
public:
    std::uint64_t rngState() const noexcept { return _random.state(); }
    /// The current value, before mul/add.
    double smoothed() const noexcept { return _smoothed; }

protected:
    /// Without a seed, the seed tick source is read (`seedTicks`), once.
    explicit Base(const Parameters& parameters);

    /// The next value for a compute of `count` samples.
    double nextValue(const SynthGraph& graph, int count) noexcept;

    ValidGeneratorInput _center;
    ValidGeneratorInput _speed;
    ValidGeneratorInput _amount;
    BrellinRandom _random;
    double _smoothed = 0.0;
    MulAddSpec _mulAdd;
};

/// One value per compute, ramped to from the last (0 before the first).
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters = {});

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::Jitter
