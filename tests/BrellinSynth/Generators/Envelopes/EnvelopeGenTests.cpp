/*
 * Exercises envelope playback and envelope look-up, at audio and at control rate. Tests build an
 * Envelope with breakpoints(), wrap it in a generator, and pull it through render(), the harness
 * or a whole engine rig. Expected values are counted in samples at 48 kHz, where sample k already
 * stands k + 1 steps into its segment, so a segment of N samples reaches its end level on sample N
 * - 1. Playback keeps a position, a gate state and a done flag from pull to pull, so the checks
 * depend on the order of pulls. Catalogue rows at the end offer the four generators for
 * conformance checks.
 */
#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"

#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Envelopes/EnvelopePacketError.h"
#include "BrellinSynth/Generators/Envelopes/EnvelopePoll.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/TestSignals.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::DoneAction;
using brellin::Envelope;
using brellin::EnvelopeCurve;
namespace EnvelopeGen = brellin::EnvelopeGen;
namespace EnvelopePoll = brellin::EnvelopePoll;
using namespace std::chrono_literals;

// There is one more level than there are durations, and segment i runs from level i to level i +
// 1. Without curves the segments are linear. The loop and release nodes are indices into the
// levels.
Envelope breakpoints(std::vector<double> levels, std::vector<double> durations,
                     std::vector<EnvelopeCurve> curves = {}, std::optional<std::int64_t> loopNode = {},
                     std::optional<std::int64_t> releaseNode = {}) {
    return Envelope(Envelope::Breakpoints{.levels = std::move(levels), .durations = std::move(durations),
                                          .curves = std::move(curves), .loopNode = loopNode,
                                          .releaseNode = releaseNode});
}

/// `total` samples of channel 0, pulled in segments of `segment` under the guard.
std::vector<double> render(GeneratorHarness& h, brellin::Generator& generator, int total, int segment = 512) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(total));
    while (static_cast<int>(out.size()) < total) {
        // The last segment is cut short so that exactly `total` samples are rendered; the
        // generator's position is then known to the sample for the next call.
        const int n = std::min(segment, total - static_cast<int>(out.size()));
        brellin::BlockResult result;
        {
            // The guard covers the compute alone. Growing the test's own vector happens after it
            // has gone out of scope.
            AllocationGuard guard;
            result = generator.calculatedSamples(h.beginSegment({0, n}), n);
        }
        out.insert(out.end(), result.channel(0), result.channel(0) + n);
    }
    return out;
}

// The envelope argument replaces whatever p.envelope holds, so callers fill in only the other
// parameters.
std::shared_ptr<EnvelopeGen::Audio> audioEnvelope(const Envelope& envelope, EnvelopeGen::Parameters p = {}) {
    p.envelope = envelope;
    return EnvelopeGen::Audio::make(p);
}

// ---- End to end -----------------------------------------------------------------

TEST(EnvelopeGenTest, ALinearEnvelopeLandsOnItsBreakpointsAndEnds) {
    GeneratorHarness h;
    // Each segment is 0.01 * 48000 = 480 samples. Pulls of 300 put both breakpoints, at 480 and
    // 960, inside a pull, so a segment change in mid-block is covered as well.
    auto env = audioEnvelope(breakpoints({0, 1, 0}, {0.01, 0.01}), {.doneAction = DoneAction::freeNode});
    const std::vector<double> out = render(h, *env, 1200, 300);
    for (int k = 0; k < 480; ++k) ASSERT_NEAR(out[static_cast<std::size_t>(k)], (k + 1) / 480.0, 1e-15) << k;
    EXPECT_EQ(out[479], 1.0);
    // The fall starts one step down: sample 480 is 1 - 1/480, so the peak is heard once, at 479.
    for (int k = 480; k < 960; ++k) ASSERT_NEAR(out[static_cast<std::size_t>(k)], 1.0 - (k - 479) / 480.0, 1e-15) << k;
    EXPECT_EQ(out[959], 0.0);
    for (std::size_t k = 960; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0) << k;
    EXPECT_TRUE(env->hasEnded());
    EXPECT_TRUE(env->isDone());
}

// Plays one poll by hand. The clock moves first so that the poll is due; the empty sync then
// returns only when work queued before it on the utility queue has run, and the pump comes last to
// run what is waiting on the main side.
void autoFreeTick(EngineRig& rig) {
    rig.main.clock().advance(10ms);
    rig.engine->utilityQueue().sync([] {});
    rig.main.pump();
}

TEST(EnvelopeGenTest, AFinishedEnvelopesSynthesizerLeavesTheTreeWithinOnePoll) {
    EngineRig rig;
    rig.engine->start();
    std::shared_ptr<EnvelopeGen::Audio> env;
    auto synth = std::make_shared<brellin::ClosureSynthesizer>(brellin::ValidBus(0), [&] {
        // The closure also stores the envelope outside, so the test can ask for its flags while
        // the synthesizer plays it and after the synthesizer has left the tree.
        env = audioEnvelope(breakpoints({0, 1, 0}, {0.01, 0.01}), {.doneAction = DoneAction::freeNode});
        return brellin::ValidGeneratorInput(env);
    });
    rig.engine->add(synth);
    guardedRender(*rig.driver, [&] { rig.driver->step(1); return 0; });  // samples 0 ... 511
    EXPECT_FALSE(env->isDone());
    guardedRender(*rig.driver, [&] { rig.driver->step(1); return 0; });  // 960 falls in here
    // The envelope's last sample, 959, is number 447 of the second block.
    EXPECT_EQ(rig.bus(0)[959 - 512], 0.0f);
    EXPECT_TRUE(env->isDone());
    // Being done only raises a flag; the synthesizer leaves the tree when the poll sees it.
    autoFreeTick(rig);
    EXPECT_FALSE(rig.engine->nodeTreeMirror().contains(synth.get()));
    rig.drainFreesAndStop();
}

TEST(EnvelopeGenTest, TheReleaseStartsOnTheFirstBlockThatReadsTheGateClosed) {
    struct Case {
        // held is the release node's level after scaling: 0.5 * scale + bias, so 0.5 * 2 + 0.25 =
        // 1.25 in the second case.
        double scale, bias, held;
    };
    for (const Case c : {Case{1.0, 0.0, 0.5}, Case{2.0, 0.25, 1.25}}) {
        SCOPED_TRACE(c.held);
        EngineRig rig;
        rig.engine->start();
        auto gate = std::make_shared<brellin::StampedSwitch>(brellin::StampedSwitch::Parameters{.initial = 1.0});
        // The gate closes in the middle of a block, but the envelope reads it once per block.
        // Block 19 therefore still holds, and the release starts at 20 * 512 = 10240, not at
        // 10000.
        ASSERT_TRUE(gate->post(0.0, 10000));  // inside block 19: samples 9728 ... 10239
        std::shared_ptr<EnvelopeGen::Audio> env;
        rig.engine->add(std::make_shared<brellin::ClosureSynthesizer>(brellin::ValidBus(0), [&] {
            env = audioEnvelope(breakpoints({0, 1, 0.5, 0}, {0.01, 0.01, 0.02}, {}, {}, 2),
                                {.levelScale = c.scale, .levelBias = c.bias, .gate = gate});
            return brellin::ValidGeneratorInput(env);
        }));
        std::vector<float> heard;
        guardedRender(*rig.driver, [&] {
            // 24 blocks are 12288 samples, enough for the release to end at 10240 + 960 = 11200.
            for (int b = 0; b < 24; ++b) {
                rig.driver->step(1);
                const std::vector<float> bus = rig.bus(0);
                heard.insert(heard.end(), bus.begin(), bus.end());
            }
            return 0;
        });
        // Attack and decay take 480 samples each, so the level is held from 960 on. Bus samples
        // are floats, hence the casts before exact comparison.
        for (int k = 960; k < 10240; ++k) ASSERT_EQ(heard[static_cast<std::size_t>(k)], static_cast<float>(c.held)) << k;
        EXPECT_LT(heard[10240], static_cast<float>(c.held));
        // The release lasts 0.02 * 48000 = 960 samples. The one before the last is still above the
        // bias, and the last is the end level 0 scaled, which leaves exactly the bias.
        EXPECT_GT(heard[10240 + 958], static_cast<float>(c.bias));
        EXPECT_EQ(heard[10240 + 959], static_cast<float>(c.bias));
        EXPECT_TRUE(env->hasEnded());
        rig.drainFreesAndStop();
    }
}

// For every curve the incremental steps land where the closed forms do, and
// a segment's last sample is its end level exactly (its start for hold).
TEST(EnvelopeGenTest, EveryCurveAgreesWithTheLookUpAndEndsExactly) {
    const EnvelopeCurve curves[] = {EnvelopeCurve::lin,    EnvelopeCurve::exponential, EnvelopeCurve::sine,
                                    EnvelopeCurve::welch,  EnvelopeCurve::step,        EnvelopeCurve::hold,
                                    EnvelopeCurve::squared, EnvelopeCurve::cubed,      EnvelopeCurve::custom(-4.0),
                                    EnvelopeCurve::custom(3.0)};
    for (const EnvelopeCurve& curve : curves) {
        // One rise and one fall. Both levels are nonzero and of one sign, so the exponential curve
        // has a true closed form here; levels at or across 0 are covered by the edge cases below.
        for (const auto& levels : {std::vector<double>{0.25, 1.0}, std::vector<double>{1.0, 0.001}}) {
            SCOPED_TRACE(testing::Message() << "curve " << static_cast<int>(curve.curveCase()) << " param "
                                            << curve.parameter() << " from " << levels[0]);
            GeneratorHarness h;
            const Envelope envelope = breakpoints(levels, {0.001}, {curve});  // 48 samples
            auto env = audioEnvelope(envelope);
            const std::vector<double> out = render(h, *env, 48);
            // The look-up is asked directly through level(), without being pulled.
            EnvelopePoll::Audio poll({.envelope = envelope});
            // The last sample is the segment's own end (its start for hold),
            // where the look-up at the envelope's end gives the last level.
            for (int k = 0; k < 47; ++k) {
                // The time is that of step k + 1, since the first sample is already one step into
                // the segment. The tolerance below leaves room for rounding that builds up over
                // the incremental steps.
                const double t = 0.001 * (k + 1) / 48.0;
                ASSERT_NEAR(out[static_cast<std::size_t>(k)], poll.level(t), 1e-9) << k;
                ASSERT_NEAR(out[static_cast<std::size_t>(k)], envelope.valueAtTime(t), 1e-9) << k;
            }
            EXPECT_EQ(out[47], curve == EnvelopeCurve::hold ? levels[0] : levels[1]);
        }
    }
}

// ---- The Part's edge cases ------------------------------------------------------

TEST(EnvelopeGenTest, EdgeCasesPlayAsTheRulesSay) {
    // A case is played from the start for as many samples as it lists; trailing values show what
    // is held after the end.
    struct Case {
        const char* name;
        Envelope envelope;
        brellin::ValidGeneratorInput timeScale;
        std::vector<double> expected;  // the first samples
    };
    const double third = 1.0 / 3.0;
    // Exponentials that touch or cross 0, and custom curves very near 0, play as straight lines:
    // from -1 to 1 in three steps gives -1/3, 1/3, 1. A step curve takes its end level from the
    // first sample. A length of 2.5 samples climbs by 1/2.5 = 0.4 and lands on its end at the
    // third sample. With a time scale of 0 or below, each segment still takes one sample, so the
    // levels 1, 0.5 and 2 are heard in turn.
    const Case cases[] = {
        // 3 samples (N = 3 at 1 ms over 48 kHz / 16): fractions 1/3, 2/3, 1.
        {"exponential from 0", breakpoints({0, 1}, {3 / 48000.0}, {EnvelopeCurve::exponential}), 1.0,
         {third, 2 * third, 1.0, 1.0}},
        {"exponential through 0", breakpoints({-1, 1}, {3 / 48000.0}, {EnvelopeCurve::exponential}), 1.0,
         {-1 + 2 * third, -1 + 4 * third, 1.0, 1.0}},
        {"custom near 0", breakpoints({0, 1}, {3 / 48000.0}, {EnvelopeCurve::custom(0.0005)}), 1.0,
         {third, 2 * third, 1.0, 1.0}},
        {"step", breakpoints({0, 1, 0.5}, {3 / 48000.0, 3 / 48000.0}, {EnvelopeCurve::step, EnvelopeCurve::step}), 1.0,
         {1.0, 1.0, 1.0, 0.5}},
        {"2.5 samples", breakpoints({0, 1}, {2.5 / 48000.0}), 1.0, {0.4, 0.8, 1.0, 1.0}},
        {"time scale 0", breakpoints({0, 1, 0.5, 2}, {1.0, 1.0, 1.0}), 0.0, {1.0, 0.5, 2.0, 2.0}},
        {"time scale -1", breakpoints({0, 1, 0.5, 2}, {1.0, 1.0, 1.0}), -1.0, {1.0, 0.5, 2.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto env = audioEnvelope(c.envelope, {.timeScale = c.timeScale});
        const std::vector<double> out = render(h, *env, static_cast<int>(c.expected.size()));
        for (std::size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-15) << k;
    }
}

TEST(EnvelopeGenTest, TheGateIsReadOnlyWithANodeAndItsReleaseIsForLife) {
    GeneratorHarness h;
    // Neither node: a closed gate is never pulled and changes nothing.
    auto closed = TestSource::constant(0.0);
    auto env = audioEnvelope(breakpoints({0, 1}, {0.001}), {.gate = closed});
    const std::vector<double> out = render(h, *env, 64, 16);
    // The source counts its computes, so 0 proves that the gate was not even pulled.
    EXPECT_EQ(closed->computes, 0);
    EXPECT_EQ(out[47], 1.0);

    // A gate read closed once, during the attack, and open ever after: the
    // envelope stays released, so it passes the release node without holding.
    auto gate = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) { return compute == 1 ? 0.0 : 1.0; });
    // The attack fills the first two pulls of 8, and the release node is node 1, the peak. An
    // unreleased envelope would stay at 1 there; this one goes on down and reaches 0 at sample 31.
    auto held = audioEnvelope(breakpoints({0, 1, 0}, {16 / 48000.0, 16 / 48000.0}, {}, {}, 1), {.gate = gate});
    const std::vector<double> played = render(h, *held, 40, 8);
    EXPECT_EQ(played[15], 1.0);
    EXPECT_EQ(played[31], 0.0);
    EXPECT_TRUE(held->hasEnded());
}

TEST(EnvelopeGenTest, TheLoopDoneActionRestartsInTheSameSample) {
    GeneratorHarness h;
    auto env = audioEnvelope(breakpoints({0, 1}, {4 / 48000.0}), {.doneAction = DoneAction::loop});
    // After the end level 1.0 comes 0.25, the first step of the new pass. The start level 0 is not
    // played again, so the loop's period is exactly 4 samples.
    EXPECT_EQ(render(h, *env, 9), (std::vector<double>{0.25, 0.5, 0.75, 1.0, 0.25, 0.5, 0.75, 1.0, 0.25}));
    EXPECT_FALSE(env->hasEnded());
}

TEST(EnvelopeGenTest, ALoopNodeRepeatsUntilTheGateClosesThenFinishesItsPass) {
    GeneratorHarness h;
    std::atomic<bool> open{true};
    auto gate = std::make_shared<TestSource>(1, [&](int, std::int64_t) { return open.load() ? 1.0 : 0.0; });
    // Each segment is 48 samples. With loop node 1 and release node 3, the part that repeats is
    // the segment from 1 to 0.2: on reaching node 2 the envelope jumps back to node 1, and the
    // segment down to 0 plays only after the gate has closed.
    auto env = audioEnvelope(breakpoints({0, 1, 0.2, 0}, {0.001, 0.001, 0.001}, {}, 1, 3),
                             {.gate = gate, .doneAction = DoneAction::freeNode});
    const std::vector<double> looping = render(h, *env, 48 * 5, 16);
    // Pass 0 is the attack, which is why the checks start at 1. Each pass begins one step below 1,
    // at 1 - 0.8/48, and ends on exactly 0.2.
    for (int pass = 1; pass < 5; ++pass) {
        EXPECT_EQ(looping[static_cast<std::size_t>(48 * pass + 47)], 0.2) << pass;
        EXPECT_NEAR(looping[static_cast<std::size_t>(48 * pass)], 1.0 - 0.8 / 48, 1e-12) << pass;
    }
    open = false;  // read closed at the next block: sample 240, the first of pass 5
    // The gate closes between two pulls, at sample 240 = 5 * 48, just as a new pass begins.
    // Closing it does not cut that pass short.
    const std::vector<double> closing = render(h, *env, 48 * 3, 16);
    EXPECT_EQ(closing[47], 0.2);  // pass 5 is played out
    EXPECT_EQ(closing[95], 0.0);  // then the last segment, down to exactly 0
    EXPECT_TRUE(env->hasEnded());
    EXPECT_TRUE(env->isDone());
}

// ---- New envelopes ---------------------------------------------------------------

TEST(EnvelopeGenTest, NewEnvelopesContinueAtTheirIndexAndNeverLowerTheDoneFlag) {
    GeneratorHarness h;
    auto env = audioEnvelope(breakpoints({0, 1, 2, 3}, {1e-3, 1e-3, 1e-3}), {.doneAction = DoneAction::freeNode});
    // 100 samples are two whole segments of 48 and 4 samples of the third, whose index is 2.
    render(h, *env, 100);  // into segment 2
    // Fewer segments than the current index: on from the new last segment's start.
    ASSERT_TRUE(env->setEnvelope(breakpoints({5, 6, 7}, {48 / 48000.0, 2 / 48000.0})));
    // The new envelope has only segments 0 and 1, so play goes on at segment 1, from 6 to 7 in two
    // samples: 6.5, 7. Its first segment is skipped, and the third sample holds the end.
    EXPECT_EQ(render(h, *env, 3), (std::vector<double>{6.5, 7.0, 7.0}));
    EXPECT_TRUE(env->hasEnded());
    EXPECT_TRUE(env->isDone());
    // A new envelope sets an ended generator playing again, so hasEnded() falls back to false. The
    // done flag stays up, because whoever acts on it may already have seen it.
    ASSERT_TRUE(env->setEnvelope(breakpoints({0, 4}, {1.0})));
    render(h, *env, 1);
    EXPECT_FALSE(env->hasEnded());
    EXPECT_TRUE(env->isDone());
}

TEST(EnvelopeGenTest, TheQueueHoldsFourAndAnUnpackableEnvelopeThrowsOnTheControlSide) {
    GeneratorHarness h;
    auto env = audioEnvelope(breakpoints({0, 1}, {0.01}));
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(env->setEnvelope(breakpoints({0, 2}, {0.01})));
    // A full queue refuses the fifth envelope with false and keeps the four it holds.
    EXPECT_FALSE(env->setEnvelope(breakpoints({0, 3}, {0.01})));
    std::vector<double> many(34, 0.5);
    // The queue is still full here, yet the call throws instead of returning false: an envelope
    // with 33 segments fails to pack before the queue is tried.
    EXPECT_THROW(env->setEnvelope(breakpoints(many, std::vector<double>(33, 0.01))), brellin::EnvelopePacketError);
    EXPECT_THROW(EnvelopeGen::Audio::make({.envelope = breakpoints(many, std::vector<double>(33, 0.01))}),
                 brellin::EnvelopePacketError);
    // The four drain one per compute; the first compute plays the first.
    EXPECT_NEAR(render(h, *env, 1)[0], 2.0 / 480.0, 1e-15);
}

// ---- Control rate ----------------------------------------------------------------

TEST(EnvelopeGenTest, TheControlClassStepsPerSampleAndRampsPerCompute) {
    GeneratorHarness h;  // control blocks of 64
    auto env = EnvelopeGen::Control::make({.envelope = breakpoints({0, 1}, {128 / 48000.0})});
    // A compute moves the envelope on by its own sample count and ramps the output to the level
    // found there. The first ends at 64/128 = 0.5, so its sample 31 is halfway, 0.25; the second,
    // only 32 long, ends at 96/128 = 0.75.
    const GeneratorHarness::Pulled first = h.pull(env, {0, 96});  // computes of 64 and 32
    EXPECT_DOUBLE_EQ(first.channel(0)[31], 0.25);
    EXPECT_EQ(first.channel(0)[63], 0.5);
    EXPECT_EQ(first.channel(0)[95], 0.75);
    // Two envelopes queued: a render segment of two computes installs one.
    ASSERT_TRUE(env->setEnvelope(breakpoints({0, 10}, {128 / 48000.0})));
    ASSERT_TRUE(env->setEnvelope(breakpoints({0, 20}, {128 / 48000.0})));
    // The new envelope takes over at the current position, 96 of 128, so the first compute of 64
    // runs past its end and lands on 10.
    const GeneratorHarness::Pulled second = h.pull(env, {0, 128});
    EXPECT_EQ(second.channel(0)[63], 10.0);  // positions 96 ... 127 of the new envelope, then its end
    EXPECT_EQ(second.channel(0)[127], 10.0);  // ended on it: the second waits
    // The waiting envelope is installed at the next render segment. The previous one had ended, so
    // this one plays from its start: 8 of 128 samples towards 20 give 1.25.
    const GeneratorHarness::Pulled third = h.pull(env, {0, 8});
    EXPECT_EQ(third.channel(0)[7], 20.0 * 8 / 128);
}

TEST(EnvelopeGenTest, TheControlClassWithoutSegmentsHoldsItsLevelAndNeverEnds) {
    GeneratorHarness h;
    // With a single level and no segments there is no end to reach, so the done action never
    // fires. The level held is 0.5 * 2 + 1 = 2.
    auto env = EnvelopeGen::Control::make(
        {.envelope = breakpoints({0.5}, {}), .levelScale = 2.0, .levelBias = 1.0, .doneAction = DoneAction::freeNode});
    EXPECT_EQ(h.pull(env, {0, 64}).channel(0)[63], 2.0);
    EXPECT_FALSE(env->isDone());
}

// ---- Envelope polling ------------------------------------------------------------

TEST(EnvelopePollTest, LooksUpTheLevelAtATimeWhateverTheNodes) {
    GeneratorHarness h;
    // The same look-ups run without nodes and with loop node 0 and release node 2; the nodes must
    // make no difference. Times before 0 give the first level and times past the end the last.
    for (const auto& [loopNode, releaseNode] : {std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>{},
                                                {0, 2}}) {
        const Envelope envelope = breakpoints({0, 1, 0}, {1, 1}, {}, loopNode, releaseNode);
        const std::pair<double, double> cases[] = {{-1, 0}, {0, 0}, {0.5, 0.5}, {1, 1}, {1.5, 0.5}, {2, 0}, {3, 0}};
        for (const auto& [time, level] : cases) {
            auto poll = std::make_shared<EnvelopePoll::Audio>(
                EnvelopePoll::Parameters{.envelope = envelope, .time = time, .levelScale = 2.0, .levelBias = 1.0});
            // Scale and bias apply after the look-up: at time 0.5 the level 0.5 becomes 1 + 2 *
            // 0.5 = 2.
            EXPECT_EQ(h.pull(poll, {0, 4}).channel(0),
                      std::vector<double>(4, 1.0 + 2.0 * level))
                << time;
        }
    }
    // A zero-length segment is passed over.
    EnvelopePoll::Audio skip({.envelope = breakpoints({0, 1, 5, 0}, {1, 0, 1})});
    // Nodes 1 and 2 both lie at time 1, with levels 1 and 5; the later one counts.
    EXPECT_EQ(skip.level(1.0), 5.0);
}

TEST(EnvelopePollTest, AnAudioRateTimeIsLookedUpPerSample) {
    GeneratorHarness h;
    // This source is not set running, so its index starts again at 0 with each pull and both pulls
    // below read times from 0 on. At i = 9 the time is 2.25, past the envelope's end.
    auto time = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.25 * static_cast<double>(i); });
    auto poll = std::make_shared<EnvelopePoll::Audio>(
        EnvelopePoll::Parameters{.envelope = breakpoints({0, 1, 0}, {1, 1}), .time = time});
    EXPECT_EQ(h.pull(poll, {0, 10}).channel(0), (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0, 0}));
    // A new envelope is read at the same times from the next compute.
    ASSERT_TRUE(poll->setEnvelope(breakpoints({0, 2}, {2})));
    EXPECT_EQ(h.pull(poll, {0, 3}).channel(0), (std::vector<double>{0, 0.25, 0.5}));
}

TEST(EnvelopeGenTest, PullsAllocateNothingAndSplitPullsGiveTheSameBits) {
    const Envelope envelope = breakpoints({0, 1, 0.3, 0}, {0.004, 0.003, 0.005},
                                          {EnvelopeCurve::sine, EnvelopeCurve::custom(-4.0), EnvelopeCurve::welch}, 0, 2);
    GeneratorHarness h;
    auto time = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i / 48000.0; });
    time->running = true;
    // Everything that needs memory, generators and segment list alike, is made before the guard
    // goes up, so that the guarded rounds measure pulls alone.
    const std::vector<std::shared_ptr<brellin::Generator>> generators{
        audioEnvelope(envelope, {.doneAction = DoneAction::loop}),
        EnvelopeGen::Control::make({.envelope = envelope, .gate = 0.0}),
        std::make_shared<EnvelopePoll::Audio>(EnvelopePoll::Parameters{.envelope = envelope, .time = time}),
        std::make_shared<EnvelopePoll::Control>(EnvelopePoll::Parameters{.envelope = envelope, .time = 0.002}),
    };
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        for (int round = 0; round < 4; ++round) h.pullRoots(generators, segments);
    }
    auto whole = audioEnvelope(envelope, {.doneAction = DoneAction::loop});
    auto split = audioEnvelope(envelope, {.doneAction = DoneAction::loop});
    for (int block = 0; block < 3; ++block) {
        const std::vector<double> a = h.pull(whole, {0, 512}).channel(0);
        std::vector<double> b;
        // The same block is pulled whole and in uneven parts, and the samples must match exactly,
        // not nearly. State that depended on where a pull ends would show up here, or in a later
        // block, as a difference in the last bits.
        for (const auto& segment : GeneratorHarness::splitBlock(512, {1, 200, 201})) {
            const GeneratorHarness::Pulled part = h.pull(split, segment);
            b.insert(b.end(), part.channel(0).begin(), part.channel(0).end());
        }
        ASSERT_EQ(a, b) << block;
    }
}

// ---- Conformance ------------------------------------------------------------------

Envelope conformanceEnvelope() { return breakpoints({0, 1, 0.5, 0}, {0.01, 0.01, 0.02}, {}, {}, 2); }

FUZZMOOR_CONFORMANCE_ROW(EnvelopeGenAudio) {
    ConformanceRow row;
    row.name = "EnvelopeGen.Audio";
    row.make = [](GeneratorHarness&) { return EnvelopeGen::Audio::make({.envelope = conformanceEnvelope()}); };
    row.rateClass = RateClass::audio;
    // The marker is set on the two envelope players, which take a done action, and not on the two
    // look-ups.
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(EnvelopeGenControl) {
    ConformanceRow row;
    row.name = "EnvelopeGen.Control";
    row.make = [](GeneratorHarness&) { return EnvelopeGen::Control::make({.envelope = conformanceEnvelope()}); };
    row.rateClass = RateClass::controlBlockControl;
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(EnvelopePollAudio) {
    ConformanceRow row;
    row.name = "EnvelopePoll.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<EnvelopePoll::Audio>(
            EnvelopePoll::Parameters{.envelope = conformanceEnvelope(), .time = TestSource::line({0.0}, 1e-4)});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(EnvelopePollControl) {
    ConformanceRow row;
    row.name = "EnvelopePoll.Control";
    row.make = [](GeneratorHarness&) {
        // Time 0.015 lies halfway through the segment from 1 to 0.5, so the look-up stays at 0.75.
        return std::make_shared<EnvelopePoll::Control>(
            EnvelopePoll::Parameters{.envelope = conformanceEnvelope(), .time = 0.015});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test
