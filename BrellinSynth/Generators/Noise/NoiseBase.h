#pragma once
// What every noise shares: its own xorshift state, seeded by the family's rule
// with the class's constants, the three draws made from it, and the mul/add
// stage. The step and the unit draw are `BrellinRandom`'s; a noise owns one by
// value, so no two noises ever share a sequence and drawing never locks.
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <optional>

namespace brellin {

class NoiseBase {
public:
    /// The current xorshift state; never 0.
    std::uint64_t rngState() const noexcept { return _random.state(); }
    const MulAddSpec& mulAdd() const noexcept { return _mulAdd; }

protected:
    /// Without a seed, the seed tick source is read (`seedTicks`), once.
    NoiseBase(NoiseSeedConstants constants, std::optional<std::uint64_t> seed, ValidGeneratorInput mul,
              ValidGeneratorInput add);

    /// One step; the new state.
    std::uint64_t nextState() noexcept {
        _random.unit();
        return _random.state();
    }
    /// One step as a value in (0, 1].
    double nextUnit() noexcept { return _random.unit(); }
    /// One step as a value in (-1, 1].
    double nextBipolar() noexcept { return _random.unit() * 2.0 - 1.0; }
    /// The value nextBipolar gives on reaching state `x`.
    static double bipolarOf(std::uint64_t x) noexcept { return BrellinRandom::unitOf(x) * 2.0 - 1.0; }

    BrellinRandom _random;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
