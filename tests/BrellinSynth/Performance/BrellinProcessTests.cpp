// Processes on a stepping-driver engine: a play on its exact sample, the
// envelope's own end tearing it down, releases, targets, and what the
// teardown gives back.
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/BrellinProcessContext.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedSteps.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NodeTreeQueries.h"
#include "tests/support/SoxTools.h"
#include "tests/support/TempFolder.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Plays processes on a rig whose audio blocks, clock and main thread move only when a test moves
// them, then compares rendered samples, states, node order and free buses with exact values. A
// usual run is play, main-thread pumps for the body and its adds, driver steps of 512 samples, a
// watcher tick that claims the ended process, and a pump for its teardown. The order matters: an
// add or a teardown shows only after its pump, and a group free reaches the render with a later
// step. Small builders supply the envelopes, a constant-writing body and a claimed neighbour.
Envelope sustainingEnvelope() {
    return Envelope(Envelope::Breakpoints{.levels = {0, 1, 0}, .durations = {0.01, 0.1}, .releaseNode = 1});
}

// With no release node it runs straight through: at 48 kHz it rises over 480 samples and falls
// over 4320, so it ends by itself 4800 samples after the start. Many sample counts below rest on
// these numbers.
Envelope percussive() {
    return Envelope(Envelope::Breakpoints{.levels = {0, 1, 0}, .durations = {0.01, 0.09}});
}

/// A process some event list has claimed (the list itself is not needed).
std::shared_ptr<BrellinProcess> claimedByAnotherList() {
    // Only the address counts, as an identity no other list shares. Static storage keeps it valid
    // after this function returns, while the process still holds the pointer.
    static const int otherList = 0;
    auto listed = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{.id = "listed", .envelope = percussive()});
    listed->eventListClaim().listID = &otherList;
    return listed;
}

/// What the bodies saw, main thread only.
struct BodyLog {
    // Goes up on the body's first turn, so comparing it right after play() shows whether the body
    // ran inside that call.
    int started = 0;
    // Counts bodies whose wait was ended by a cancel; a wait that simply ran out would leave it
    // alone.
    int cancelled = 0;
    // In order of creation across plays, one per channel. With two channels, play n (from 0) owns
    // entries 2n and 2n+1.
    std::vector<std::shared_ptr<ConstantWriter>> writers;
};

/// A body that writes 0.25 into each route-bus channel, then waits.
BrellinProcess::Body constantBody(std::shared_ptr<BodyLog> log) {
    // The coroutine reads log through the closure, so the closure must stay alive until the
    // coroutine has finished. ctx is a by-value parameter and so lives in the coroutine's own
    // frame.
    return [log](std::shared_ptr<BrellinProcessContext> ctx) -> platform::MainTask {
        ++log->started;
        std::vector<std::shared_ptr<Synthesizer>> synths;
        for (std::int64_t c = 0; c < ctx->numChannels(); ++c) {
            // Channels are consecutive buses from the route bus's index: a route at 16 with two
            // channels gives writers on 16 and 17.
            auto writer = std::make_shared<ConstantWriter>(static_cast<int>(ctx->routeBus().index + c), 0.25f);
            log->writers.push_back(writer);
            synths.push_back(writer);
        }
        // This only posts the adds; the nodes appear on a later main-thread turn. That is why
        // tests pump twice after a play, once for the body and once for these jobs.
        ctx->add(synths, BrellinProcessContext::Position::head());
        try {
            // Far longer than the main clock moves in these tests, so a cancel ends the wait and
            // each teardown can be counted.
            co_await ctx->wait(10.0);
        } catch (const platform::TaskCancelled&) {
            ++log->cancelled;
            // Passed on after counting, so that the task itself ends as cancelled instead of
            // returning normally.
            throw;
        }
    };
}

/// "pad A": the percussive envelope at amplitude 0.5 without a lag, on
/// outputs 0 and 1, its body writing 0.25 into both route channels from the head.
std::shared_ptr<BrellinProcess> padA(std::shared_ptr<BodyLog> bodies, std::function<void()> onFinished = {}) {
    // Without a lag the amplitude is exact from the first sample, so each output sample is 0.25 x
    // 0.5 = 0.125 times the envelope and can be checked to 1e-7.
    return std::make_shared<BrellinProcess>(BrellinProcess::Parameters{.id = "pad A",
                                                                       .envelope = percussive(),
                                                                       .amp = 0.5,
                                                                       .ampLag = 0.0,
                                                                       .numChannels = 2,
                                                                       .procOut = std::int64_t{0},
                                                                       .target = BrellinProcessTarget::head(),
                                                                       .body = constantBody(std::move(bodies)),
                                                                       .onFinished = std::move(onFinished)});
}

// Holds a started engine at a known sample position with the render-thread guard on. The guard
// goes on after the first block, so starting the engine is not subject to it, and the destructor
// turns it off while the rig member still exists.
struct ProcessRig {
    ProcessRig() {
        rig.engine->start();
        rig.driver->step(1);  // the first block settles the start: the engine stands at 512
        rig.driver->setGuardRenderThread(true);
    }
    ~ProcessRig() { rig.driver->setGuardRenderThread(false); }

    /// One block, then the output buses' samples appended.
    void stepAndRecord(std::vector<float>& left, std::vector<float>& right) { stepGuardedAndRecord(rig, left, right); }
    /// One watcher tick, then the main thread's turn.
    void tickAndPump() {
        // Moves the clock without running main-thread jobs, so the watcher's claim and the
        // teardown stay separate steps. A test that wants to see the killed state between them
        // does these steps by hand.
        rig.main.clock().advance(10ms);
        // An empty synchronous job returns only once the jobs queued before it have run, so the
        // tick is finished before the main thread takes its turn.
        rig.engine->utilityQueue().sync([] {});
        rig.main.pump();
    }

    EngineRig rig;
};

// Plays the same process twice, so the second round also shows that nothing of the first is left:
// the buses are back, the body starts anew, and the finish callback comes once per play.
TEST(BrellinProcessTest, APercussivePlayStartsOnItsSampleEndsByItselfAndGivesBack) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    const auto freeBefore = engine->busAllocator().audioFreeList();
    auto bodies = std::make_shared<BodyLog>();
    int finished = 0;
    auto process = padA(bodies, [&finished] { ++finished; });

    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        // The first round starts from sample 512, which gives 1000. The 488 samples before it in
        // that block must stay silent, so a start rounded to a block edge would be caught.
        const std::int64_t start = engine->currentTime() + 488;  // mid-block, in the future
        process->play(engine, engine->mainGroup(), start);
        EXPECT_EQ(bodies->started, play);  // the body never runs inside play
        p.rig.main.pump();                 // the body runs and posts its adds
        p.rig.main.pump();                 // the adds
        EXPECT_EQ(bodies->started, play + 1);
        const auto children = mirroredChildren(engine->nodeTreeMirror().snapshot().root, process->group().get());
        ASSERT_EQ(children.size(), 3u);
        // Each add at the head goes before the one made before it; the route synth stays last.
        EXPECT_EQ(children[0], bodies->writers[2 * play + 1].get());
        EXPECT_EQ(children[1], bodies->writers[2 * play].get());

        // Ties index 0 of the recording to engine time. In the first round it is 512, so the
        // play's first sample is left[488].
        const std::int64_t firstBlock = engine->currentTime();
        // Runs past the envelope's 4800 samples, so the tail compared below includes silence after
        // the end.
        std::vector<float> left, right;
        while (engine->currentTime() <= start + 4800) p.stepAndRecord(left, right);
        for (std::size_t i = 0; i < left.size(); ++i) {
            // k counts samples from the play's start and is negative before it.
            const std::int64_t k = firstBlock + static_cast<std::int64_t>(i) - start;
            double env = 0.0;
            // The first sample already stands one step up, at 1/480, and k = 479 reaches 1. The
            // fall then takes 4320 steps: k = 480 gives 1 - 1/4320, and k = 4799 gives exactly 0.
            if (k >= 0 && k < 480) env = (k + 1) / 480.0;
            else if (k >= 480 && k < 4800) env = 1.0 - (k - 479) / 4320.0;
            if (k < 0) {
                // Exact zero rather than a tolerance: before its sample the play must add nothing
                // to the output.
                ASSERT_EQ(left[i], 0.0f) << k;
                ASSERT_EQ(right[i], 0.0f) << k;
            } else {
                ASSERT_NEAR(left[i], 0.125 * env, 1e-7) << k;
                ASSERT_NEAR(right[i], 0.125 * env, 1e-7) << k;
            }
        }
        // The sound is over, but rendering alone does not change the state; that takes the
        // watcher's tick below.
        EXPECT_EQ(process->state(), BrellinProcess::State::playing);

        // Taken before the teardown, because the lookup afterwards has to ask for this play's own
        // group.
        const auto group = process->group();
        p.tickAndPump();
        EXPECT_EQ(process->state(), BrellinProcess::State::idle);
        EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, group.get()));
        EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
        EXPECT_EQ(finished, play + 1);
        p.rig.main.pump();  // the cancel's resume
        EXPECT_EQ(bodies->cancelled, play + 1);
        p.rig.driver->step(1);  // the group free applies
    }
    EXPECT_EQ(process->playIndex(), 2);
}

// The envelope rises to 1, falls to 0.5 by sample 960 and holds there at its release node. A
// release then falls in a straight line to 0, over the envelope's last segment or over the time
// given.
TEST(BrellinProcessTest, ReleaseFallsFromTheReleaseNodeOnTheNextBlock) {
    const struct {
        const char* name;
        std::optional<double> reltime;
        // The own segment is 0.1 s, or 4800 samples. Its first sample already takes one step down,
        // so the zero falls on index 4799. A release time of 0.25 s gives 12000.
        std::int64_t silentAt;  // samples after the release
        double slope;           // of the envelope per sample, 0 for the envelope's own segment
    } cases[] = {
        {"own release segment", std::nullopt, 4799, -0.5 / 4800},
        {"a quarter second", 0.25, 12000, -0.5 / 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessRig p;
        auto& engine = p.rig.engine;
        auto bodies = std::make_shared<BodyLog>();
        // Keeps the contexts passed to the release callback, so the test can check both that it
        // came once and that it belonged to this play.
        std::vector<std::shared_ptr<BrellinProcessContext>> released;
        auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "swell",
            .envelope = Envelope(Envelope::Breakpoints{
                .levels = {0, 1, 0.5, 0}, .durations = {0.01, 0.01, 0.1}, .releaseNode = 2}),
            .amp = 1.0,
            .ampLag = 0.0,
            .numChannels = 2,
            .body = constantBody(bodies),
            .onRelease = [&released](std::shared_ptr<BrellinProcessContext> ctx) {
                EXPECT_TRUE(platform::isMainThread());
                released.push_back(std::move(ctx));
            }});
        const std::int64_t start = engine->currentTime();
        process->play(engine, engine->mainGroup(), start);
        const auto context = process->context();
        p.rig.main.pump();
        p.rig.main.pump();
        std::vector<float> left, right;
        // Four blocks are 2048 samples, enough to pass the two opening segments of 480 samples
        // each and leave a stretch of the held level.
        for (int b = 0; b < 4; ++b) p.stepAndRecord(left, right);
        for (std::int64_t k = 960; k < static_cast<std::int64_t>(left.size()); ++k)
            ASSERT_NEAR(left[static_cast<std::size_t>(k)], 0.25 * 0.5, 1e-7) << k;

        // The process is released between blocks, so this is the first sample the fall can touch
        // and index 0 of the recording started next.
        const std::int64_t releasedAt = engine->currentTime();
        process->release(c.reltime);
        EXPECT_EQ(process->state(), BrellinProcess::State::releasing);
        left.clear();
        right.clear();
        while (engine->currentTime() <= releasedAt + c.silentAt + 512) p.stepAndRecord(left, right);
        EXPECT_NEAR(left[0], 0.25 * (0.5 + c.slope), 1e-7);  // the fall starts on the block's first sample
        // A straight line: the slope over a thousand samples, so the bus's float steps do not count.
        EXPECT_NEAR((left[1100] - left[100]) / 1000.0, 0.25 * c.slope, 0.25 * 1e-9);
        const auto firstZero = std::find(left.begin(), left.end(), 0.0f) - left.begin();
        // The envelope's own segment must reach zero on the exact sample; with a given release
        // time the zero may lie up to one block of 512 samples away.
        EXPECT_LE(std::abs(firstZero - c.silentAt), c.reltime ? 512 : 0);
        EXPECT_EQ(left.back(), 0.0f);

        p.tickAndPump();
        EXPECT_EQ(process->state(), BrellinProcess::State::idle);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0], context);
        p.rig.main.pump();
        p.rig.driver->step(1);
    }
}

// Covers refusals at three depths: a bad target, a bus shortage and bad construction parameters.
// In the first two play() throws, yet the process ends idle and the free list is what it was.
TEST(BrellinProcessTest, RefusedPlaysLeaveTheProcessIdleAndTheBusesFree) {
    LogCapture log;
    ProcessRig p;
    auto& engine = p.rig.engine;
    const auto freeBefore = engine->busAllocator().audioFreeList();

    // A neighbour claimed by another list: refused before a bus is taken.
    auto listed = claimedByAnotherList();
    auto crossing = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "x", .envelope = percussive(), .target = BrellinProcessTarget::after(listed)});
    // Caught by hand rather than with EXPECT_THROW, because the error's kind matters too;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        crossing->play(engine, engine->mainGroup());
        ADD_FAILURE() << "the play was not refused";
    } catch (const BrellinProcessError& error) {
        EXPECT_EQ(error.kind(), BrellinProcessError::Kind::crossEventListTarget);
    }
    EXPECT_EQ(crossing->state(), BrellinProcess::State::idle);
    // The count goes up even for a refused play, so it numbers attempts and not plays that
    // sounded.
    EXPECT_EQ(crossing->playIndex(), 1);
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);

    // No free audio buses: the line, idle again, and an error the caller sees.
    auto wide = std::make_shared<BrellinProcess>(
        BrellinProcess::Parameters{.id = "x", .envelope = percussive(), .numChannels = 1 << 20});
    EXPECT_THROW(wide->play(engine, engine->mainGroup()), BrellinProcessError);
    EXPECT_EQ(wide->state(), BrellinProcess::State::idle);
    // One line in all: the bus shortage is logged, while the refused neighbour above reported only
    // through its exception.
    ASSERT_EQ(log.lines().size(), 1u);
    // Compares the beginning only, since the rest of the line carries the allocator's own wording.
    EXPECT_EQ(log.lines()[0].rfind("[BrellinProcess] Bus allocation failed for 'x': ", 0), 0u) << log.lines()[0];
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);

    // Construction refuses what no play could use.
    EXPECT_THROW(BrellinProcess({.id = "x", .numChannels = 0}), std::invalid_argument);
    EXPECT_THROW(BrellinProcess({.id = "x", .procOut = ControlBus{0, 1}}), std::invalid_argument);
}

// The recorder must see the body's plain 0.25 while the output carries amplitude and envelope. The
// amplitude change in mid-play makes the difference plain: the output drops and the stem stays
// constant.
TEST(BrellinProcessTest, AStemHoldsTheRouteBusBeforeEnvelopeAndAmplitude) {
    LogCapture log;
    TempFolder folder;
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto bodies = std::make_shared<BodyLog>();
    auto process = padA(bodies);
    // Puts the list's start 108000 samples before the play at 1000. At 48000 per second that is
    // 2.25 s, the 0000002.2500 in the file name below.
    process->eventListClaim().startSampleTimeProvider = [] { return std::optional<std::int64_t>(1000 - 108000); };
    process->setRecordingConfig(ProcessRecordingConfig{
        .directory = folder / "stems", .format = AudioFileFormat::wavFloat32, .sanitisedEventListID = "set_1",
        .sampleRate = 48000.0});

    process->play(engine, engine->mainGroup(), 1000);
    p.rig.main.pump();
    p.rig.main.pump();
    std::vector<float> left, right;
    while (engine->currentTime() < 3584) p.stepAndRecord(left, right);
    // Comes at sample 3584, a block edge. The glide therefore fills the block up to 4096, and the
    // check at sample 4200 lies beyond it.
    process->setAmp(0.1);
    while (engine->currentTime() <= 5800) p.stepAndRecord(left, right);
    // The live value glides over the block after the change; from the next
    // block on, 0.025 x the falling envelope.
    const std::int64_t k = 4200 - 1000;
    // Recording began at sample 512, hence the offset. Here k = 3200, so the envelope is 1 -
    // 2721/4320, about 0.370, and the expected sample about 0.00925.
    EXPECT_NEAR(left[4200 - 512], 0.025 * (1.0 - (k - 479) / 4320.0), 1e-7);
    p.tickAndPump();
    ASSERT_EQ(process->state(), BrellinProcess::State::idle);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "stems")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const auto stem = files[0];
    EXPECT_EQ(stem.filename(), "set_1_0000002.2500_pad_A_0.wav");
    // The loop above stops at sample 6144, the first block edge after 5800, and 6144 - 1000 =
    // 5144.
    EXPECT_EQ(soxi("s", stem), "5144");  // sample 1000 up to the block where the group free applied
    EXPECT_EQ(soxi("c", stem), "2");
    EXPECT_EQ(soxi("r", stem), "48000");
    const auto stats = runCommand("sox " + quoted(stem) + " -n stats", true);
    // A constant 0.25 is 20 x log10(0.25) = -12.04 dB. Peak and RMS agree only when the level does
    // not vary, so a recorded envelope would pull the RMS down.
    EXPECT_NEAR(statsValue(stats.text, "Pk lev dB"), -12.04, 0.01) << stats.text;
    EXPECT_NEAR(statsValue(stats.text, "RMS lev dB"), -12.04, 0.01) << stats.text;

    // libsndfile wants the format field zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(stem.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // sf_readf_float counts frames, each holding one sample per channel, so the buffer needs
    // frames times channels.
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](float v) { return v == 0.25f; }));
    p.rig.main.pump();
    p.rig.driver->step(1);
}

// Goes through idle, playing, killed and idle again, and at each stop makes calls that must not
// move the state: a kill when idle, a second play, a release without a release node, and a release
// and a play after the claim.
TEST(BrellinProcessTest, OnlyTheStateTableMovesTheState) {
    LogCapture log;
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto bodies = std::make_shared<BodyLog>();
    auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "hit", .envelope = percussive(), .ampLag = 0.0, .numChannels = 2, .body = constantBody(bodies)});

    process->kill();  // idle: nothing to do
    p.rig.main.drain();
    EXPECT_EQ(process->state(), BrellinProcess::State::idle);

    process->play(engine, engine->mainGroup());
    process->play(engine, engine->mainGroup());  // playing: nothing
    // Still 1: a play call on a process already playing returns before it counts.
    EXPECT_EQ(process->playIndex(), 1);
    // A percussive envelope has nothing to release: said once, still playing.
    process->release();
    EXPECT_EQ(process->state(), BrellinProcess::State::playing);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[BrellinProcess 'hit'] release() ignored: envelope has no releaseNode."}));
    p.rig.main.pump();
    p.rig.main.pump();

    // The envelope ends and the watcher claims the process; a release after
    // that changes nothing, and the teardown still ends in idle.
    for (int b = 0; b < 10; ++b) p.rig.driver->step(1);
    p.rig.main.clock().advance(10ms);
    engine->utilityQueue().sync([] {});
    // Visible here only because the main thread has not been pumped: the watcher claims the
    // process on the utility queue, and the teardown to idle waits for the main thread.
    EXPECT_EQ(process->state(), BrellinProcess::State::killed);
    process->release(0.5);
    process->play(engine, engine->mainGroup());
    EXPECT_EQ(process->state(), BrellinProcess::State::killed);
    p.rig.main.pump();
    EXPECT_EQ(process->state(), BrellinProcess::State::idle);
    p.rig.main.drain();
    p.rig.driver->step(1);
}

TEST(BrellinProcessTest, AmplitudeChangesTheSoundOrTheNextPlay) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto bodies = std::make_shared<BodyLog>();
    auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "x", .envelope = Envelope(Envelope::Breakpoints{.levels = {1, 1, 0}, .durations = {1, 0}, .releaseNode = 1}),
        .amp = 0.5, .ampLag = 0.01, .numChannels = 2, .body = constantBody(bodies)});
    process->setAmp(0.8);  // idle: the next play's
    process->play(engine, engine->mainGroup());
    p.rig.main.pump();
    p.rig.main.pump();
    EXPECT_EQ(process->amp(), 0.8);
    std::vector<float> left, right;
    for (int b = 0; b < 4; ++b) p.stepAndRecord(left, right);
    EXPECT_NEAR(left.back(), 0.25 * 0.8, 0.25 * 0.8 * 1e-3);  // settled from the lag's silent start

    process->setAmp(0.2);  // playing: the sound's, smoothed
    EXPECT_EQ(process->amp(), 0.2);
    left.clear();
    right.clear();
    for (int b = 0; b < 4; ++b) p.stepAndRecord(left, right);
    // The level was 0.25 x 0.8 = 0.2 and heads for 0.05; above 0.075 means the change has not
    // jumped through at once.
    EXPECT_GT(left[0], 0.25 * 0.2 * 1.5);   // still near the old level at the change
    EXPECT_GT(left[600], 0.25 * 0.2);       // gliding down, not a step
    EXPECT_NEAR(left.back(), 0.25 * 0.2, 0.25 * 0.2 * 1e-2);
    // Each sample may be at most the one before it, with 1e-7 of slack for float rounding, so the
    // glide neither overshoots nor turns back.
    for (std::size_t i = 1; i < left.size(); ++i) ASSERT_LE(left[i], left[i - 1] + 1e-7f) << i;

    process->kill();
    p.rig.main.drain();
    // The 0.2 set during the play ends with it.
    EXPECT_EQ(process->amp(), 0.8);  // the next play starts where the idle setting left it
    p.rig.driver->step(1);
}

/// Far-future adds until the engine's pending queue refuses; they stay in the
/// engine's keeping, so one engine is filled once.
void fillPendingQueue(SynthesisEngine& engine, std::vector<std::shared_ptr<ConstantWriter>>& fillers) {
    // The limit only stops a queue that never refuses from looping forever; the expected way out
    // is the exception.
    for (int i = 0; i < 100000; ++i) {
        auto filler = std::make_shared<ConstantWriter>(0, 0.0f);
        try {
            // Sample 2^40 is months away at 48 kHz, so no step in these tests reaches the adds and
            // makes them due.
            engine.add(filler, NodePosition::head(engine.mainGroup()), std::int64_t{1} << 40);
        } catch (const EngineAddError& error) {
            // An assertion in a helper returns from the helper only; the test that called it goes
            // on, though marked as failed.
            ASSERT_EQ(error.kind(), EngineAddError::Kind::pendingQueueFull);
            return;
        }
        fillers.push_back(filler);
    }
    FAIL() << "the queue never filled";
}

// Buses handed back before the group is gone could be given to a new play while the old nodes
// still write to them. A full pending queue makes the engine refuse the free, which holds that
// moment still long enough to look at.
TEST(BrellinProcessTest, BusesComeBackOnlyOnceTheEngineHasTakenTheGroupFree) {
    LogCapture log;
    int finished = 0;
    const auto make = [&finished] {
        return std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "x", .envelope = percussive(), .numChannels = 2, .onFinished = [&finished] { ++finished; }});
    };
    // Declared outside both blocks so that the writers outlive the engines that hold them.
    std::vector<std::shared_ptr<ConstantWriter>> fillers;
    {
        // A failed engine add leaves the process playing until a kill; the
        // kill's refused free is asked again until the engine takes it.
        ProcessRig p;
        auto& engine = p.rig.engine;
        const auto freeBefore = engine->busAllocator().audioFreeList();
        auto failing = make();
        fillPendingQueue(*engine, fillers);
        try {
            failing->play(engine, engine->mainGroup());
            ADD_FAILURE() << "the add did not fail";
        } catch (const EngineAddError& error) {
            EXPECT_EQ(error.kind(), EngineAddError::Kind::pendingQueueFull);
        }
        // The exception does not undo the play: buses stay taken, and only a kill leads back to
        // idle.
        EXPECT_EQ(failing->state(), BrellinProcess::State::playing);
        failing->kill();
        p.rig.main.pump();
        // The teardown has run, but with its group free refused the process waits here, its buses
        // still taken.
        EXPECT_EQ(failing->state(), BrellinProcess::State::killed);
        EXPECT_NE(engine->busAllocator().audioFreeList(), freeBefore);
        p.rig.driver->step(1);  // the render takes the queue's events in
        // Moves the clock to the next attempt. The step before it is needed first, since a queue
        // still full would refuse again.
        p.rig.main.advance(10ms);
        EXPECT_EQ(failing->state(), BrellinProcess::State::idle);
        EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
        EXPECT_EQ(finished, 1);
    }
    {
        // The last reference dropped while playing: the group first, then
        // the buses, and neither callback.
        ProcessRig p;
        auto& engine = p.rig.engine;
        const auto freeBefore = engine->busAllocator().audioFreeList();
        auto dropped = make();
        dropped->play(engine, engine->mainGroup());
        p.rig.main.drain();
        p.rig.driver->step(1);
        // Used only as an address to look up in the mirror; nothing is read through it after the
        // process is gone.
        const void* group = dropped->group().get();
        fillPendingQueue(*engine, fillers);
        // Destroying the process does not end its work: the group free is still retried and the
        // buses still return, though no object is left to ask for a state.
        dropped.reset();
        p.rig.main.pump();
        EXPECT_NE(engine->busAllocator().audioFreeList(), freeBefore);
        EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, group));
        p.rig.driver->step(1);
        p.rig.main.advance(10ms);
        EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, group));
        EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
        // Still the 1 from the first block: a dropped process does not call its finish callback.
        EXPECT_EQ(finished, 1);
        p.rig.driver->step(1);
    }
}

// Both the group and the writers are scheduled for a later sample when the kill comes. Neither may
// turn up when that sample arrives, and the engine's counts must return to what they were before
// the play.
TEST(BrellinProcessTest, AKillBeforeThePlaysSampleLeavesNothingToRender) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    const int groups = engine->groupCount(), synths = engine->synthesizerCount();
    const auto freeBefore = engine->busAllocator().audioFreeList();
    auto process = padA(std::make_shared<BodyLog>());
    process->play(engine, engine->mainGroup(), engine->currentTime() + 3000);
    p.rig.main.drain();  // the body's writers too, for the same sample
    process->kill();
    p.rig.main.drain();
    EXPECT_EQ(process->state(), BrellinProcess::State::idle);
    std::vector<float> left, right;
    // Twelve blocks are 6144 samples, so the recording runs 3144 samples past the cancelled start,
    // most of the way through the envelope that must not sound.
    for (int block = 0; block < 12; ++block) p.stepAndRecord(left, right);
    for (float sample : left) ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(engine->groupCount(), groups);
    EXPECT_EQ(engine->synthesizerCount(), synths);
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
}

// The overload without a group does not throw; it turns the same refusal into an error message in
// the shared message centre.
TEST(BrellinProcessTest, PlayOnTheEngineAlonePostsWhatWentWrong) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    // The centre is shared by the whole program, so messages from earlier tests must go before
    // these are compared.
    BrellinMessageCenter::shared().clear();
    auto listed = claimedByAnotherList();
    auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "x", .envelope = percussive(), .target = BrellinProcessTarget::before(listed)});
    EXPECT_NO_THROW(process->play(engine));
    p.rig.main.drain();
    std::vector<std::string> posted;
    for (const auto& message : BrellinMessageCenter::shared().messages())
        if (message.source == "BrellinProcess.play" && message.tier == BrellinMessageTier::error)
            posted.push_back(message.text);
    EXPECT_EQ(posted, (std::vector<std::string>{"BrellinProcess 'x' play failed: crossEventListTarget"}));
}

// A recording problem must cost only the recording: the process still plays and one line says what
// happened. Each case lists the expected line beginnings and the files that should exist.
TEST(BrellinProcessTest, RecordingFailuresAreSaidAndThePlayGoesOn) {
    TempFolder folder;
    {
        // The inner scope closes the stream, so a plain file exists on disk before the cases run.
        // A folder cannot be created below it.
        std::ofstream blocker(folder / "file");
        blocker << "x";
    }
    const struct {
        const char* name;
        std::filesystem::path directory;
        AudioFileFormat format;
        std::vector<std::string> ids;
        std::vector<std::string> lines;
        std::vector<std::string> files;
    } cases[] = {
        {"names that sanitise alike", folder / "clash", AudioFileFormat::wavFloat32, {"pad A", "pad/A"},
         {"[BrellinProcess 'pad/A'] Stem name taken, writing set_1_0000000.0000_pad_A_0-1.wav"},
         {"set_1_0000000.0000_pad_A_0-1.wav", "set_1_0000000.0000_pad_A_0.wav"}},
        {"a compressed format", folder / "alac", AudioFileFormat::alac, {"x"}, {"[BrellinProcess 'x'] DiskOut.Audio init failed: "}, {}},
        {"a folder below a file", folder / "file" / "stems", AudioFileFormat::wavFloat32, {"x"},
         {"[BrellinProcess 'x'] Could not create recording directory: "}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ProcessRig p;
        auto& engine = p.rig.engine;
        std::vector<std::shared_ptr<BrellinProcess>> processes;
        for (const auto& id : c.ids) {
            auto process = std::make_shared<BrellinProcess>(
                BrellinProcess::Parameters{.id = id, .envelope = percussive(), .numChannels = 2});
            process->setRecordingConfig(ProcessRecordingConfig{
                .directory = c.directory, .format = c.format, .sanitisedEventListID = "set_1"});
            process->play(engine, engine->mainGroup());
            EXPECT_EQ(process->state(), BrellinProcess::State::playing);
            processes.push_back(process);
        }
        // Read before the kills, so only what play() itself logged is compared.
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
        std::vector<std::string> files;
        if (std::filesystem::is_directory(c.directory))
            for (const auto& entry : std::filesystem::directory_iterator(c.directory))
                files.push_back(entry.path().filename().string());
        // Directory order is unspecified. After sorting, the name with -1 comes first, because '-'
        // sorts before '.'.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);  // a refused recorder leaves no empty file
        for (auto& process : processes) process->kill();
        p.rig.main.drain();
        p.rig.driver->step(1);
    }
}

// The neighbour's group serves as a landmark only while it plays. When it is idle, before and
// after both fall back to the tail of the group given to play().
TEST(BrellinProcessTest, TargetsPlaceTheGroupBesideAPlayingNeighbour) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto holder = std::make_shared<Group>();
    engine->add(holder, NodePosition::tail(engine->mainGroup()));
    auto neighbour = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "n", .envelope = sustainingEnvelope(), .numChannels = 1, .target = BrellinProcessTarget::head()});
    const struct {
        const char* name;
        bool neighbourPlaying;
        BrellinProcessTarget::Kind kind;
        int offset;  // from the neighbour's group; 0: at the tail of the holder
    } cases[] = {
        {"before, playing", true, BrellinProcessTarget::Kind::before, -1},
        {"after, playing", true, BrellinProcessTarget::Kind::after, 1},
        {"before, idle", false, BrellinProcessTarget::Kind::before, 0},
        {"after, idle", false, BrellinProcessTarget::Kind::after, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Something else in the holder, so that the tail is not the only place.
        auto other = std::make_shared<ConstantWriter>(0, 0.0f);
        engine->add(other, NodePosition::tail(holder));
        if (c.neighbourPlaying) neighbour->play(engine, holder);
        auto target = c.kind == BrellinProcessTarget::Kind::before ? BrellinProcessTarget::before(neighbour)
                                                                     : BrellinProcessTarget::after(neighbour);
        auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "p", .envelope = sustainingEnvelope(), .numChannels = 1, .target = target});
        process->play(engine, holder);
        const auto children = mirroredChildren(engine->nodeTreeMirror().snapshot().root, holder.get());
        // Gives the number of children when the node is missing, so a group that was not added
        // cannot pass for the last child, whose index is one less.
        const auto at = [&](const void* id) { return std::find(children.begin(), children.end(), id) - children.begin(); };
        if (c.offset == 0) {
            EXPECT_EQ(at(process->group().get()), static_cast<long>(children.size()) - 1);
        } else {
            EXPECT_EQ(at(process->group().get()) - at(neighbour->group().get()), c.offset);
        }
        process->kill();
        neighbour->kill();
        // The holder is shared by all the cases, so each must empty it again; leftovers would
        // shift the positions in the next one. Killing a neighbour that never played does nothing.
        engine->remove(other);
        p.rig.main.drain();
        p.rig.driver->step(1);
    }
}

// Many processes overlap on the same outputs from the same sample. The test looks for route buses
// shared by mistake, voices lost from the sum, and anything not given back when all end on one
// tick.
TEST(BrellinProcessTest, SixtyFourPlayAtOnceAndAllGiveBack) {
    ProcessRig p;
    auto& engine = p.rig.engine;
    const auto freeBefore = engine->busAllocator().audioFreeList();
    auto bodies = std::make_shared<BodyLog>();
    int finished = 0;
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < 64; ++i) {
        processes.push_back(std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "voice " + std::to_string(i), .envelope = percussive(), .amp = 1.0 / 64, .ampLag = 0.0,
            .numChannels = 2, .target = BrellinProcessTarget::head(), .body = constantBody(bodies),
            .onFinished = [&finished] { ++finished; }}));
        processes.back()->play(engine, engine->mainGroup());
    }
    p.rig.main.pump();
    p.rig.main.pump();
    std::vector<std::int64_t> routeBuses;
    for (const auto& process : processes) routeBuses.push_back(process->context()->routeBus().index);
    std::sort(routeBuses.begin(), routeBuses.end());
    // Looks for two sorted starts less than 2 apart. Each process takes two channels, so starts
    // such as 16 and 17 would share a bus, while 16 and 18 would not.
    EXPECT_EQ(std::adjacent_find(routeBuses.begin(), routeBuses.end(),
                                 [](std::int64_t a, std::int64_t b) { return b - a < 2; }),
              routeBuses.end());  // 64 distinct stereo runs

    std::vector<float> left, right;
    // Eleven blocks are 5632 samples, so every envelope has ended and one watcher tick can claim
    // all 64.
    for (int b = 0; b < 11; ++b) p.stepAndRecord(left, right);
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 0.25, 1e-5);  // 64 x 0.25 / 64 at the peak
    p.tickAndPump();
    EXPECT_EQ(finished, 64);
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
    p.rig.main.drain();
    p.rig.driver->step(1);
    const auto root = engine->nodeTreeMirror().snapshot().root;
    ASSERT_EQ(root.children.size(), 1u);  // the main group
    EXPECT_TRUE(root.children.front().children.empty());
}

// RF64 is a WAV variant for files too large for 32-bit sizes. The name keeps the .wav ending, so
// the format has to be read from the header.
TEST(BrellinProcessTest, AnRF64StemEndsInWavAndReadsBackAsRF64) {
    TempFolder folder;
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto bodies = std::make_shared<BodyLog>();
    auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "long take", .envelope = percussive(), .numChannels = 2, .body = constantBody(bodies)});
    process->setRecordingConfig(ProcessRecordingConfig{
        .directory = folder.path(), .format = AudioFileFormat::rf64Float32, .sanitisedEventListID = "set"});
    process->play(engine, engine->mainGroup());
    p.rig.main.pump();
    p.rig.main.pump();
    for (int b = 0; b < 11; ++b) p.rig.driver->step(1);
    p.tickAndPump();
    ASSERT_EQ(process->state(), BrellinProcess::State::idle);
    const auto stem = folder / "set_0000000.0000_long_take_0.wav";
    SF_INFO info{};
    SNDFILE* file = sf_open(stem.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    // The mask keeps the container bits and drops the sample encoding, which shares the same
    // field.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(info.channels, 2);
    // Longer than the envelope's 4800 samples, since recording goes on until the group is freed.
    EXPECT_GT(info.frames, 4800);
    p.rig.main.pump();
    p.rig.driver->step(1);
}

// Puts a release and the watcher's claim in a fixed order that threads alone would give only by
// chance. Had the refused release queued or written a state of its own, it would show as something
// other than killed once the tick has run.
TEST(BrellinProcessTest, ARefusedReleaseNeverStoresOverTheWatchersKill) {
    LogCapture log;
    ProcessRig p;
    auto& engine = p.rig.engine;
    auto process = std::make_shared<BrellinProcess>(
        BrellinProcess::Parameters{.id = "hit", .envelope = percussive(), .numChannels = 1});
    process->play(engine, engine->mainGroup());
    for (int b = 0; b < 11; ++b) p.rig.driver->step(1);  // the envelope has ended

    // The watcher's tick waits behind a held job while the release runs, then
    // claims the process; the refused release must not have touched the state.
    std::promise<void> gate, holding;
    // A shared future can be copied, so the job holds its own handle to the gate.
    auto held = gate.get_future().share();
    engine->utilityQueue().async([held, &holding] {
        holding.set_value();
        held.wait();
    });
    // Without this wait the clock could move before the job had started, and the tick would not be
    // sure to find the queue blocked.
    holding.get_future().wait();  // the queue's thread is inside the held job
    p.rig.main.clock().advance(10ms);
    process->release();
    // The envelope is over and the tick is due but stuck, so the process still counts as playing
    // and the release is refused for want of a release node.
    EXPECT_EQ(process->state(), BrellinProcess::State::playing);
    gate.set_value();
    // Returns after both the held job and the tick behind it, so the claim has been made by the
    // next line.
    engine->utilityQueue().sync([] {});
    EXPECT_EQ(process->state(), BrellinProcess::State::killed);
    process->release();
    EXPECT_EQ(process->state(), BrellinProcess::State::killed);
    p.rig.main.pump();
    EXPECT_EQ(process->state(), BrellinProcess::State::idle);
    // One line for two releases: the call on a killed process returns without a word.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[BrellinProcess 'hit'] release() ignored: envelope has no releaseNode."}));
    p.rig.driver->step(1);
}

}  // namespace
}  // namespace fuzzmoor::test
