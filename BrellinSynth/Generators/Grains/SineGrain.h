#pragma once
// A stereo cloud of synthesised grains: every hop (1 / density seconds) a
// grain starts that is a short sine tone read from the engine's shared sine
// table, shaped by the window, with its own frequency, amplitude and pan,
// all fixed at its start. Up to 64 grains sound at once; a grain due while 64
// sound is not started.
//
//   auto cloud = std::make_shared<SineGrain>(SineGrain::Parameters{
//       .frequency = pitchLfo, .amp = 0.3, .duration = 0.05, .density = 40.0, .seed = 1});
//   cloud->setPanSpread(0.8);    // any thread: the next block reads it
//
// Every grain starts at table entry 0, a zero crossing. The duration and the
// pan are read once per block, the density, frequency and amplitude at every
// start attempt; a grain that starts draws one uniform value, for its pan.
//
// A negative frequency plays as 0 Hz (a silent grain), and so does NaN; an
// amplitude that is not finite as 0, a NaN pan as the centre, a spread that
// is not finite as 0.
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

class SineGrain final : public AudioGenerator, public GranularBase, public CloudControls {
public:
    struct Parameters {
        /// Hz of the grains that start.
        ValidGeneratorInput frequency = 440.0;
        ValidGeneratorInput amp = 1.0;
        /// Seconds a grain lasts.
        ValidGeneratorInput duration = 0.1;
        /// -1 channel 0 ... 1 channel 1.
        ValidGeneratorInput pan = 0.0;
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
    explicit SineGrain(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Any one producer thread: the window for the next block (none: the
    /// shared Hann table). False when 8 swaps already wait.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
        return _pool.swapWindow(window, engine);
    }

    const ValidGeneratorInput& frequency() const { return _frequency; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    const GrainPool& pool() const { return _pool; }

private:
    ValidGeneratorInput _frequency;
    ValidGeneratorInput _amp;
    ValidGeneratorInput _duration;
    ValidGeneratorInput _pan;
    GrainPool _pool;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
