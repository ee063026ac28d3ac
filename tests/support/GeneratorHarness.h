#pragma once
// Runs one generator graph on a real engine, segment by segment, without a
// node tree: the test chooses each segment's bus offset and length, the
// harness advances the engine's real segment serial, hands the real
// SynthGraph to the pulls and records what came out.
//
//   GeneratorHarness h;                                  // the application engine
//   h.setAudioBus(10, {0.5f, 0.25f});                    // preset a bus
//   auto in = std::make_shared<In::Audio>(AudioBus{10, 2});
//   auto seg = h.pull(in, {.busOffset = 0, .length = 64});
//   EXPECT_EQ(seg.channel(0)[0], 0.5);
//   h.pullRoots({outA, outB}, GeneratorHarness::splitBlock(512, {100, 300}));
//   EXPECT_EQ(h.audioBusSamples(4)[0], ...);
//
// Tests of the pull itself call the generator by hand on graphs of the
// current segment and move on when they choose:
//
//   GeneratorHarness h({.controlBlockSize = 64});
//   g->calculatedSamples(h.graph({.length = 100}), 100);
//   g->calculatedSamples(h.graph({.length = 100}), 512);  // same segment: the cache serves
//   h.nextSegment();
//
// The engine is never started: its buses are allocated directly, nothing
// clears them unless the test calls clearAudioBuses(), and the sample clock
// stays at 0. A segment's sample time is the harness's block start time (0
// until setBlockStartTime) plus its bus offset, as the render gives it. Pulls that record allocate; for allocation checks, open the
// segment with beginSegment() and pull through the graph it returns, or pull
// with pullRoots(), which records nothing:
//
//   const auto segments = GeneratorHarness::variedSegments();
//   AllocationGuard guard;
//   h.pullRoots(generators, segments);
#include "BrellinSynth/Buses/ControlBusWrites.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/TriggerStaging.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fuzzmoor::test {

class GeneratorHarness {
public:
    struct Options {
        int blockSize = 512;
        /// What the stepping driver suggests; the engine takes it as its control block.
        int controlBlockSize = 64;
        double sampleRate = 48000.0;
        int numOutputChannels = 2;
        int numInputChannels = 1;
        int numAudioBuses = 256;
        int numControlBuses = 4096;
    };

    struct Segment {
        int busOffset = 0;
        int length = 0;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    /// What one pull gave: the first `length` samples of every channel.
    struct Pulled {
        Segment segment;
        std::uint64_t serial = 0;
        std::vector<std::vector<double>> channels;

        int channelCount() const { return static_cast<int>(channels.size()); }
        const std::vector<double>& channel(int c) const { return channels.at(static_cast<std::size_t>(c)); }
    };

    /// Segments that cover one block of `blockSize` frames, cut at `cuts`
    /// (increasing, inside the block).
    static std::vector<Segment> splitBlock(int blockSize, std::initializer_list<int> cuts = {});
    /// Segments of varied length and offset, as events split blocks (one of
    /// them empty): what an allocation check pulls through.
    static std::vector<Segment> variedSegments();

    /// The application's configuration (48 kHz, block 512, control block 64,
    /// 2 outputs, 1 input, 256 audio and 4096 control buses).
    GeneratorHarness();
    explicit GeneratorHarness(Options options);
    ~GeneratorHarness();
    GeneratorHarness(const GeneratorHarness&) = delete;
    GeneratorHarness& operator=(const GeneratorHarness&) = delete;

    brellin::SynthesisEngine& engine() { return *_engine; }
    const std::shared_ptr<brellin::SynthesisEngine>& sharedEngine() const { return _engine; }
    int blockSize() const { return _engine->blockSize(); }

    // ---- Buses ---------------------------------------------------------------

    /// All `blockSize` frames of engine audio bus `index` (which must exist).
    std::span<float> audioBus(std::int64_t index);
    /// A copy of audio bus `index`: `count` frames from `offset` (default: to the block end).
    std::vector<float> audioBusSamples(std::int64_t index, int offset = 0, std::optional<int> count = {}) const;
    /// Writes `samples` into audio bus `index` from frame `offset`.
    void setAudioBus(std::int64_t index, std::span<const float> samples, int offset = 0);
    void setAudioBus(std::int64_t index, std::initializer_list<float> samples, int offset = 0);
    /// Every frame of audio bus `index` holds `value`.
    void fillAudioBus(std::int64_t index, float value);
    /// Zeroes every audio bus, as the render does at each block start.
    void clearAudioBuses();
    /// Control bus `index` (which must exist), to read or preset.
    float& controlBus(std::int64_t index);

    // ---- Segments ------------------------------------------------------------

    /// Opens the next segment: advances the engine's segment serial and returns
    /// the graph the render would pass (with the branch's buses when inside a
    /// branch). Allocates nothing.
    const brellin::SynthGraph& beginSegment(Segment segment);
    /// The graph of the segment opened last.
    const brellin::SynthGraph& graph() const { return _graph; }
    /// A graph of the current segment serial with the given offset and length,
    /// for pulls made by hand; the serial stays, so the generators' caches
    /// answer as within one segment. Allocates nothing.
    brellin::SynthGraph graph(Segment segment) const;
    /// Moves the engine on to the next segment serial, as the render does
    /// before evaluating one; graphs made after it belong to the new segment.
    void nextSegment();
    /// The engine sample time of frame 0 of the block later segments lie in.
    void setBlockStartTime(std::int64_t sampleTime) { _blockStartTime = sampleTime; }
    std::int64_t blockStartTime() const { return _blockStartTime; }

    /// One new segment: pulls `input` for the segment's length and records it.
    Pulled pull(const brellin::ValidGeneratorInput& input, Segment segment);
    /// Each segment in turn, one pull each.
    std::vector<Pulled> pull(const brellin::ValidGeneratorInput& input, const std::vector<Segment>& segments);
    /// Pulls `input` again in the open segment (no serial change), for `count`
    /// samples (default: the segment's length).
    Pulled pullAgain(const brellin::ValidGeneratorInput& input, std::optional<int> count = {});
    /// Per segment, pulls every root once in order, as a synthesizer pulls its
    /// roots; what they did is on the buses.
    void pullRoots(const std::vector<std::shared_ptr<brellin::Generator>>& roots, Segment segment);
    void pullRoots(const std::vector<std::shared_ptr<brellin::Generator>>& roots, const std::vector<Segment>& segments);

    /// The channels of a pull's result, `count` samples each.
    static std::vector<std::vector<double>> record(const brellin::BlockResult& result, int count);

    // ---- Parallel branch -----------------------------------------------------

    /// Later segments render as one branch of a parallel group would: the graph
    /// carries private scratch buses, a list of staged control writes with
    /// room for `controlWriteCapacity` writes and one of staged trigger events
    /// with room for `triggerCapacity` events.
    void enterBranch(std::size_t controlWriteCapacity = 64, std::size_t triggerCapacity = 1024);
    void leaveBranch();
    bool insideBranch() const { return _scratch != nullptr; }
    brellin::ScratchBuses& scratchBuses();
    brellin::ControlBusWrites& controlWrites();
    brellin::TriggerStaging& triggerStaging();
    /// What the group does after the join, for the open segment: adds every
    /// dirty scratch bus over the segment into the engine's bus and zeroes
    /// that range, clears the dirty flags, applies the staged control writes,
    /// then queues the staged trigger events on the engine's ring.
    void joinBranch();

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    brellin::SynthGraph _graph;
    std::int64_t _blockStartTime = 0;
    std::unique_ptr<brellin::ScratchBuses> _scratch;
    std::unique_ptr<brellin::ControlBusWrites> _controlWrites;
    std::unique_ptr<brellin::TriggerStaging> _triggerStaging;
};

}  // namespace fuzzmoor::test
