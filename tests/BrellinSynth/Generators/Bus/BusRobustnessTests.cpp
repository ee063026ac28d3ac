// What a bus generator does with a reference it cannot use: at construction a
// wrong kind of bus or width stops the program; at run time a bus outside the
// engine reads as silence and is never written, whatever the index arithmetic.
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/MixIn.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// One below the maximum, so the wrap falls inside a run of channels: from here channel 0 is max -
// 1, channel 1 is max, and channel 2 no longer fits in 64 bits.
constexpr std::int64_t nearMax = std::numeric_limits<std::int64_t>::max() - 1;
// The other extreme. Adding a channel number to it cannot wrap, but negating it or stepping below
// it would.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();

// With a step of 0 every sample of channel c is c + 1, which is what the pass-through cases below
// expect.
std::shared_ptr<Generator> threeChannels() { return TestSource::line({1.0, 2.0, 3.0}, 0.0); }

// Equality compares both vectors in length and element by element, so one changed sample on one
// bus makes two snapshots differ.
struct BusSnapshot {
    std::vector<float> audio;
    std::vector<float> control;
    friend bool operator==(const BusSnapshot&, const BusSnapshot&) = default;
};

// The values are copied out of the engine, so a snapshot taken before a render keeps the old state
// when the buses change afterwards.
BusSnapshot snapshot(GeneratorHarness& h) {
    BusSnapshot s;
    for (int b = 0; b < h.engine().numAudioBuses(); ++b) {
        const auto bus = h.audioBus(b);
        s.audio.insert(s.audio.end(), bus.begin(), bus.end());
    }
    s.control.assign(h.engine().controlBuses(), h.engine().controlBuses() + h.engine().numControlBuses());
    return s;
}

// Each case runs on its own harness with every bus preset to 0.5. A stray read then shows up as
// 0.5 instead of 0, and a stray write shows up as a difference between the two snapshots.
TEST(BusRobustnessTest, BusesOutsideTheEngineReadAsZerosAndAreNeverWritten) {
    // What a pull of the generator returns when its bus is missing. Readers and control writers
    // give zeros; audio writers hand their source's samples through although nothing is written.
    enum class Output { zeros, source };
    struct Case {
        std::string name;
        std::function<std::shared_ptr<Generator>()> make;
        Output output;
    };
    // Every run here lies wholly outside the engine: {-3, 3} ends at bus -1, and 256 and 4096 are
    // the first indices past the last audio and control bus. Runs that are partly inside are
    // tested elsewhere.
    const std::vector<Case> cases = {
        {"In.Audio, negative plain index", [] { return std::make_shared<In::Audio>(-1); }, Output::zeros},
        {"In.Audio, negative run", [] { return std::make_shared<In::Audio>(AudioBus{-3, 3}); }, Output::zeros},
        {"In.Audio, past the end", [] { return std::make_shared<In::Audio>(256, 2); }, Output::zeros},
        {"In.Audio, near the 64-bit maximum", [] { return std::make_shared<In::Audio>(nearMax, 4); }, Output::zeros},
        {"In.Audio, the 64-bit minimum", [] { return std::make_shared<In::Audio>(lowest, 4); }, Output::zeros},
        {"In.Control, negative", [] { return std::make_shared<In::Control>(ControlBus{-2, 2}); }, Output::zeros},
        {"In.Control, past the end", [] { return std::make_shared<In::Control>(4096); }, Output::zeros},
        {"In.Control, near the 64-bit maximum", [] { return std::make_shared<In::Control>(nearMax, 3); }, Output::zeros},
        {"MixIn.Audio, near the maximum and negative",
         [] { return std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{nearMax, 3}, {-9, 3}}); }, Output::zeros},
        {"Out.Audio, near the 64-bit maximum", [] { return Out::Audio::make(nearMax, threeChannels()); }, Output::source},
        {"Out.Audio, the 64-bit minimum", [] { return Out::Audio::make(lowest, threeChannels()); }, Output::source},
        {"Out.Audio, past the end", [] { return Out::Audio::make(AudioBus{256, 3}, threeChannels()); }, Output::source},
        {"ReplaceOut.Audio, near the maximum", [] { return ReplaceOut::Audio::make(nearMax, threeChannels()); }, Output::source},
        {"ReplaceOut.Audio, negative", [] { return ReplaceOut::Audio::make(-5, threeChannels()); }, Output::source},
        {"Out.Control, near the maximum", [] { return Out::Control::make(ControlBus{nearMax, 3}, threeChannels()); }, Output::zeros},
        {"Out.Control, negative", [] { return Out::Control::make(ControlBus{-4, 3}, 1.0); }, Output::zeros},
        {"ReplaceOut.Control, past the end", [] { return ReplaceOut::Control::make(4096, 1.0); }, Output::zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        for (int b = 0; b < h.engine().numAudioBuses(); ++b) h.fillAudioBus(b, 0.5f);
        std::fill_n(h.engine().controlBuses(), h.engine().numControlBuses(), 0.5f);
        const BusSnapshot before = snapshot(h);

        auto generator = c.make();
        // The segment is the last 64 frames of the block, since 448 + 64 = 512, so an index that
        // is wrong by a bus or a few frames would land in a neighbouring bus.
        const auto pulled = h.pull(generator, {.busOffset = 448, .length = 64});
        EXPECT_EQ(snapshot(h), before);
        // Without at least one channel the loop below would check nothing and the case would pass
        // unnoticed.
        ASSERT_GE(pulled.channelCount(), 1);
        for (int ch = 0; ch < pulled.channelCount(); ++ch) {
            // Channel 2 of a writer's source is expected to be 2 + 1.0 = 3.0; a reader's channel
            // is expected to be 0.
            const double expected = c.output == Output::zeros ? 0.0 : ch + 1.0;
            EXPECT_EQ(pulled.channel(ch), std::vector<double>(64, expected)) << "channel " << ch;
        }
        EXPECT_EQ(generator->floatValue(h.graph()), 0.0);
    }
}

// The range check applies to each channel, not to the start of the run. Channels 0 and 1 aim at
// buses -2 and -1 and are dropped, while channel 2 lands on bus 0 with its value 3.0. Bus 1 stays
// at zero because there is no channel 3.
TEST(BusRobustnessTest, AWriterStartingBelowBusZeroStillWritesTheChannelsThatLandInside) {
    GeneratorHarness h;
    h.pullRoots({Out::Audio::make(-2, threeChannels())}, {.busOffset = 0, .length = 4});
    EXPECT_EQ(h.audioBusSamples(0, 0, 4), std::vector<float>(4, 3.0f)) << "channel 2 of a run from bus -2 is bus 0";
    EXPECT_EQ(h.audioBusSamples(1, 0, 4), std::vector<float>(4, 0.0f));
}

// The harness, the generators and their vector exist before the guard does, so only rendering is
// measured. The same work runs first outside a branch and then inside one, because the writers
// take a different path there.
TEST(BusRobustnessTest, ComputesAllocateNothingOnTheRenderThread) {
    GeneratorHarness h;
    auto source = TestSource::line({0.1, 0.2}, 0.0);
    const std::vector<std::shared_ptr<Generator>> generators = {
        std::make_shared<In::Audio>(AudioBus{3, 2}),
        std::make_shared<In::Control>(ControlBus{3, 2}),
        std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{3, 2}, {5, 2}}, 0.5, 0.25),
        Out::Audio::make(10, source),
        ReplaceOut::Audio::make(AudioBus{12, 2}, source),
        Out::Control::make(ControlBus{10, 2}, source),
        ReplaceOut::Control::make(20, 0.5),
    };
    // Calls calculatedSamples directly, since h.pull keeps its samples in vectors of its own. Each
    // beginSegment opens a new segment, so the second round computes again instead of reading the
    // cache, and with another length: 100, then 412.
    const auto renderTwoSegments = [&] {
        for (const auto& segment : {GeneratorHarness::Segment{0, 100}, GeneratorHarness::Segment{100, 412}}) {
            const SynthGraph& graph = h.beginSegment(segment);
            for (const auto& g : generators) {
                g->calculatedSamples(graph, segment.length);
                g->floatValue(graph);
            }
        }
    };
    AllocationGuard guard;
    renderTwoSegments();
    {
        // Entering the branch is set-up rather than rendering, so the guard is paused for it. The
        // inner scope ends the pause before the second render.
        AllocationGuard::Pause pause;
        h.enterBranch();
    }
    renderTwoSegments();
}

// Both kinds of bus are accepted by the compiler, so the mistake can only be caught when the
// object is built. EXPECT_DEATH runs the statement in a child process and matches the text against
// its error output, so the test itself goes on.
TEST(BusRobustnessDeathTest, RefusesTheWrongKindOfBus) {
    EXPECT_DEATH(In::Audio(ControlBus{3, 1}), "In.Audio needs an audio bus");
    EXPECT_DEATH(In::Control(AudioBus{3, 1}), "In.Control needs a control bus");
    EXPECT_DEATH(Out::Audio::make(ControlBus{3, 1}, 1.0), "Out.Audio needs an audio bus");
    EXPECT_DEATH(ReplaceOut::Audio::make(ControlBus{3, 1}, 1.0), "ReplaceOut.Audio needs an audio bus");
    EXPECT_DEATH(Out::Control::make(AudioBus{3, 1}, 1.0), "Out.Control needs a control bus");
    EXPECT_DEATH(ReplaceOut::Control::make(AudioBus{3, 1}, 1.0), "ReplaceOut.Control needs a control bus");
}

// Two rules with two messages: a bus reference is refused when its width is negative, while a
// count passed beside a plain index must be at least 1, so 0 is refused there as well.
TEST(BusRobustnessDeathTest, RefusesNegativeOrMissingChannelCounts) {
    EXPECT_DEATH(In::Audio(AudioBus{3, -1}), "negative channel count");
    EXPECT_DEATH(In::Control(ControlBus{3, -1}), "negative channel count");
    EXPECT_DEATH(In::Audio(3, -1), "at least one channel");
    EXPECT_DEATH(In::Control(3, 0), "at least one channel");
    EXPECT_DEATH(Out::Audio::make(AudioBus{3, -2}, 1.0), "negative channel count");
    EXPECT_DEATH(Out::Control::make(ControlBus{3, -2}, 1.0), "negative channel count");
}

// The mix takes its width from its buses, so an empty list gives none. With {2, 2} and {6, 1}
// there would be no second channel to add to bus 3.
TEST(BusRobustnessDeathTest, RefusesAnEmptyOrMixedWidthMixIn) {
    EXPECT_DEATH(MixIn::Audio(std::vector<AudioBus>{}), "at least one bus");
    EXPECT_DEATH(MixIn::Audio(std::vector<AudioBus>{{2, 2}, {6, 1}}), "same channel count");
}

// The length of 13 is harmless by itself; the sum is what counts. 500 + 13 = 513 is one frame past
// the block of 512.
TEST(BusRobustnessDeathTest, AudioRateComputesRefuseASegmentPastTheBlock) {
    // Functions rather than finished generators, so that each generator is built inside the
    // statement that is expected to die.
    const std::vector<std::function<std::shared_ptr<Generator>()>> makers = {
        [] { return std::make_shared<In::Audio>(3); },
        [] { return std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{3, 1}}); },
        [] { return Out::Audio::make(3, 1.0); },
        [] { return ReplaceOut::Audio::make(3, 1.0); },
    };
    for (const auto& make : makers) {
        EXPECT_DEATH(
            {
                GeneratorHarness h;
                h.pull(make(), {.busOffset = 500, .length = 13});
            },
            "segment outside the block");
    }
}

}  // namespace
}  // namespace fuzzmoor::test
