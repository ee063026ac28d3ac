#pragma once
// Generators rendered offline to a sound file, one output per generator, as
// the end-to-end tests measure them: the driver renders whole blocks at 48 kHz
// and the audio thread runs under the allocation guard's mark.
//
//   const SoundFileContents file = renderToFile(folder / "out.wav", {tone, noise}, 2.0);
//   const std::vector<float> tone = channelOf(file, 0);
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

inline constexpr double offlineRate = 48000.0;

/// Pulls each generator and adds its channel 0 to the output of its index,
/// under the audio-thread guard's mark.
class GeneratorsToOutputs final : public brellin::Synthesizer {
public:
    explicit GeneratorsToOutputs(std::vector<std::shared_ptr<brellin::Generator>> generators)
        : _generators(std::move(generators)) {}
    void evaluate(const brellin::SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope guarded;
        for (std::size_t c = 0; c < _generators.size(); ++c) {
            const brellin::BlockResult r = _generators[c]->calculatedSamples(graph, count);
            float* out = writableBus(graph, static_cast<int>(c)) + graph.busOffset;
            for (int k = 0; k < count; ++k) out[k] += static_cast<float>(r.channel(0)[k]);
        }
    }

private:
    std::vector<std::shared_ptr<brellin::Generator>> _generators;
};

/// Renders the generators for `seconds` to a 32-bit float file; its contents.
inline SoundFileContents renderToFile(const std::filesystem::path& path,
                                      std::vector<std::shared_ptr<brellin::Generator>> generators, double seconds) {
    const int outputs = static_cast<int>(generators.size());
    NRTRig rig(std::make_unique<brellin::NRTDriver>(path, seconds, brellin::AudioFileFormat::wavFloat32),
               NRTEngineShape{.sampleRate = offlineRate, .blockSize = 512, .outputs = outputs});
    rig.engine->add(std::make_shared<GeneratorsToOutputs>(std::move(generators)));
    {
        AllocationGuard guard;
        AllocationGuard::Pause driverSetup;
        rig.engine->start();
    }
    SoundFileContents file = readSoundFile(path);
    EXPECT_EQ(file.status, 0);
    return file;
}

inline std::vector<float> channelOf(const SoundFileContents& file, int channel) {
    std::vector<float> samples(static_cast<std::size_t>(file.info.frames));
    for (std::int64_t n = 0; n < file.info.frames; ++n) samples[static_cast<std::size_t>(n)] = file.at(n, channel);
    return samples;
}

}  // namespace fuzzmoor::test
