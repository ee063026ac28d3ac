#pragma once
// Engines on the plug-in driver, and the reference renders they are held to:
// the same synthesizer on the stepping driver with the same block and control
// block.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/PlugIn/AUv3Driver.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/StubAudioDriver.h"
#include "tests/support/TestPlugInHost.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {

/// Writes a distinct ramp-modulated sine to each output: a pure function of
/// the sample time, so two renders of it agree bit for bit.
class RampSines final : public brellin::Synthesizer {
public:
    explicit RampSines(int channels) : _channels(channels) {}
    static float sample(std::int64_t t, int channel) {
        const double phase = 2.0 * std::numbers::pi * (220.0 * (channel + 1)) * static_cast<double>(t) / 48000.0;
        const double ramp = static_cast<double>((t + 300 * channel) % 4800) / 4800.0;
        return static_cast<float>(std::sin(phase) * ramp);
    }
    void evaluate(const brellin::SynthGraph& graph, int count) override {
        for (int c = 0; c < _channels; ++c) {
            float* out = writableBus(graph, c) + graph.busOffset;
            for (int k = 0; k < count; ++k) out[k] += sample(graph.segmentSampleTime + k, c);
        }
    }

private:
    int _channels;
};

struct PlugInEngineShape {
    int blockSize = 256;
    int maxFrames = 1024;
    int outputs = 2;
    int inputs = 0;
};

inline brellin::SynthesisEngineConfig plugInConfig(const PlugInEngineShape& shape,
                                                   std::unique_ptr<brellin::AudioDriver> driver,
                                                   const DrainedMainExecutor& main) {
    auto config = applicationConfig(std::move(driver));
    config.blockSize = shape.blockSize;
    config.numOutputChannels = shape.outputs;
    config.numInputChannels = shape.inputs;
    config.clock = main.sharedClock();
    return config;
}

/// A started engine on a shared plug-in driver, holding what `populate` adds.
struct PlugInRig {
    explicit PlugInRig(PlugInEngineShape shape = {},
                       const std::function<void(brellin::SynthesisEngine&)>& populate = {})
        : driver(std::make_shared<brellin::AUv3Driver>(shape.maxFrames)) {
        engine = brellin::SynthesisEngine::make(plugInConfig(shape, driver->engineLink(), main));
        if (populate) populate(*engine);
        engine->start();
        // The start's release drain runs now, not amid the renders.
        engine->freeWorker().sync([] {});
    }
    ~PlugInRig() { engine->stop(); }

    /// The driver's render for a test host call.
    std::int32_t render(TestPlugInHost::Call& call) {
        return driver->render(call.frameCount, call.bus, call.buffers, call.timeStamp, call.pullInput);
    }

    DrainedMainExecutor main;
    std::shared_ptr<brellin::AUv3Driver> driver;
    std::shared_ptr<brellin::SynthesisEngine> engine;
};

/// `frames` frames of each output of the same synthesizers on the stepping
/// driver, rendered on the test thread.
inline std::vector<std::vector<float>> steppedReference(PlugInEngineShape shape, std::int64_t frames,
                                                        const std::function<void(brellin::SynthesisEngine&)>& populate) {
    DrainedMainExecutor main;
    auto owned = std::make_unique<SteppingDriver>(SteppingDriver::Options{.ownRenderThread = false});
    SteppingDriver& stepper = *owned;
    auto engine = brellin::SynthesisEngine::make(plugInConfig(shape, std::move(owned), main));
    populate(*engine);
    engine->start();
    std::vector<std::vector<float>> out(static_cast<std::size_t>(shape.outputs));
    while (static_cast<std::int64_t>(out[0].size()) < frames) {
        stepper.step();
        for (int c = 0; c < shape.outputs; ++c) {
            const float* bus = engine->audioBus(c);
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), bus, bus + shape.blockSize);
        }
    }
    engine->stop();
    return out;
}

/// A four-voice pool that steals the oldest, at the tail of a group of its
/// own at the tail of the main group.
template <class Voice>
std::shared_ptr<brellin::VoicePool<Voice>> fourVoicePool(brellin::SynthesisEngine& engine) {
    const auto group = std::make_shared<brellin::Group>();
    engine.add(group, brellin::NodePosition::tail(engine.mainGroup()));
    return brellin::VoicePool<Voice>::make({.voiceCount = 4,
                                            .group = group,
                                            .engine = engine,
                                            .stealStrategy = brellin::VoiceStealStrategy::oldest,
                                            .factory = [] { return std::make_shared<Voice>(); }});
}

}  // namespace fuzzmoor::test
