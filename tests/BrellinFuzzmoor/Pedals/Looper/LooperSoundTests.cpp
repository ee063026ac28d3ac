// The four-track looper as the board rig plays it (48 kHz, block 512, control
// block 64, the tempo clock at 120 bpm: a beat is 24 000 frames). Footswitches
// are pressed on the main thread between blocks; the routines that wait for a
// beat run on their own threads against the engine's sample clock, and the
// rig waits for what they do (their stamps posted, their step come to pass)
// before it renders on, so nothing here depends on how fast a thread runs.
// Every render runs under the audio-thread guard.
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "tests/BrellinFuzzmoor/Pedals/Looper/LooperSignals.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/LooperSettling.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using Phase = LooperTransportState;
using Waiting = LooperPedal::WaitingStep;

constexpr int blockSize = BoardRig::blockSize;
constexpr double sampleRate = BoardRig::sampleRate;
constexpr std::int64_t beat = 24'000;

double pluck(std::int64_t n) {
    return n >= 0 && n < static_cast<std::int64_t>(plucks().size()) ? plucks()[static_cast<std::size_t>(n)] : 0.0;
}

/// A board holding the looper, after whatever `before` adds, at unity
/// through the output stage; input channel 0 frame n is engine sample n.
struct LooperRig {
    explicit LooperRig(const std::function<void(PedalBoard&)>& before = {}) {
        if (before) before(rig.board());
        looper = std::dynamic_pointer_cast<LooperPedal>(PedalRegistry::makePedal("Looper"));
        EXPECT_NE(looper, nullptr);
        if (looper) rig.board().add(looper);
        rig.attachOutput().masterGainNode()->update(1.0);
    }

    std::int64_t now() { return rig.engine().currentTime(); }

    /// Waits until every routine has done what the engine's time asks of it.
    void settle() { settleLooper(*looper, rig.main(), rig.engine()); }

    /// Renders `blocks` blocks of `buses` with the render thread under the
    /// audio-thread guard, settling the routines before each block (while
    /// `settling`) after `before` ran with the block's absolute number.
    std::vector<std::vector<float>> render(int blocks, const std::function<void(std::int64_t block)>& before = {},
                                           const std::vector<int>& buses = {0}) {
        const auto each = [&](int) {
            const std::int64_t block = now() / blockSize;
            if (before) before(block);
            if (settling) settle();
        };
        auto heard = rig.renderGuarded(blocks, buses, each);
        if (settling) settle();
        return heard;
    }
    std::vector<float> render0(int blocks, const std::function<void(std::int64_t block)>& before = {}) {
        return render(blocks, before)[0];
    }
    /// Renders until the engine's time reaches `sample` (a block boundary or the block holding it).
    std::vector<float> renderTo(std::int64_t sample, const std::function<void(std::int64_t block)>& before = {}) {
        const int blocks = static_cast<int>((sample - now() + blockSize - 1) / blockSize);
        return blocks > 0 ? render0(blocks, before) : std::vector<float>{};
    }

    /// Records beats 1 to 3 (sync on) from the pluck; 48 000 frames, playing and overdubbing A from 72 000.
    void recordTwoBeats() {
        renderTo(46 * blockSize);
        looper->pressLoop();  // 448 frames before beat 1
        renderTo(140 * blockSize);
        looper->pressLoop();  // 320 frames before beat 3
        renderTo(141 * blockSize);
        ASSERT_EQ(looper->transportState(), Phase::playing);
        ASSERT_EQ(looper->loopFrameCount(), 2 * beat);
    }

    BoardRig rig;
    std::shared_ptr<LooperPedal> looper;
    bool settling = true;
};

std::vector<double> bufferFrames(const brellin::BrellinBuffer& buffer, std::int64_t count) {
    return std::vector<double>(buffer.data(), buffer.data() + count);
}

// ---- End to end ------------------------------------------------------------------

TEST(LooperSoundTest, AloneOnABoardItLoopsThePluckedStringOfflineAfterTheFileEnds) {
    TempFolder folder;
    constexpr std::int64_t frames = 576'000;  // 12 s
    const auto input = renderPluckedString(folder, {.frames = 288'000, .chain = {}});  // 6 s, then silence
    const auto output = folder / "looped.wav";
    std::shared_ptr<LooperPedal> looper;
    constexpr std::int64_t close = 281;  // the block nearest 3 s
    renderBoardOffline({.input = input,
                        .output = output,
                        .build =
                            [&looper](PedalBoard& board) {
                                looper = std::dynamic_pointer_cast<LooperPedal>(PedalRegistry::makePedal("Looper"));
                                ASSERT_NE(looper, nullptr);
                                board.add(looper);
                                looper->cycleSyncMode();  // "Free"
                            },
                        .frames = frames,
                        .beforeBlock =
                            [&looper](std::int64_t block) {
                                if (block == 0 || block == close) looper->pressLoop();
                            }});
    ASSERT_NE(looper, nullptr);
    EXPECT_EQ(looper->loopFrameCount(), close * blockSize);
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(output, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 2.0f});
}

// Pressed shortly before beats 1 and 3: the take is those two beats frame for
// frame, and from beat 3's own sample it repeats without a gap.
TEST(LooperSoundTest, ASyncedLoopIsTheBeatsItSpansAndRepeatsFromTheBeatsSample) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    looper.crossfadeTime.set(0.0);  // no fade in: the first pass is the take itself
    r.rig.setInput([](std::int64_t n) { return n < 3 * beat ? pluck(n) : 0.0; });
    r.renderTo(46 * blockSize);
    looper.pressLoop();
    EXPECT_EQ(looper.transportState(), Phase::armedRecord);
    EXPECT_EQ(looper.stateDescription(), "Waiting for beat\u2026");
    EXPECT_EQ(looper.loopButtonCaption(), "Recording");
    r.renderTo(47 * blockSize);  // the block holding beat 1
    EXPECT_EQ(looper.transportState(), Phase::recordingMaster);
    EXPECT_EQ(looper.stateDescription(), "Recording A");
    EXPECT_EQ(looper.recordStartSample(), beat);
    ASSERT_TRUE(looper.lastTransportStep().has_value());
    EXPECT_EQ(looper.lastTransportStep()->sampleTime, beat) << "posted in time";

    r.renderTo(140 * blockSize);
    looper.pressLoop();
    EXPECT_EQ(looper.transportState(), Phase::armedClose);
    EXPECT_EQ(looper.stateDescription(), "Closing loop\u2026");
    EXPECT_EQ(looper.loopButtonCaption(), "Closing");
    const std::vector<float> heard = r.renderTo(141 * blockSize + 4 * 2 * beat);
    EXPECT_EQ(looper.transportState(), Phase::playing);
    EXPECT_EQ(looper.loopFrameCount(), 2 * beat);
    EXPECT_EQ(looper.loopLengthBeats(), 2.0);
    EXPECT_EQ(looper.playStartSample(), 3 * beat);

    const brellin::BrellinBuffer& a = *looper.track(0, 0).buffer;
    for (std::int64_t f = 0; f < 2 * beat; ++f)
        ASSERT_EQ(a(f, 0), static_cast<double>(plucks()[static_cast<std::size_t>(beat + f)])) << "frame " << f;
    // heard[k] is engine sample 140 x 512 + k.
    const std::int64_t origin = 140 * blockSize;
    EXPECT_EQ(heard[static_cast<std::size_t>(3 * beat - 1 - origin)], plucks()[3 * beat - 1]) << "the dry input up to the beat";
    for (std::int64_t k = 0; k < 4 * 2 * beat; ++k) {
        const double want = plucks()[static_cast<std::size_t>(beat + k % (2 * beat))];
        ASSERT_NEAR(heard[static_cast<std::size_t>(3 * beat + k - origin)], want, 1e-9) << "looped sample " << k;
    }
}

// The begin's stamps post only after beat 1 was rendered: the take begins
// where they could still land, and the loop is measured from there.
TEST(LooperSoundTest, ALateBeginIsMeasuredFromWhereItLandedAndLeavesNoGap) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    looper.crossfadeTime.set(0.0);
    r.rig.setInput([](std::int64_t n) { return n < 3 * beat ? pluck(n) : 0.0; });
    looper.pressLoop();  // at 0: beat 1 is far off, the routine posts later
    r.settling = false;  // the routine never gets to run before beat 1
    r.renderTo(50 * blockSize);
    r.settling = true;
    r.settle();
    ASSERT_EQ(looper.transportState(), Phase::recordingMaster);
    ASSERT_TRUE(looper.lastTransportStep().has_value());
    const std::int64_t start = looper.lastTransportStep()->sampleTime;
    EXPECT_EQ(looper.lastTransportStep()->beat, beat);
    EXPECT_EQ(start, 50 * blockSize) << "moved to the first sample not rendered";
    EXPECT_EQ(looper.recordStartSample(), start);

    r.renderTo(140 * blockSize);
    looper.pressLoop();
    const std::vector<float> heard = r.renderTo(141 * blockSize + 2 * (3 * beat - start));
    ASSERT_EQ(looper.transportState(), Phase::playing);
    const std::int64_t length = 3 * beat - start;
    EXPECT_EQ(looper.loopFrameCount(), length);
    const brellin::BrellinBuffer& a = *looper.track(0, 0).buffer;
    for (std::int64_t f = 0; f < length; ++f)
        ASSERT_EQ(a(f, 0), static_cast<double>(plucks()[static_cast<std::size_t>(start + f)])) << "frame " << f;
    const std::int64_t origin = 140 * blockSize;
    for (std::int64_t k = 0; k < 2 * length; ++k) {
        const double want = plucks()[static_cast<std::size_t>(start + k % length)];
        ASSERT_NEAR(heard[static_cast<std::size_t>(3 * beat + k - origin)], want, 1e-9) << "looped sample " << k;
    }
}

// While a begin or a close waits for its beat, the main footswitch does
// nothing more, and a reset withdraws the step, posted or not.
TEST(LooperSoundTest, AWaitingStepIgnoresTheFootswitchAndAResetWithdrawsIt) {
    struct Case {
        const char* name;
        bool close;
        std::int64_t pressBlock;  // 46 and 140: its stamps post at the press; 0 and 100: later
    };
    for (const Case c : {Case{"begin, stamps posted", false, 46}, Case{"begin, not yet posted", false, 0},
                         Case{"close, stamps posted", true, 140}, Case{"close, not yet posted", true, 100}}) {
        SCOPED_TRACE(c.name);
        LooperRig r;
        LooperPedal& looper = *r.looper;
        r.rig.setInput([](std::int64_t n) { return pluck(n); });
        if (c.close) {
            r.renderTo(46 * blockSize);
            looper.pressLoop();
        }
        r.renderTo(c.pressBlock * blockSize);
        looper.pressLoop();
        const Phase armed = c.close ? Phase::armedClose : Phase::armedRecord;
        ASSERT_EQ(looper.transportState(), armed);
        const auto waiting = looper.waitingStep(Waiting::transport);
        ASSERT_TRUE(waiting.has_value());
        EXPECT_EQ(waiting->posted.has_value(), c.pressBlock == 46 || c.pressBlock == 140);
        looper.pressLoop();
        EXPECT_EQ(looper.transportState(), armed);
        EXPECT_EQ(looper.waitingStep(Waiting::transport)->beat, waiting->beat) << "the same step still waits";
        looper.resetLoop();
        EXPECT_EQ(looper.transportState(), Phase::clear);
        EXPECT_FALSE(looper.waitingStep(Waiting::transport).has_value());
        r.renderTo(200 * blockSize);  // well past beats 1 and 3
        EXPECT_EQ(looper.transportState(), Phase::clear);
        EXPECT_EQ(looper.loopFrameCount(), 0);
        const auto& a = looper.track(0, 0);
        EXPECT_EQ(a.masterRecorder->writePosition(), 0) << "the take recorder never ran again";
        EXPECT_EQ(a.player->currentBuffer(), a.buffer.get());
        for (const double frame : bufferFrames(*a.buffer, 4 * beat)) ASSERT_EQ(frame, 0.0);
    }
}

// A reset hands the tracks that were written a blank buffer and leaves the
// ones nothing wrote (still blank) as they are: no more to make than was used.
TEST(LooperSoundTest, AResetBlanksTheWrittenTracksAndLeavesTheUntouchedOnes) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    r.rig.setInput([](std::int64_t n) { return pluck(n); });
    r.recordTwoBeats();  // A, overdubbing A
    looper.selectTrack(2);
    looper.pressLoop();  // C
    r.renderTo(r.now() + 8 * blockSize);
    std::vector<const brellin::BrellinBuffer*> before;
    for (int t = 0; t < 4; ++t) before.push_back(looper.track(0, t).buffer.get());
    looper.resetLoop();
    r.renderTo(r.now() + 2 * blockSize);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(LooperPedal::trackLabel(t));
        const LoopTrack& track = looper.track(0, t);
        EXPECT_EQ(track.buffer.get() != before[static_cast<std::size_t>(t)], t == 0 || t == 2);
        EXPECT_EQ(track.player->currentBuffer(), track.buffer.get());
        EXPECT_EQ(track.buffer->loopLength(), track.buffer->count());
        for (const double frame : bufferFrames(*track.buffer, 4 * beat)) ASSERT_EQ(frame, 0.0);
    }
    // The next take goes into the blank track A, and overdubs into blank C.
    r.renderTo(r.now() + 4 * blockSize);
    looper.cycleSyncMode();
    looper.pressLoop();
    r.renderTo(r.now() + 8 * blockSize);
    looper.pressLoop();
    EXPECT_EQ(looper.track(0, 0).masterRecorder->currentBuffer(), looper.track(0, 0).buffer.get());
    looper.selectTrack(2);
    looper.pressLoop();
    r.renderTo(r.now() + 2 * blockSize);
    EXPECT_EQ(looper.track(0, 2).overdubRecorder->currentBuffer(), looper.track(0, 2).buffer.get());
}

// ---- Overdubs ----------------------------------------------------------------------

// Free-running, so the loop and the sine's pass fall on block edges: the sine
// is overdubbed for exactly one pass right after the close, then Loop ends it.
TEST(LooperSoundTest, AnOverdubPassIsAddedToTheLoopOrReplacesItByTheFeedback) {
    constexpr int takeBlocks = 94;
    constexpr std::int64_t length = takeBlocks * blockSize;
    const auto toneAt = [](std::int64_t n) { return static_cast<double>(static_cast<float>(sine(1000.0, 0.1, n))); };
    for (const double feedback : {1.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "feedback " << feedback);
        LooperRig r;
        LooperPedal& looper = *r.looper;
        looper.cycleSyncMode();
        looper.feedback.set(feedback);
        r.rig.setInput([&](std::int64_t n) {
            if (n < length) return pluck(n);
            if (n < 2 * length) return toneAt(n);
            return 0.0;
        });
        const auto heard = r.render0(4 * takeBlocks, [&](std::int64_t block) {
            if (block == 0 || block == takeBlocks || block == 2 * takeBlocks) looper.pressLoop();
        });
        ASSERT_EQ(looper.loopFrameCount(), length);
        EXPECT_EQ(looper.overdubbingTrackIndex(), std::nullopt);
        double residual = 0.0, expected = 0.0;
        for (std::int64_t f = 0; f < length; ++f) {
            const double want = toneAt(length + f) + feedback * pluck(f);
            const double error = heard[static_cast<std::size_t>(2 * length + f)] - want;
            residual += error * error;
            expected += want * want;
        }
        EXPECT_LE(std::sqrt(residual / expected), 1e-6);
    }
}

// The frame an overdub writes is the frame heard with it, on track B too.
TEST(LooperSoundTest, AClickOverdubbedOnTrackBComesBackOnItsFrameEveryPass) {
    constexpr int loopBlocks = 16;
    constexpr std::int64_t length = loopBlocks * blockSize;
    LooperRig r;
    LooperPedal& looper = *r.looper;
    looper.cycleSyncMode();
    constexpr std::int64_t clickFrame = 3 * length + 1234;  // in the pass track B overdubs
    r.rig.setInput([](std::int64_t n) { return n == clickFrame ? 0.5 : 0.0; });
    const auto heard = r.render0(8 * loopBlocks, [&](std::int64_t block) {
        if (block == 0 || block == loopBlocks) looper.pressLoop();  // a silent take, overdubbing A
        if (block == 2 * loopBlocks) looper.selectTrack(1);         // ends A's overdub
        if (block == 3 * loopBlocks || block == 4 * loopBlocks) looper.pressLoop();  // B on, off
    });
    EXPECT_TRUE(looper.trackHasContent(1));
    EXPECT_EQ((*looper.track(0, 1).buffer)(1234, 0), 0.5);
    for (int pass = 4; pass < 7; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const std::size_t at = static_cast<std::size_t>(pass * length + 1234);
        EXPECT_NEAR(heard[at], 0.5, 1e-9);
        EXPECT_EQ(heard[at - 1], 0.0);
        EXPECT_EQ(heard[at + 1], 0.0);
    }
}

// ---- Stopping, reversing, muting -------------------------------------------------

/// A loop of a steady 0.5 on track A, beats 1 to 3: what is heard after beat 3
/// is 0.5 times the loop's gains.
LooperRig& steadyLoop(LooperRig& r) {
    r.rig.setInput([](std::int64_t n) { return n >= beat && n < 3 * beat ? 0.5 : 0.0; });
    r.recordTwoBeats();
    r.looper->pressLoop();  // the overdub ends
    return r;
}

TEST(LooperSoundTest, ACueStopFadesFromTheEndOfThePassAndCanBeCancelled) {
    constexpr std::int64_t start = 3 * beat, length = 2 * beat;
    constexpr std::int64_t end = start + 2 * length;  // armed 1.5 passes in
    const std::int64_t armBlock = (start + 3 * length / 2) / blockSize;
    enum class Then { nothing, disarm, stop };
    for (const Then then : {Then::nothing, Then::disarm, Then::stop}) {
        SCOPED_TRACE(static_cast<int>(then));
        LooperRig r;
        LooperPedal& looper = *steadyLoop(r).looper;
        r.renderTo(armBlock * blockSize);
        looper.selectTrack(1);
        looper.pressLoop();  // overdubbing B
        looper.toggleStopAtLoopEnd();
        EXPECT_TRUE(looper.isStopAtLoopEndArmed());
        EXPECT_EQ(looper.stateDescription(), "Overdubbing B \u00b7 stop at end");
        EXPECT_EQ(looper.effectTransportButtons()[2].dynamicLabel(), "Cancel");
        if (then == Then::disarm) {
            r.renderTo(r.now() + 10 * blockSize);
            looper.toggleStopAtLoopEnd();
            EXPECT_FALSE(looper.isStopAtLoopEndArmed());
        }
        if (then == Then::stop) {
            r.renderTo(r.now() + 10 * blockSize);
            looper.stopPlayback();
            looper.pressLoop();  // and again, from frame 0: the cue stop must not stop this
        }
        const std::int64_t origin = r.now();
        const auto heard = r.renderTo(end + 20 * blockSize);
        const auto at = [&](std::int64_t n) { return heard[static_cast<std::size_t>(n - origin)]; };
        if (then == Then::nothing) {
            EXPECT_EQ(at(end - 1), 0.5f);
            EXPECT_LT(at(end), 0.5f) << "the fade's first sample";
            EXPECT_LT(at(end + 20 * blockSize - 1), 0.0005f);
            EXPECT_EQ(looper.transportState(), Phase::stopped);
            EXPECT_EQ(looper.stateDescription(), "Stopped");
            EXPECT_FALSE(looper.isStopAtLoopEndArmed());
            EXPECT_EQ(looper.overdubbingTrackIndex(), std::nullopt);
            EXPECT_EQ(looper.effectTransportButtons()[1].dynamicLabel(), "Stopped");
        } else {
            EXPECT_EQ(looper.transportState(), Phase::playing);
            for (std::int64_t n = end - blockSize; n < end + 20 * blockSize; ++n) ASSERT_EQ(at(n), 0.5f) << n;
        }
        EXPECT_FALSE(looper.waitingStep(Waiting::cueStop).has_value());
    }
}

// Two presses before beat 4 flip once, on it: from that sample the play head
// runs backwards through the loop.
TEST(LooperSoundTest, ASyncedReverseFlipsOnceOnTheNextBeatAndPlaysBackFromThere) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    r.rig.setInput([](std::int64_t n) { return n < 3 * beat ? pluck(n) : 0.0; });
    r.recordTwoBeats();
    r.renderTo(150 * blockSize);
    looper.pressLoop();  // the overdub ends, long before the fade-in matters
    r.renderTo(180 * blockSize);
    looper.toggleReverse();
    EXPECT_EQ(looper.reverse.value(), 0.0) << "not before the beat";
    r.renderTo(185 * blockSize);
    looper.toggleReverse();
    const std::int64_t origin = r.now();
    const auto heard = r.renderTo(4 * beat + beat);
    EXPECT_EQ(looper.reverse.value(), 1.0);
    EXPECT_EQ(looper.effectTransportButtons()[3].dynamicLabel(), "Forward");
    const brellin::BrellinBuffer& a = *looper.track(0, 0).buffer;
    const auto at = [&](std::int64_t n) { return heard[static_cast<std::size_t>(n - origin)]; };
    // Beat 4 is half a pass in: frame 24 000 plays there, the frame before it just before.
    EXPECT_EQ(at(4 * beat - 1), static_cast<float>(a(beat - 1, 0)));
    for (std::int64_t j = 0; j < beat; ++j)
        ASSERT_EQ(at(4 * beat + j), static_cast<float>(a(beat - j, 0))) << "sample " << j << " after the flip";
    // Half a pass in at the flip, and back from there since.
    const double back = 0.5 - static_cast<double>(r.now() - 4 * beat) / (2 * beat);
    EXPECT_NEAR(looper.playbackPosition01().value(), back < 0.0 ? back + 1.0 : back, 1e-12);
    // Reversed, the main footswitch starts no overdub.
    looper.pressLoop();
    EXPECT_EQ(looper.overdubbingTrackIndex(), std::nullopt);
    r.renderTo(r.now() + blockSize);
    EXPECT_EQ(looper.overdubGate(0)->renderedValue(), 0.0);
}

// Muting fades a track over the crossfade time (the lag's 60 dB time, a step
// a block); Stop and the loop toggle fade the whole loop while the dry input
// passes unchanged.
TEST(LooperSoundTest, MuteStopAndTheLoopToggleFadeTheLoopAndLeaveTheDryInput) {
    constexpr double fade = 0.2;  // 18.75 blocks
    struct Case {
        const char* name;
        std::function<void(LooperPedal&)> silence;
        std::function<void(LooperPedal&)> restore;
    };
    const Case cases[] = {
        {"mute", [](LooperPedal& l) { l.toggleTrackMute(0); }, [](LooperPedal& l) { l.toggleTrackMute(0); }},
        {"stop", [](LooperPedal& l) { l.stopPlayback(); }, [](LooperPedal& l) { l.pressLoop(); }},
        {"loop toggle", [](LooperPedal& l) { l.loopOn.set(0.0); }, [](LooperPedal& l) { l.loopOn.set(1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LooperRig r;
        LooperPedal& looper = *steadyLoop(r).looper;
        looper.crossfadeTime.set(fade);
        r.renderTo(200 * blockSize);
        // From here the dry input is a quiet sine.
        const auto dry = [](std::int64_t n) { return static_cast<double>(static_cast<float>(sine(440.0, 0.1, n))); };
        r.rig.setInput([&](std::int64_t n) { return dry(200 * blockSize + n); });
        c.silence(looper);
        const std::int64_t from = r.now();
        const auto heard = r.renderTo(from + 60 * blockSize);
        const auto loopAt = [&](std::int64_t block) {
            const std::int64_t n = block * blockSize + blockSize / 2;
            return heard[static_cast<std::size_t>(n)] - dry(from + n);
        };
        EXPECT_GT(loopAt(1), 0.5 * 0.01) << "fading, not cut";
        EXPECT_LT(loopAt(1), 0.5 * 0.99);
        EXPECT_GT(loopAt(17), 0.5 * 0.001) << "not past -60 dB before the crossfade time";
        EXPECT_LT(loopAt(21), 0.5 * 0.001) << "past -60 dB after it";
        for (std::int64_t n = 40 * blockSize; n < 60 * blockSize; ++n)
            ASSERT_NEAR(heard[static_cast<std::size_t>(n)], dry(from + n), 1e-6) << "the dry input alone";
        c.restore(looper);
        const auto back = r.renderTo(r.now() + 40 * blockSize);
        const std::int64_t again = from + 60 * blockSize;
        EXPECT_NEAR(back[back.size() - 1] - dry(again + static_cast<std::int64_t>(back.size()) - 1), 0.5, 1e-4);
    }
}

// ---- Builds, limits and sides --------------------------------------------------------

TEST(LooperSoundTest, AGraphRebuildReturnsToClearWithEmptyTracks) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    r.rig.setInput([](std::int64_t n) { return pluck(n); });
    r.recordTwoBeats();
    looper.toggleTrackMute(2);
    looper.toggleReverse();
    looper.rebuildGraph();
    EXPECT_EQ(looper.transportState(), Phase::clear);
    EXPECT_EQ(looper.stateDescription(), "Empty \u2014 record track A");
    EXPECT_EQ(looper.loopFrameCount(), 0);
    EXPECT_EQ(looper.reverse.value(), 0.0);
    EXPECT_EQ(looper.resetIndicator.value(), 0.0);
    ASSERT_EQ(looper.tracks().size(), 4u);
    for (int t = 0; t < 4; ++t) {
        EXPECT_FALSE(looper.trackHasContent(t));
        EXPECT_FALSE(looper.isTrackMuted(t));
    }
    for (const LoopTrack& track : looper.tracks())
        for (const double frame : bufferFrames(*track.buffer, 3 * beat)) ASSERT_EQ(frame, 0.0);
    // It records again, in its new graph: beats 5 to 6.
    r.renderTo(234 * blockSize);
    looper.pressLoop();
    r.renderTo(281 * blockSize);
    looper.pressLoop();
    r.renderTo(282 * blockSize);
    EXPECT_EQ(looper.loopFrameCount(), beat);
    EXPECT_EQ(looper.recordStartSample(), 5 * beat);
}

// Synced from beat 1 to beat 125, 62 s: the loop is the tracks' 60 s, in beats too.
TEST(LooperSoundTest, ASyncedTakeLongerThanTheTracksIsMeasuredAsTheTracks) {
    LooperRig r;
    LooperPedal& looper = *r.looper;
    r.rig.setInput([](std::int64_t n) { return 0.25 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / 997.0); });
    r.renderTo(46 * blockSize);
    looper.pressLoop();
    r.renderTo(125 * beat - 200);
    looper.pressLoop();
    r.renderTo(125 * beat + blockSize);
    ASSERT_EQ(looper.transportState(), Phase::playing);
    const std::int64_t frames = looper.track(0, 0).buffer->count();
    ASSERT_EQ(frames, 2'880'000);
    EXPECT_EQ(looper.loopFrameCount(), frames);
    EXPECT_EQ(looper.loopLengthBeats(), 120.0);
    EXPECT_DOUBLE_EQ(looper.loopLengthSeconds(), 60.0);
    for (const LoopTrack& track : looper.tracks()) EXPECT_EQ(track.buffer->loopLength(), frames);
    EXPECT_NEAR(looper.playbackPosition01().value(), static_cast<double>(r.now() - 125 * beat) / frames, 1e-12);
}

// After a widener the lane is stereo: each side loops its own take.
TEST(LooperSoundTest, AfterAWidenerBothSidesLoopTheirOwnTake) {
    LooperRig r([](PedalBoard& b) { b.add(std::make_shared<WidenerTestPedal>()); });
    LooperPedal& looper = *r.looper;
    ASSERT_EQ(looper.tracks().size(), 8u);
    r.rig.setInput([](std::int64_t n) { return n < 3 * beat ? pluck(n) : 0.0; });
    r.renderTo(46 * blockSize);
    looper.pressLoop();
    r.renderTo(140 * blockSize);
    looper.pressLoop();
    const std::int64_t origin = r.now();
    const auto heard = r.render(static_cast<int>((3 * beat + 2 * 2 * beat - origin) / blockSize), {}, {0, 1});
    ASSERT_EQ(looper.loopFrameCount(), 2 * beat);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        std::vector<double> replay, taken;
        // The second pass, past the fade in.
        for (std::int64_t f = 0; f < 2 * beat - 2 * blockSize; ++f) {
            replay.push_back(heard[static_cast<std::size_t>(side)][static_cast<std::size_t>(5 * beat + f - origin)]);
            taken.push_back(side == 0 ? pluck(beat + f) : -pluck(beat + f));
        }
        EXPECT_GE(correlation(replay, taken), 0.999);
        EXPECT_NE(looper.track(side, 0).buffer, looper.track(1 - side, 0).buffer);
    }
}

// Every button and track action in a fixed pseudo-random order, every knob
// moving and sync flipping: the render never allocates, frees, locks or waits
// (the rig renders under the guard), and every sample is finite.
TEST(LooperSoundTest, ThousandGuardedBlocksOfPressesAndSweeps) {
    constexpr int blocks = 1000;
    LooperRig r;
    LooperPedal& looper = *r.looper;
    r.rig.setInput([](std::int64_t n) { return pluck(n % 480'000); });
    const std::vector<PedalKnob> knobs = looper.knobs();
    const std::vector<PedalButton> buttons = looper.effectTransportButtons();
    const std::vector<std::function<void()>> tracks = {
        [&] { looper.tapTrack(1); }, [&] { looper.tapTrack(0); }, [&] { looper.selectTrack(2); },
        [&] { looper.toggleTrackMute(3); }, [&] { looper.cycleSyncMode(); },
        [&] { looper.loopOn.set(looper.loopOn.value() >= 0.5 ? 0.0 : 1.0); }};
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto heard = r.render(
        blocks,
        [&](std::int64_t block) {
            const double position = std::abs(block % 200 - 100) / 100.0;
            for (const PedalKnob& knob : knobs)
                knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            if (state % 3 == 0) {
                const std::size_t pick = (state >> 8) % (buttons.size() + tracks.size());
                if (pick < buttons.size())
                    buttons[pick].press();
                else
                    tracks[pick - buttons.size()]();
            }
            const Phase phase = looper.transportState();
            EXPECT_TRUE(phase >= Phase::clear && phase <= Phase::stopped);
            // Let the buffers a reset retired die now and then, as the free worker does.
            if (block % 10 == 9) {
                r.rig.main().advance(5ms);
                r.rig.engine().freeWorker().sync([] {});
            }
        },
        {0, 1});
    for (const auto& side : heard)
        for (std::size_t n = 0; n < side.size(); ++n) ASSERT_TRUE(std::isfinite(side[n])) << n;
}

}  // namespace
}  // namespace fuzzmoor::test
