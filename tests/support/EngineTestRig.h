#pragma once
// An engine on a stepping driver and a manual clock, with the test thread as
// its main thread, and the test synthesizers the engine tests render with:
// they write buses directly, so no generator is involved.
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/SerialQueue.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/SteppingDriver.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

/// Where a test synthesizer writes: a branch's private bus inside a parallel
/// group, the engine's bus otherwise.
inline float* writableBus(const brellin::SynthGraph& graph, int bus) {
    if (graph.scratchBuses != nullptr) {
        graph.scratchBuses->markDirty(bus);
        return graph.scratchBuses->bus(bus).data();
    }
    return graph.engine->audioBus(bus);
}

/// Adds `value` to every frame of its segment on `bus`, and remembers the
/// segments it rendered (room made up front: recording never allocates).
class ConstantWriter : public brellin::Synthesizer, public DestructorProbe {
public:
    struct Segment {
        int offset;
        int count;
        std::uint64_t serial;
        std::int64_t sampleTime;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    ConstantWriter(int bus, float value, std::shared_ptr<DeathRecord> deaths = nullptr, int tag = 0)
        : DestructorProbe(std::move(deaths), tag), _bus(bus), _value(value) {
        _segments.reserve(4096);
    }

    void evaluate(const brellin::SynthGraph& graph, int count) override {
        float* out = writableBus(graph, _bus) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += _value;
        if (_segments.size() < _segments.capacity())
            _segments.push_back({graph.busOffset, count, graph.engine->segmentSerial(), graph.segmentSampleTime});
        _evaluations.fetch_add(1);
    }

    const std::vector<Segment>& segments() const { return _segments; }
    int evaluations() const { return _evaluations.load(); }
    int bus() const { return _bus; }
    void setValue(float value) { _value = value; }

private:
    int _bus;
    float _value;
    std::vector<Segment> _segments;
    std::atomic<int> _evaluations{0};
};

/// Copies bus `from`, times `gain`, into buses [to, to + width): a stand-in
/// for an input-to-output patch.
class BusCopier : public brellin::Synthesizer, public DestructorProbe {
public:
    BusCopier(int from, int to, int width, float gain,
              std::shared_ptr<DeathRecord> deaths = nullptr, int tag = 0)
        : DestructorProbe(std::move(deaths), tag), _from(from), _to(to), _width(width), _gain(gain) {}

    void evaluate(const brellin::SynthGraph& graph, int count) override {
        const float* in = graph.engine->audioBus(_from) + graph.busOffset;
        for (int c = 0; c < _width; ++c) {
            float* out = writableBus(graph, _to + c) + graph.busOffset;
            for (int k = 0; k < count; ++k) out[k] += _gain * in[k];
        }
    }

private:
    int _from, _to, _width;
    float _gain;
};

/// A group that also records where it dies.
class ProbedGroup : public brellin::Group, public DestructorProbe {
public:
    explicit ProbedGroup(std::shared_ptr<DeathRecord> deaths, int tag = 0)
        : brellin::Group(std::nullopt), DestructorProbe(std::move(deaths), tag) {}
};

struct EngineRig {
    explicit EngineRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust = {},
                       SteppingDriver::Options options = {}) {
        auto driverOwned = std::make_unique<SteppingDriver>(options);
        driver = driverOwned.get();
        brellin::SynthesisEngineConfig config = applicationConfig(std::move(driverOwned));
        config.clock = main.sharedClock();
        if (adjust) adjust(config);
        engine = brellin::SynthesisEngine::make(std::move(config));
    }

    /// The samples of audio bus `bus` after the last block.
    std::vector<float> bus(int index) const {
        const float* data = engine->audioBus(index);
        return std::vector<float>(data, data + engine->blockSize());
    }

    /// Lets whatever the render has let go of die, then stops the engine: the
    /// free worker's periodic drain (every 5 ms of engine clock) falls due,
    /// and the sync waits until it has run.
    void drainFreesAndStop() {
        main.clock().advance(std::chrono::milliseconds(5));
        engine->freeWorker().sync([] {});
        engine->stop();
    }

    DrainedMainExecutor main;
    SteppingDriver* driver = nullptr;
    std::shared_ptr<brellin::SynthesisEngine> engine;
};

/// After a teardown: `expectedCount` deaths were recorded, none on the render
/// thread nor on any realtime-marked thread, each on the calling (main) thread
/// or on the free worker.
inline void expectDeathsOffTheRenderThread(const DeathRecord& deaths, std::thread::id renderThread,
                                           std::size_t expectedCount) {
    const auto all = deaths.deaths();
    EXPECT_EQ(all.size(), expectedCount);
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const auto& death : all) {
        EXPECT_NE(death.thread, renderThread) << death.tag;
        EXPECT_FALSE(death.realtimeMarked) << death.tag;
        EXPECT_TRUE(death.thread == mainThread || std::strcmp(death.threadName, "brellin.free") == 0)
            << death.tag << " died on " << death.threadName;
    }
}

}  // namespace fuzzmoor::test
