#pragma once
// A stored recording played at a position the caller moves freely, usually
// slowly, so time stretches without the pitch changing: overlapping
// windowed grains read the source around the position, each at a rate of
// its own. Every output channel is granulated on its own from the same
// channel of the source, with its own 64 grains and scheduler; grains start
// every window / overlap seconds, with optional jitter of the spacing, the
// grain length, the position and the rate.
//
//   auto slow = std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{
//       .source = take, .position = sweep, .pitchRatio = 1.0, .overlap = 4, .seed = 3,
//       .windowSize = 0.1});
//
// The window in samples is fixed at the first block's rate. Once per block
// the position, the ratio and the four dispersions are read, and the `amp`
// live parameter. Each attempt draws two values (spacing, length jitter),
// pool full or not, and a grain that starts two more (position, rate);
// channel 0 takes all its block's draws before channel 1 begins.
//
// Nothing read while running reaches an index unchecked: a NaN position
// plays as 0, a rate that is not finite as 1, a dispersion or jitter that is
// not finite as 0, an amplitude that is not finite as 0; a rate is held
// within 1e15 frames a sample either way. While there is no source, or it
// was invalidated, every channel is silent and nothing moves.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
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

namespace TimeStretch {

struct Parameters {
    /// The recording; its channel count is the output's (none: one silent channel).
    std::shared_ptr<BrellinBuffer> source = nullptr;
    /// Where grains read: 0 the first frame, 1 the last.
    ValidGeneratorInput position = 0.0;
    /// A grain's playback rate: 1 unchanged, 2 an octave up.
    ValidGeneratorInput pitchRatio = 1.0;
    /// Grains per window; below 1 counts as 1.
    int overlap = 4;
    /// The most a grain's position strays from `position`, either way, as a
    /// fraction of the source.
    ValidGeneratorInput positionDispersion = 0.0;
    /// The most a grain's rate strays from `pitchRatio`, either way.
    ValidGeneratorInput pitchDispersion = 0.0;
    /// Seconds: the most a grain's spacing strays from the hop, either way.
    ValidGeneratorInput timeDispersion = 0.0;
    /// 0 ... 1: the most a grain's length strays from the window, as a fraction of it.
    ValidGeneratorInput grainDurationJitter = 0.0;
    /// A mono window table; none: the engine's shared Hann table.
    std::shared_ptr<BrellinBuffer> window = nullptr;
    /// Grains wrap around the source instead of ending at its edges.
    bool loop = false;
    TableInterpolation interpolation = TableInterpolation::linear;
    /// None: the seed tick source.
    std::optional<std::uint64_t> seed = std::nullopt;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Seconds a grain lasts; below 0.001 counts as 0.001.
    double windowSize = 0.1;
};

class Audio final : public AudioGenerator, public GranularBase {
public:
    static constexpr double minimumWindowSize = 0.001;
    /// The fastest rate either way, frames per sample.
    static constexpr double fastestRate = 1e15;
    /// The shortest grain, samples.
    static constexpr std::int64_t shortestGrain = 4;

    /// A window of more than one channel stops the program.
    explicit Audio(const Parameters& parameters);

    int outputChannelCount() const override { return _channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The gain of grains that start, any thread. Starts at 1.
    double amp() const { return _amp->value(); }
    void setAmp(double value) { _amp->setValue(value); }
    const std::shared_ptr<ParameterNode>& ampNode() const { return _amp; }

    /// Any one producer thread: the recording from the next block on (none:
    /// silence); it must have the channel count the generator was built with,
    /// or the program stops. False when 8 swaps already wait: the swap is
    /// dropped and the engine's buffer-slot warning raised.
    bool swapSource(const std::shared_ptr<BrellinBuffer>& source, GraphEngine& engine);
    /// Any one producer thread: the window for the next block (none: the
    /// shared Hann table). False when 8 swaps already wait.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
        return _pools.front()->swapWindow(window, engine);
    }

    double windowSize() const { return _windowSize; }
    int overlap() const { return _overlap; }
    /// The window in samples, fixed by the first block (0 before it).
    std::int64_t windowSamples() const { return _windowSamples; }
    /// Channel `channel`'s grains and scheduler.
    const GrainPool& pool(int channel) const { return *_pools[static_cast<std::size_t>(channel)]; }

private:
    /// What a block's grains start with.
    struct BlockSettings {
        double position;
        double pitchRatio;
        double positionDispersion;
        double pitchDispersion;
        double spread;
        double jitter;
        double amp;
        double hop;
        double lastFrame;
        double windowEntries;
    };

    void attemptStart(GrainPool& pool, const BlockSettings& block);
    template <TableInterpolation Interpolation>
    void renderChannel(int channel, const BrellinBuffer& source, const GrainWindow& window, const BlockSettings& block, int count);

    std::shared_ptr<ParameterNode> _amp;
    ValidGeneratorInput _position;
    ValidGeneratorInput _pitchRatio;
    ValidGeneratorInput _positionDispersion;
    ValidGeneratorInput _pitchDispersion;
    ValidGeneratorInput _timeDispersion;
    ValidGeneratorInput _grainDurationJitter;
    RTBufferSlot _sourceSlot;
    int _channelCount;
    double _windowSize;
    int _overlap;
    bool _loop;
    TableInterpolation _interpolation;
    std::int64_t _windowSamples = 0;
    /// One pool a channel; the first also keeps the window every channel reads.
    std::vector<std::unique_ptr<GrainPool>> _pools;
    MulAddSpec _mulAdd;
};

}  // namespace TimeStretch
}  // namespace brellin
