#pragma once
// A driver that renders nothing and records how the engine used it. The
// engine owns its driver, so what a test wants to read afterwards lives in a
// shared record rather than in the driver itself.
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfig.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace fuzzmoor::test {

struct StubDriverRecord {
    std::atomic<int> suggestionReads{0};
};

class StubAudioDriver final : public brellin::AudioDriver {
public:
    explicit StubAudioDriver(std::optional<int> suggestion = std::nullopt,
                             std::shared_ptr<StubDriverRecord> record = std::make_shared<StubDriverRecord>())
        : _suggestion(suggestion), _record(std::move(record)) {}
    ~StubAudioDriver() override {
        if (_onDestroy) _onDestroy();
    }

    /// Runs from the driver's destructor, i.e. from inside the engine's.
    void setOnDestroy(std::function<void()> action) { _onDestroy = std::move(action); }

    void setup(brellin::SynthesisEngine&) override {}
    void start() override {}
    void stop() override {}
    std::optional<int> suggestedControlBlockSize() const override {
        _record->suggestionReads.fetch_add(1);
        return _suggestion;
    }

private:
    std::optional<int> _suggestion;
    std::shared_ptr<StubDriverRecord> _record;
    std::function<void()> _onDestroy;
};

/// The configuration the application runs with.
inline brellin::SynthesisEngineConfig applicationConfig(std::unique_ptr<brellin::AudioDriver> driver =
                                                   std::make_unique<StubAudioDriver>()) {
    return brellin::SynthesisEngineConfig{
        .blockSize = 512,
        .controlBlockSize = std::nullopt,
        .sampleRate = 48000.0,
        .numOutputChannels = 2,
        .numInputChannels = 1,
        .numAudioBuses = 256,
        .numControlBuses = 4096,
        .eventQueueCapacity = 1024,
        .maxEventsPerBlock = 256,
        .driver = std::move(driver),
    };
}

}  // namespace fuzzmoor::test
