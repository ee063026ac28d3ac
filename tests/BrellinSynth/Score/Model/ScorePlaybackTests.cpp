// The short score played on the engine: each lowered event is a synth that
// adds its own value to its part's channel from sampleTime(beat) until
// sampleTime(beat + gated duration). Rendered on the stepping driver with the
// render thread guarded, and offline into a float WAV, every note starts and
// ends on its exact sample.
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int blockSize = 512;

// (first sample, end sample, value) runs, as the samples should read.
struct SampleRun {
    std::int64_t from;
    std::int64_t to;
    float value;
};

std::vector<float> expectedSamples(const std::vector<SampleRun>& runs, std::size_t length) {
    std::vector<float> samples(length, 0.0f);
    for (const SampleRun& run : runs)
        for (std::int64_t n = run.from; n < run.to; ++n) samples[static_cast<std::size_t>(n)] = run.value;
    return samples;
}

// One synth per lowered event, adding index + 1 to the bus of its channel.
void scheduleShortScore(const std::shared_ptr<SynthesisEngine>& engine) {
    BrellinClock clock(engine, 120.0);
    const std::vector<ScoreEvent> events = scoretest::shortScore().lowerToEvents();
    for (std::size_t index = 0; index < events.size(); ++index) {
        const ScoreEvent& event = events[index];
        auto note = std::make_shared<ConstantWriter>(event.channel, static_cast<float>(index + 1));
        engine->schedule(note, clock.sampleTime(event.beat));
        ASSERT_TRUE(engine->remove(note, clock.sampleTime(event.beat + event.gatedDuration())));
    }
}

void expectExactRuns(const std::vector<float>& melody, const std::vector<float>& bass) {
    ASSERT_EQ(melody.size(), bass.size());
    // Melody notes hold lowered indices 1-5, 7-9 and 11-16; the bass's are 6, 10 and 17.
    const std::vector<std::int64_t> starts{0,      24000,  32000,  40000,  48000,  120000, 144000,
                                           192000, 196800, 201600, 206400, 211200, 216000, 264000};
    const std::vector<float> melodyValues{1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16};
    std::vector<SampleRun> melodyRuns;
    for (std::size_t k = 0; k < starts.size(); ++k)
        melodyRuns.push_back({starts[k], k + 1 < starts.size() ? starts[k + 1] : 300000, melodyValues[k]});
    const std::vector<float> expectedMelody = expectedSamples(melodyRuns, melody.size());
    const std::vector<float> expectedBass =
        expectedSamples({{96000, 192000, 6}, {192000, 264000, 10}, {264000, 336000, 17}}, bass.size());
    for (std::size_t n = 0; n < melody.size(); ++n) {
        ASSERT_EQ(melody[n], expectedMelody[n]) << "melody sample " << n;
        ASSERT_EQ(bass[n], expectedBass[n]) << "bass sample " << n;
    }
}

TEST(ScorePlaybackTest, EveryNoteLandsOnItsExactSample) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    ASSERT_EQ(engine.blockSize(), blockSize);
    engine.start();
    scheduleShortScore(rig.engine);

    constexpr int blocks = 660;  // past the bass's last sample, 336000
    std::vector<float> melody;
    std::vector<float> bass;
    guardedRender(*rig.driver, [&] {
        for (int b = 0; b < blocks; ++b) {
            rig.driver->step(1);
            const std::vector<float> m = rig.bus(0);
            const std::vector<float> l = rig.bus(1);
            melody.insert(melody.end(), m.begin(), m.end());
            bass.insert(bass.end(), l.begin(), l.end());
        }
        return 0;
    });

    expectExactRuns(melody, bass);
    rig.drainFreesAndStop();
}

TEST(ScorePlaybackTest, AnOfflineRenderWritesEveryNoteOnItsExactSample) {
    TempFolder folder;
    const auto path = folder / "score.wav";
    // 660 blocks of 512 at 48 kHz.
    NRTRig rig(std::make_unique<NRTDriver>(path, 7.04, AudioFileFormat::wavFloat32), {.sampleRate = 48000.0});
    scheduleShortScore(rig.engine);
    rig.engine->start();

    const SoundFileContents file = readSoundFile(path);
    ASSERT_EQ(file.status, 0);
    ASSERT_EQ(file.info.frames, 660 * blockSize);
    std::vector<float> melody;
    std::vector<float> bass;
    for (std::int64_t f = 0; f < file.info.frames; ++f) {
        melody.push_back(file.at(f, 0));
        bass.push_back(file.at(f, 1));
    }
    expectExactRuns(melody, bass);
}

}  // namespace
}  // namespace fuzzmoor::test
