#pragma once
// An engine on a CoreAudioDriver over the stepping device: the test plays the
// device, one period at a time, on its own thread. The driver's callback runs
// under an allocation-guard mark, so a guard judges the callback and not the
// stepping device around it.
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Audio/ScriptedAudioDeviceDirectory.h"
#include "Platform/Audio/SteppingAudioBackend.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/StubAudioDriver.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

struct DeviceDriverRig {
    explicit DeviceDriverRig(
        platform::ScriptedAudioDeviceDirectory::Script script = platform::SteppingAudioBackend::defaultScript(),
        const std::function<void(brellin::SynthesisEngineConfig&)>& adjust = {})
        : directory(std::make_shared<platform::ScriptedAudioDeviceDirectory>(std::move(script))),
          backend(std::make_shared<platform::SteppingAudioBackend>(directory)) {
        auto owned = std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(backend));
        driver = owned.get();
        brellin::SynthesisEngineConfig config = applicationConfig(std::move(owned));
        config.clock = main.sharedClock();
        if (adjust) adjust(config);
        engine = brellin::SynthesisEngine::make(std::move(config));
    }

    /// One period of `frames` with every input channel reading `input` and
    /// fresh output arrays of `outputChannels`, returned.
    std::vector<std::vector<float>> step(std::uint32_t frames, const std::vector<std::vector<float>>& input = {},
                                         std::size_t outputChannels = 2, float fill = 0.0f) {
        std::vector<std::vector<float>> out(outputChannels, std::vector<float>(frames, fill));
        std::vector<float*> outPtrs;
        for (auto& channel : out) outPtrs.push_back(channel.data());
        std::vector<const float*> inPtrs;
        for (const auto& channel : input) inPtrs.push_back(channel.data());
        backend->step(frames, inPtrs, outPtrs);
        return out;
    }

    DrainedMainExecutor main;
    std::shared_ptr<platform::ScriptedAudioDeviceDirectory> directory;
    std::shared_ptr<platform::SteppingAudioBackend> backend;
    brellin::CoreAudioDriver* driver = nullptr;
    std::shared_ptr<brellin::SynthesisEngine> engine;
};

}  // namespace fuzzmoor::test
