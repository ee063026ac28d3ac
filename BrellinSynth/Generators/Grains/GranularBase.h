#pragma once
// What every grain generator shares: a random state of its own and the one
// uniform draw they all make from it. The state is a 64-bit xorshift word
// (BrellinRandom's step), seeded from the given seed or, without one, from
// the seed tick source, once, when the generator is built; a seed of 0
// becomes 0xdeadbeefcafe1337, so the state is never 0. Each generator owns
// its state, so drawing never locks and no two generators share a sequence.
//
//   class Audio final : public AudioGenerator, public GranularBase {
//       ... GranularBase(parameters.seed) ...
//       const double spread = uniform() * spreadSamples;
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

class GranularBase {
public:
    /// What a zero seed (from either source) becomes.
    static constexpr std::uint64_t zeroSeedReplacement = BrellinRandom::zeroSeedReplacement;

    /// The current xorshift state; never 0.
    std::uint64_t rngState() const noexcept { return _random.state(); }
    /// A state of 0 is replaced as a zero seed is.
    void setRngState(std::uint64_t state) noexcept { _random.reseed(state); }

protected:
    /// Without a seed, the seed tick source is read (`seedTicks`), once.
    explicit GranularBase(std::optional<std::uint64_t> seed);

    /// One xorshift step (x ^= x << 13, x ^= x >> 7 logical, x ^= x << 17);
    /// the new state times 2^-64, in [2^-64, 1].
    double uniform() noexcept { return _random.unit(); }
    /// 2u - 1 from one uniform draw.
    double bipolar() noexcept { return 2.0 * _random.unit() - 1.0; }

    /// A live input's samples for one block: channel 0 of a generator's pull
    /// (the zeros of `held` when it has no channel), or a constant's value,
    /// written into the first `count` entries of `held`. Render side.
    static const double* liveInputBlock(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                        int count, std::vector<double>& held);

private:
    BrellinRandom _random;
};

}  // namespace brellin
