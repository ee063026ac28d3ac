#pragma once
// A new random value between lo and hi on each rising trigger, held until
// the next: at most one new value per compute, however many edges it holds.
// 0 until the first trigger; each new value is ramped to over its compute.
//
//   auto pick = std::make_shared<TriggeredRandom::Control>(TriggeredRandom::Parameters{.trigger = beat, .lo = 200.0,
//   .hi = 800.0});
//
// A rising edge is a sample above 0 after one at or below 0; a NaN is never
// an edge and blocks the next. Lo above hi gives values between hi and lo.
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <optional>

namespace brellin::TriggeredRandom {

/// Not a noise of the seed table: its own salt and zero-seed state.
inline constexpr NoiseSeedConstants seedConstants{0x737372696752616eULL, 0xaddecc86adac7259ULL};

struct Parameters {
    /// Always pulled, for the whole compute.
    ValidGeneratorInput trigger = 0.0;
    ValidGeneratorInput lo = 0.0;
    ValidGeneratorInput hi = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
public:
    std::uint64_t rngState() const noexcept { return _random.state(); }

protected:
    /// Without a seed, the seed tick source is read (`seedTicks`), once.
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _trigger;
    bool _triggerIsGenerator;
    ValidGeneratorInput _lo;
    ValidGeneratorInput _hi;
    BrellinRandom _random;
    MulAddSpec _mulAdd;
};

class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters = {});

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The value drawn at the last trigger, before mul/add.
    double heldValue() const noexcept { return _heldValue; }
    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _rampTarget = 0.0;
    double _previousTrigger = 0.0;
    double _heldValue = 0.0;
};

}  // namespace brellin::TriggeredRandom
