#pragma once
// The shell every distribution noise shares: its inputs, read once per pull
// with floatValue and held for the pull, and a value drawn from them per
// sample (audio form) or per pull (control form). Each family keeps its own
// type, seed row and parameters, and supplies only the draw:
//
//   namespace brellin::UniformNoise {
//   class Base : public DistributionNoise<Base, 2> {
//       friend DistributionNoise;
//       double draw(const Inputs& in) noexcept { return _random.uniform(in[0], in[1]); }
//   };
//   }
//
// A family may hide fillAudio to hoist work out of the per-sample loop.
#include "BrellinSynth/Generators/Noise/NoiseRates.h"
#include "BrellinSynth/Graph/ResolvedInputs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace brellin {

template <class Family, std::size_t N>
class DistributionNoise : public NoiseBase {
public:
    /// The inputs' values for one pull, in the order of the family's parameters.
    using Inputs = std::array<double, N>;

protected:
    DistributionNoise(NoiseClass noiseClass, NoiseForm form, std::optional<std::uint64_t> seed,
                      const ValidGeneratorInput& mul, const ValidGeneratorInput& add,
                      const std::array<ValidGeneratorInput, N>& inputs)
        : NoiseBase(noiseSeedConstants(noiseClass, form), seed, mul, add), _inputs(resolvedInputs(inputs)) {}

    Inputs readInputs(const SynthGraph& graph) const noexcept {
        Inputs values;
        for (std::size_t k = 0; k < N; ++k) values[k] = _inputs[k].floatValue(graph);
        return values;
    }

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
        const Inputs in = readInputs(graph);
        Family& family = static_cast<Family&>(*this);
        for (int i = 0; i < count; ++i) out[i] = family.draw(in);
    }

    double nextControlValue(const SynthGraph& graph, int) noexcept {
        return static_cast<Family&>(*this).draw(readInputs(graph));
    }

private:
    std::array<ValidGeneratorInput, N> _inputs;
};

}  // namespace brellin
