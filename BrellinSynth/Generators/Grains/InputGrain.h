#pragma once
// A live signal turned into a stereo cloud of grains: the input is recorded
// without pause into a capture ring, and every hop (1 / density seconds) a
// grain starts that reads the ring from a chosen distance back, at its own
// playback rate, through the window, with its own amplitude and pan. Up to 64
// grains sound at once; a grain due while 64 sound is not started.
//
//   auto cloud = std::make_shared<InputGrain>(InputGrain::Parameters{
//       .input = guitar, .position = 0.1, .positionSpread = 0.1, .duration = grainKnob,
//       .pitchRatio = ratio, .pitchDispersion = scatter, .density = densityKnob,
//       .captureLength = 131072, .seed = 0x3C6EF372FE94F82B});
//   cloud->setRateSpread(0.05);     // any thread: the next block reads it
//
// Position 0 starts a grain at the sample just recorded, position 1
// captureLength - 1 frames behind it. Once per block the position, its
// spread, the duration, the rate and its dispersion, the amplitude and the
// pan are read, the density once per start attempt. Each attempt draws three
// uniform values (position, rate dispersion, rate spread), pool full or not;
// a grain that starts draws a fourth for its pan.
//
// Nothing read while running reaches an index unchecked: a duration that is
// NaN plays as the shortest grain and any duration is held at the ring's
// length, a NaN position or pan as 0, a rate that is not finite as 1, a
// dispersion or spread that is not finite as 0, an amplitude that is not
// finite as 0; an input sample that is not finite is recorded as silence. In range the rate is not
// limited (a negative one plays the ring backwards) beyond the ring's length
// either way, where a grain would skip whole passes of the ring.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Grains/CloudControls.h"
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Generators/Grains/GranularBase.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

class GraphEngine;

class InputGrain final : public AudioGenerator, public GranularBase, public RateCloudControls {
public:
    struct Parameters {
        /// The live signal: a generator is pulled (channel 0; none reads as
        /// silence), anything else read once per block.
        ValidGeneratorInput input;
        /// Where grains start: 0 the newest sample, 1 the furthest back.
        ValidGeneratorInput position = 0.0;
        /// The most a grain's position strays from `position`, either way.
        ValidGeneratorInput positionSpread = 0.0;
        /// Seconds a grain lasts.
        ValidGeneratorInput duration = 0.1;
        ValidGeneratorInput amp = 1.0;
        /// -1 channel 0 ... 1 channel 1.
        ValidGeneratorInput pan = 0.0;
        /// A grain's playback rate: 1 unchanged, 2 an octave up.
        ValidGeneratorInput pitchRatio = 1.0;
        /// The most a grain's rate strays from `pitchRatio`, either way.
        ValidGeneratorInput pitchDispersion = 0.0;
        /// Grains per second; none: the `density` live parameter.
        std::optional<ValidGeneratorInput> density = std::nullopt;
        /// A mono window table; none: the engine's shared Hann table.
        std::shared_ptr<BrellinBuffer> window = nullptr;
        /// Frames the ring holds, at least 4 (not raised to a power of two).
        std::int64_t captureLength = 131072;
        TableInterpolation interpolation = TableInterpolation::linear;
        /// None: the seed tick source.
        std::optional<std::uint64_t> seed = std::nullopt;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    /// A capture length below 4 stops the program, and so does a window of
    /// more than one channel.
    explicit InputGrain(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Any one producer thread: the window for the next block (none: the
    /// shared Hann table). False when 8 swaps already wait.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
        return _pool.swapWindow(window, engine);
    }

    // ---- What it was built with, and its state -------------------------------

    const ValidGeneratorInput& input() const { return _input; }
    const ValidGeneratorInput& duration() const { return _duration; }
    const ValidGeneratorInput& pitchRatio() const { return _pitchRatio; }
    const ValidGeneratorInput& pitchDispersion() const { return _pitchDispersion; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    std::int64_t captureLength() const { return _captureSize; }
    TableInterpolation interpolation() const { return _interpolation; }
    /// The ring frame the next input sample goes to.
    std::int64_t writeHead() const { return _writeHead; }
    /// The ring, frame 0 first.
    const BrellinBuffer& capture() const { return *_capture; }
    const GrainPool& pool() const { return _pool; }

private:
    /// What a block's grains start with.
    struct BlockSettings {
        double sampleRate;
        double position;
        double positionSpread;
        double pitchRatio;
        double pitchDispersion;
        double rateSpread;
        double amp;
        double pan;
        double panSpread;
        GrainLength length;
    };

    template <TableInterpolation Interpolation>
    void render(const double* in, double* left, double* right, int count, const GrainWindow& window,
                const BlockSettings& block, const SynthGraph& graph);
    /// The start attempt of a sample: the hop, three draws, and a grain when a slot is free.
    void attemptStart(const BlockSettings& block, const SynthGraph& graph);

    ValidGeneratorInput _position;
    ValidGeneratorInput _positionSpread;
    ValidGeneratorInput _duration;
    ValidGeneratorInput _amp;
    ValidGeneratorInput _pan;
    ValidGeneratorInput _pitchRatio;
    ValidGeneratorInput _pitchDispersion;
    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    TableInterpolation _interpolation;
    std::shared_ptr<BrellinBuffer> _capture;
    std::int64_t _captureSize;
    double _captureSizeF;
    std::int64_t _writeHead = 0;
    GrainPool _pool;
    /// The input block of a constant input, and silence for a generator without a channel.
    std::vector<double> _zeroFallback;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
