#pragma once
// What the offline-render tests share: an engine on an NRTDriver with the test
// thread as its main thread, a synthesizer writing a known function of the
// sample clock, and file helpers over the platform's audio-file service.
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GeneratorWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {

struct NRTEngineShape {
    double sampleRate = 44100.0;
    int blockSize = 512;
    int outputs = 2;
    int inputs = 0;
    int eventQueueCapacity = 1024;
};

/// An engine rendered by the driver it owns; `driver` keeps a plain pointer
/// for the test. The engine is stopped when the rig goes.
struct NRTRig {
    NRTRig(std::unique_ptr<brellin::NRTDriver> driverOwned, NRTEngineShape shape = {}) {
        driver = driverOwned.get();
        brellin::SynthesisEngineConfig config{
            .blockSize = shape.blockSize,
            .controlBlockSize = std::nullopt,
            .sampleRate = shape.sampleRate,
            .numOutputChannels = shape.outputs,
            .numInputChannels = shape.inputs,
            .numAudioBuses = 64,
            .numControlBuses = 64,
            .eventQueueCapacity = shape.eventQueueCapacity,
            .maxEventsPerBlock = 256,
            .driver = std::move(driverOwned),
        };
        config.clock = main.sharedClock();
        engine = brellin::SynthesisEngine::make(std::move(config));
    }
    ~NRTRig() {
        if (engine) engine->stop();
    }

    DrainedMainExecutor main;
    brellin::NRTDriver* driver = nullptr;
    std::shared_ptr<brellin::SynthesisEngine> engine;
};

/// Adds f(channel, t) to output bus `channel` for every frame, t being the
/// frame's engine sample time.
class ClockSignal final : public brellin::Synthesizer {
public:
    using Function = std::function<float(int channel, std::int64_t t)>;
    ClockSignal(int channels, Function function) : _channels(channels), _function(std::move(function)) {}

    void evaluate(const brellin::SynthGraph& graph, int count) override {
        const std::int64_t start = brellin::SynthesisEngine::rendering(graph).currentTime() + graph.busOffset;
        for (int c = 0; c < _channels; ++c) {
            float* out = graph.engine->audioBus(c) + graph.busOffset;
            for (int k = 0; k < count; ++k) out[k] += _function(c, start + k);
        }
    }

private:
    int _channels;
    Function _function;
};

/// Two distinct signals, exactly representable wherever they are written.
inline float testSignal(int channel, std::int64_t t) {
    const float sine = 0.75f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(t) /
                                                             44100.0));
    return channel == 0 ? sine : -0.5f * sine + 0.125f;
}

struct SoundFileContents {
    int status = -1;
    platform::SoundFileInfo info;
    std::vector<float> samples;  // interleaved

    float at(std::int64_t frame, int channel) const {
        return samples[static_cast<std::size_t>(frame * info.channels + channel)];
    }
};

inline SoundFileContents readSoundFile(const std::filesystem::path& path) {
    SoundFileContents contents;
    platform::SoundFileReader reader;
    contents.status = reader.open(path);
    if (contents.status != 0) return contents;
    contents.info = reader.info();
    contents.samples.assign(static_cast<std::size_t>(contents.info.frames * contents.info.channels), 0.0f);
    const std::int64_t got = reader.read(contents.samples.data(), contents.info.frames);
    EXPECT_EQ(got, contents.info.frames) << path;
    return contents;
}

/// A mono float file of `frames` frames, sample n = f(n).
inline void writeMonoFile(const std::filesystem::path& path, double sampleRate, std::int64_t frames,
                          const std::function<float(std::int64_t)>& f) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::int64_t n = 0; n < frames; ++n) samples[static_cast<std::size_t>(n)] = f(n);
    platform::SoundFileWriter writer;
    ASSERT_EQ(writer.create(path, platform::SoundFileContainer::wav, platform::SoundFileEncoding::float32, 1,
                            sampleRate),
              0);
    ASSERT_EQ(writer.write(samples.data(), frames), 0);
    ASSERT_EQ(writer.close(), 0);
}

/// Every entry of `folder`, by file name.
inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

/// `seconds` of `generator`'s channel 0 at `sampleRate`, blocks of 512, rendered
/// by the offline driver into a float WAV file and read back; the pulls run
/// under the audio-thread guard (GeneratorWriter).
inline std::vector<float> renderGeneratorOffline(const std::shared_ptr<brellin::Generator>& generator, double seconds,
                                                 double sampleRate) {
    TempFolder folder;
    const auto path = folder / "render.wav";
    NRTRig rig(std::make_unique<brellin::NRTDriver>(path, seconds, brellin::AudioFileFormat::wavFloat32),
               NRTEngineShape{.sampleRate = sampleRate, .blockSize = 512, .outputs = 1});
    rig.engine->add(std::make_shared<GeneratorWriter>(generator));
    {
        AllocationGuard guard;
        AllocationGuard::Pause driverSetup;
        rig.engine->start();
    }
    const SoundFileContents file = readSoundFile(path);
    EXPECT_EQ(file.status, 0);
    return file.samples;
}

}  // namespace fuzzmoor::test
