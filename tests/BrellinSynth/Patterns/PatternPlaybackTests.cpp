// Patterns read on the control side place notes at exact engine sample times:
// a melody of scheduled synths, each holding its frequency on a bus for one
// span that an oscillator plays, and clicks on the beats of a tempo clock
// gated by a Euclidean rhythm. Rendered on the stepping driver, the render
// thread guarded.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Patterns/Pattern.h"
#include "BrellinSynth/Patterns/UnitConversions.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedRender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The tests divide sample counts by this to get the number of blocks to render.
constexpr int blockSize = 512;
// Shared by the writers and BusSine; both must use the same bus for a note to be heard.
constexpr int frequencyBus = 5;

/// Plays the frequency on `frequencyBus` out of bus 0.
class BusSine final : public SynthesizerBase {
public:
    // The oscillator takes its frequency from the bus, so whichever writer is active sets the
    // pitch without the synth being touched.
    void build() override {
        output(ValidBus(std::int64_t{0}),
               std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = input(ValidBus(std::int64_t{frequencyBus}))}));
    }
};

/// Renders `blocks` blocks under the guard and returns buses 0 and `frequencyBus` end to end.
std::pair<std::vector<float>, std::vector<float>> render(EngineRig& rig, int blocks) {
    std::vector<float> out;
    std::vector<float> frequency;
    out.reserve(static_cast<std::size_t>(blocks) * blockSize);
    frequency.reserve(static_cast<std::size_t>(blocks) * blockSize);
    guardedRender(*rig.driver, [&] {
        for (int b = 0; b < blocks; ++b) {
            // One block per step, copied out straight after it, so that index n of the joined
            // vectors is engine sample time n. The tests rely on that equality.
            rig.driver->step(1);
            const std::vector<float> o = rig.bus(0);
            const std::vector<float> f = rig.bus(frequencyBus);
            out.insert(out.end(), o.begin(), o.end());
            frequency.insert(frequency.end(), f.begin(), f.end());
        }
        return 0;
    });
    return {out, frequency};
}

/// Rising zero crossings, interpolated, over [from, to): cycles per second.
double measuredPitch(const std::vector<float>& s, int from, int to, double sampleRate) {
    // A negative value marks that no crossing has been found yet.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (int i = from; i + 1 < to; ++i) {
        // A sample of exactly 0 counts as below, so a crossing that lands on it is counted once.
        if (s[i] <= 0.0f && s[i + 1] > 0.0f) {
            // Places the crossing between the two samples on a straight line: -0.25 followed by
            // 0.75 crosses at i + 0.25. The divisor cannot be 0, since the first sample is not
            // positive and the second is.
            const double at = i + static_cast<double>(s[i]) / (static_cast<double>(s[i]) - s[i + 1]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 cycles. Three crossings over 200 samples at 48000 give 2 / 200 ×
    // 48000 = 480 Hz; fewer than two give 0.
    return crossings > 1 ? (crossings - 1) / (last - first) * sampleRate : 0.0;
}

TEST(PatternPlaybackTest, APatternPlaysAMelodySampleExactly) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.add(std::make_shared<BusSine>());
    auto melody = Pattern<double>::map(Pattern<double>::sequence({60, 64, 67, 72}, -1, 0), midiToHz);
    // A quarter of a second at 48000 samples per second.
    constexpr int span = 12000;
    std::vector<double> notes;
    std::vector<std::shared_ptr<ConstantWriter>> writers;
    for (int k = 0; k < 16; ++k) {
        notes.push_back(*melody.next());
        auto writer = std::make_shared<ConstantWriter>(frequencyBus, static_cast<float>(notes.back()));
        // A note is removed at the very sample where the next begins, so the bus has neither a gap
        // nor an overlap. One sample of error either way would fail the check below.
        engine.schedule(writer, std::int64_t{span} * k);
        ASSERT_TRUE(engine.remove(writer, std::int64_t{span} * (k + 1)));
        writers.push_back(writer);
    }
    // 16 × 12000 / 512 is exactly 375 blocks, so the render stops where the last note ends.
    const auto [out, frequency] = render(rig, 16 * span / blockSize);
    // Integer division maps a sample to its note: 11999 / 12000 is note 0 and 12000 / 12000 is
    // note 1.
    for (std::size_t n = 0; n < frequency.size(); ++n)
        ASSERT_EQ(frequency[n], static_cast<float>(notes[n / span])) << "sample " << n;
    const double expected[] = {261.63, 329.63, 392.00, 523.25};
    // Measuring starts 100 samples into each note, clear of the change of pitch. The melody has
    // four notes, hence k % 4.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(measuredPitch(out, k * span + 100, (k + 1) * span, 48000.0), expected[k % 4], 0.05) << "note " << k;
    rig.drainFreesAndStop();
}

TEST(PatternPlaybackTest, APatternPlacesNotesOnTheClock) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    BrellinClock clock(rig.engine, 120.0);
    auto durations = Pattern<double>::sequence({0.5, 0.25, 0.25, 1.0}, 2, 0);
    auto gates = euclideanRhythm(3, 8, 0);
    std::vector<std::int64_t> expected;
    std::vector<std::shared_ptr<ConstantWriter>> clicks;
    double beat = 0.0;
    // The durations end the loop after two passes, eight values; the rhythm itself loops without
    // end.
    while (const std::optional<double> duration = durations.next()) {
        // A gate is taken for every duration and the beat advances on rests too, so rhythm and
        // durations stay in step. The beats run 0, 0.5, 0.75, 1, 2, 2.5, 2.75, 3, and gates 0, 3
        // and 6 open at beats 0, 1 and 2.75.
        if (*gates.next()) {
            const std::int64_t at = clock.sampleTime(beat);
            auto click = std::make_shared<ConstantWriter>(frequencyBus, 1.0f);
            engine.schedule(click, at);
            // Removal one sample later makes the click a single non-zero sample, so each one gives
            // a single entry in clicked.
            ASSERT_TRUE(engine.remove(click, at + 1));
            clicks.push_back(click);
            // At 120 beats per minute a beat lasts 24000 samples, worked out here without the
            // clock so that the two can be compared. Beat 2.75 is sample 66000.
            expected.push_back(static_cast<std::int64_t>(beat * 24000));
        }
        beat += *duration;
    }
    EXPECT_EQ(expected, (std::vector<std::int64_t>{0, 24000, 66000}));
    // The division rounds down to 468 blocks, still far beyond the last click.
    const auto [out, heard] = render(rig, 5 * 48000 / blockSize);
    std::vector<std::int64_t> clicked;
    for (std::size_t n = 0; n < heard.size(); ++n)
        if (heard[n] != 0.0f) clicked.push_back(static_cast<std::int64_t>(n));
    EXPECT_EQ(clicked, expected);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
