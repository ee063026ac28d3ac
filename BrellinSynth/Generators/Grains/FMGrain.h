#pragma once
// A stereo cloud of phase-modulated sine grains: as SineGrain, but each
// grain's carrier read from the shared sine table is moved by a modulator
// sine, index x sin(modulator) radians, with carrier, modulator, index and
// amplitude fixed at the grain's start. Index 0 sounds exactly as SineGrain.
//
//   auto bells = std::make_shared<FMGrain>(FMGrain::Parameters{
//       .duration = 0.2, .carrier = 800.0, .modulator = 1130.0, .index = 3.0, .amp = 0.2, .seed = 5});
//
// The duration and the pan are read once per block; the density, then the
// carrier, the modulator, the index and the amplitude, at every start
// attempt; a grain that starts draws one uniform value, for its pan.
//
// Negative (or NaN) frequencies play as 0 Hz; the index acts as its
// magnitude, at most 1000, NaN as 0; an amplitude that is not finite as 0.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Grains/CloudControls.h"
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Generators/Grains/GranularBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace brellin {

class GraphEngine;

class FMGrain final : public AudioGenerator, public GranularBase, public CloudControls {
public:
    /// The largest modulation index, radians.
    static constexpr double maximumIndex = 1000.0;
    /// Table entries per radian of the shared 32768-entry sine table, N / 2 pi.
    static constexpr double entriesPerRadian = 5215.189175235227;

    struct Parameters {
        /// Seconds a grain lasts.
        ValidGeneratorInput duration = 0.1;
        /// -1 channel 0 ... 1 channel 1.
        ValidGeneratorInput pan = 0.0;
        /// Hz.
        ValidGeneratorInput carrier = 440.0;
        /// Hz.
        ValidGeneratorInput modulator = 440.0;
        /// The carrier's peak phase deviation, radians.
        ValidGeneratorInput index = 1.0;
        ValidGeneratorInput amp = 1.0;
        /// Grains per second; none: the `density` live parameter.
        std::optional<ValidGeneratorInput> density = std::nullopt;
        /// A mono window table; none: the engine's shared Hann table.
        std::shared_ptr<BrellinBuffer> window = nullptr;
        /// None: the seed tick source.
        std::optional<std::uint64_t> seed = std::nullopt;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    /// A window of more than one channel stops the program.
    explicit FMGrain(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Any one producer thread: the window for the next block (none: the
    /// shared Hann table). False when 8 swaps already wait.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
        return _pool.swapWindow(window, engine);
    }

    const MulAddSpec& mulAdd() const { return _mulAdd; }
    const GrainPool& pool() const { return _pool; }

private:
    ValidGeneratorInput _duration;
    ValidGeneratorInput _pan;
    ValidGeneratorInput _carrier;
    ValidGeneratorInput _modulator;
    ValidGeneratorInput _index;
    ValidGeneratorInput _amp;
    GrainPool _pool;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
