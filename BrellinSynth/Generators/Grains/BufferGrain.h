#pragma once
// A stored buffer turned into a stereo cloud of grains: every hop (1 /
// density seconds) a grain starts at a chosen, randomly spread position in
// the buffer and plays channel 0 from there at its own rate, through the
// window, with its own amplitude and pan. Up to 64 grains sound at once; a
// grain due while 64 sound is not started, and takes no random draw.
//
//   auto cloud = std::make_shared<BufferGrain>(BufferGrain::Parameters{
//       .source = take, .position = scrub, .positionSpread = 0.05, .duration = 0.08,
//       .pitchRatio = 1.0, .pitchDispersion = 0.02, .loop = true, .seed = 42});
//   cloud->swapSource(otherTake, engine);   // main thread: from the next block
//
// Position 0 is the buffer's first frame, 1 its last. Once per block the
// position, its spread, the duration, the rate and its dispersion, the
// amplitude and the pan are read, the density once per start attempt. A
// grain that starts draws four uniform values at once: position spread, rate
// dispersion, rate spread, pan.
//
// The phase is never wrapped: a looping grain reads its frames modulo the
// buffer's length (none and cubic reads through the buffer's loop length), a
// non-looping one ends in the sample its phase leaves the buffer, either
// way. While there is no source, or it was invalidated, the cloud is silent
// and its scheduler and grains stand still.
//
// Nothing read while running reaches an index unchecked: a NaN position or
// pan plays as 0, a rate that is not finite as 1, a spread or dispersion
// that is not finite as 0, an amplitude that is not finite as 0; a rate is
// held within 1e15 frames a sample either way, so a phase stays finite.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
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

namespace brellin {

class GraphEngine;

class BufferGrain final : public AudioGenerator, public GranularBase, public RateCloudControls {
public:
    /// The fastest rate either way, frames per sample.
    static constexpr double fastestRate = 1e15;

    struct Parameters {
        /// The buffer grains read (channel 0); none: silence until a swap.
        std::shared_ptr<BrellinBuffer> source = nullptr;
        /// Where grains start: 0 the first frame, 1 the last.
        ValidGeneratorInput position = 0.0;
        /// The most a grain's position strays from `position`, either way, as
        /// a fraction of the buffer.
        ValidGeneratorInput positionSpread = 0.0;
        /// Seconds a grain lasts.
        ValidGeneratorInput duration = 0.1;
        ValidGeneratorInput amp = 1.0;
        /// -1 channel 0 ... 1 channel 1.
        ValidGeneratorInput pan = 0.0;
        /// A grain's playback rate: 1 unchanged, 2 an octave up, negative backwards.
        ValidGeneratorInput pitchRatio = 1.0;
        /// The most a grain's rate strays from `pitchRatio`, either way.
        ValidGeneratorInput pitchDispersion = 0.0;
        /// Grains per second; none: the `density` live parameter.
        std::optional<ValidGeneratorInput> density = std::nullopt;
        /// A mono window table; none: the engine's shared Hann table.
        std::shared_ptr<BrellinBuffer> window = nullptr;
        /// Grains wrap around the buffer instead of ending at its edges.
        bool loop = false;
        TableInterpolation interpolation = TableInterpolation::linear;
        /// None: the seed tick source.
        std::optional<std::uint64_t> seed = std::nullopt;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    /// A window of more than one channel stops the program.
    explicit BufferGrain(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Any one producer thread: the buffer new grains read from the next
    /// block on (none: silence); sounding grains keep their phase in frames.
    /// False when 8 swaps already wait: the swap is dropped and the engine's
    /// buffer-slot warning raised.
    bool swapSource(const std::shared_ptr<BrellinBuffer>& source, GraphEngine& engine) {
        return _sourceSlot.swap(source, engine);
    }
    /// Any one producer thread: the window for the next block (none: the
    /// shared Hann table). False when 8 swaps already wait.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
        return _pool.swapWindow(window, engine);
    }

    // ---- What it was built with, and its state -------------------------------

    const MulAddSpec& mulAdd() const { return _mulAdd; }
    bool loops() const { return _loop; }
    TableInterpolation interpolation() const { return _interpolation; }
    /// The source the last block read; null without one.
    const BrellinBuffer* currentSource() const { return _sourceSlot.currentBuffer(); }
    const GrainPool& pool() const { return _pool; }

private:
    /// What a block's grains start with.
    struct BlockSettings {
        double sampleRate;
        /// The source's frame count, as a double.
        double frames;
        double positionFrames;
        double spreadFrames;
        double pitchRatio;
        double pitchDispersion;
        double rateSpread;
        double amp;
        double pan;
        double panSpread;
        GrainLength length;
    };

    template <TableInterpolation Interpolation>
    void render(const BrellinBuffer& source, double* left, double* right, int count, const GrainWindow& window,
                const BlockSettings& block, const SynthGraph& graph);
    void attemptStart(const BlockSettings& block, const SynthGraph& graph);

    ValidGeneratorInput _position;
    ValidGeneratorInput _positionSpread;
    ValidGeneratorInput _duration;
    ValidGeneratorInput _amp;
    ValidGeneratorInput _pan;
    ValidGeneratorInput _pitchRatio;
    ValidGeneratorInput _pitchDispersion;
    RTBufferSlot _sourceSlot;
    bool _loop;
    TableInterpolation _interpolation;
    GrainPool _pool;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
