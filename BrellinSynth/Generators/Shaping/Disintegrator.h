#pragma once
// Destroys a signal stochastically: each sample, with the given probability,
// is multiplied by the multiplier (0 drops it), otherwise passed unchanged.
// One random step per output sample, also at probability 0, so a seed
// replays the same decisions over the same number of samples. The random
// state is the noises' xorshift; a seed is used as given (0 becomes
// 0xDEADBEEFCAFE1337), and without one the seed tick source is read once.
#include "BrellinSynth/Generators/Noise/NoiseBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <optional>

namespace brellin::Disintegrator {

struct Parameters {
    ValidGeneratorInput input;
    /// 0 ... 1 (NaN counts as 0).
    ValidGeneratorInput probability;
    ValidGeneratorInput multiplier;
    std::optional<std::uint64_t> seed;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public NoiseBase {
public:
    explicit Audio(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _probability;
    ValidGeneratorInput _multiplier;
    bool _inputIsGenerator;
    bool _probIsGenerator;
    bool _multIsGenerator;
};

}  // namespace brellin::Disintegrator
