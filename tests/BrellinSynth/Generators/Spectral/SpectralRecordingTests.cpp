// Recording a chain's frames and playing them back: the recorder's fill,
// wrap and re-arm, the reader's interpolation by position, and the player's
// hop clock, phase propagation, loop, end, reset and the values it is fed
// while running.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralBufferRead.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralPlayBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralRecordBuffer.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Records synthetic frames and plays them back, with frames built so that the position they were
// read from can be recovered from a single bin. recording() fills a buffer through fillFrame(),
// and positionOf() turns bin 1's magnitude back into a frame index, fractions included.
// RecorderRig passes frames straight to the recorder, while the reader and the player are pulled
// through GeneratorHarness and write their frame hop by hop. That frame is the generator's own
// buffer, rewritten as it runs, so a test has to look at it between pulls.
constexpr int fftSize = 8;
constexpr float advance = 0.4f;  // radians per hop and per bin number

/// Frame i of the test recordings: DC -1 - i, Nyquist i / 2, magnitude of bin
/// k 10 i + k (so bin 1 tells the position played), phase of bin k 0.4 k i,
/// wrapped.
void fillFrame(SpectralBuffer& frame, int i) {
    frame.setDcValue(-1.0f - float(i));
    frame.setNyquistValue(0.5f * float(i));
    for (int k = 1; k < frame.halfSize(); ++k) {
        frame.setInteriorMagnitude(k, 10.0f * float(i) + float(k));
        // Wrapped as recorded phases are: bin 3 of frame 7 has 8.4 radians and is stored as about
        // 2.117.
        frame.setInteriorPhase(k, std::remainder(advance * float(k) * float(i), spectralTwoPi));
    }
}

std::shared_ptr<SpectralFrameBuffer> recording(int frames, int written, int n = fftSize) {
    auto buffer = std::make_shared<SpectralFrameBuffer>(n, n / 4, frames, 48000.0);
    SpectralBuffer frame(n);
    for (int i = 0; i < frames; ++i) {
        fillFrame(frame, i);
        buffer->writeFrame(frame, i);
    }
    // All frames hold data, but only the first `written` count as usable. The count is set after
    // the writes so that it has the last word; a generator that reads past it shows a position
    // beyond `written` - 1 instead of silence.
    buffer->setFramesWritten(written);
    return buffer;
}

/// The position a test recording was read at, from bin 1's magnitude.
double positionOf(const SpectralBuffer& frame) { return (frame.interiorMagnitude(1) - 1.0) / 10.0; }

/// Pulls `hops` whole hops of `source` (hop 2), one pull each; the position
/// of each frame written.
std::vector<double> positionsPlayed(GeneratorHarness& h, const std::shared_ptr<SpectralBufferGenerator>& source,
                                    int hops) {
    std::vector<double> positions;
    // A pull of exactly one hop completes one frame, so every position is noted before the next
    // hop overwrites it.
    for (int i = 0; i < hops; ++i) {
        (void)h.pull(source, GeneratorHarness::Segment{.length = source->hopSize()});
        positions.push_back(positionOf(*source->spectralBuffer()));
    }
    return positions;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralBufferReadAudio) {
    ConformanceRow row;
    row.name = "SpectralBufferRead";
    row.make = [](GeneratorHarness&) {
        // The recording is made for size 64 with its hop of n / 4 = 16, the same values that the
        // reader is given.
        return std::make_shared<SpectralBufferRead>(SpectralBufferRead::Parameters{
            .frames = recording(6, 6, 64), .fftSize = 64, .hopSize = 16, .position = runningNoise()});
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralPlayBufferAudio) {
    ConformanceRow row;
    row.name = "SpectralPlayBuffer";
    row.make = [](GeneratorHarness&) {
        // Looping keeps the player from running out of its six frames, and a rate of 0.75 makes it
        // read between frames as well as on them.
        return SpectralPlayBuffer::make(
            {.frames = recording(6, 6, 64), .fftSize = 64, .hopSize = 16, .loop = true, .rate = 0.75});
    };
    row.markers = doneActionWatchable;
    return row;
}

// ---- Recorder --------------------------------------------------------------------

struct RecorderRig {
    explicit RecorderRig(bool loop) : frames(std::make_shared<SpectralFrameBuffer>(fftSize, 2, 4, 48000.0)),
                                      recorder(frames, loop) {}
    /// Offers frame i of the test recording (another FFT size with `size`).
    void offer(int i, int size = fftSize, bool valid = true) {
        SpectralBuffer frame(size);
        fillFrame(frame, i);
        if (!valid) frame.invalidate();
        recorder.process(frame, h.graph());
    }
    /// Which test frame each slot holds, from bin 1.
    std::vector<double> slots() const {
        std::vector<double> held;
        // A slot that was never written has magnitude 0 and so shows as -0.1.
        for (int s = 0; s < frames->frameCount(); ++s) held.push_back((frames->magnitudes(s)[1] - 1.0) / 10.0);
        return held;
    }

    GeneratorHarness h;
    // Members are initialised in the order they are declared, and the recorder is built from
    // `frames`, so this must stay above it.
    std::shared_ptr<SpectralFrameBuffer> frames;
    SpectralRecordBuffer recorder;
};

TEST(SpectralRecordBufferTest, AFillWithoutLoopStopsByItselfAndARearmRecordsAndCountsNothing) {
    RecorderRig rig(false);
    rig.recorder.setRun(true);
    for (int i = 0; i < 3; ++i) rig.offer(i);
    EXPECT_EQ(rig.frames->framesWritten(), 3);
    EXPECT_TRUE(rig.recorder.run());
    // The fourth frame fills the last slot, and the recorder stops within that same call rather
    // than when a fifth arrives.
    rig.offer(3);
    EXPECT_FALSE(rig.recorder.run());
    rig.offer(4);
    EXPECT_EQ(rig.slots(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(rig.frames->framesWritten(), 4);
    EXPECT_EQ(rig.recorder.framesRecorded(), 4);

    // Armed again on a full buffer: nothing stored, nothing counted, and run
    // falls back.
    rig.recorder.setRun(true);
    rig.offer(5);
    EXPECT_FALSE(rig.recorder.run());
    EXPECT_EQ(rig.slots(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(rig.recorder.framesRecorded(), 4);
    EXPECT_EQ(rig.frames->framesWritten(), 4);
}

TEST(SpectralRecordBufferTest, ALoopOverwritesTheOldestFramesAndKeepsCounting) {
    RecorderRig rig(true);
    rig.recorder.setRun(true);
    for (int i = 0; i < 6; ++i) rig.offer(i);
    EXPECT_TRUE(rig.recorder.run());
    // Frames 4 and 5 wrapped round to slots 0 and 1. The written count stops at the capacity of 4,
    // while the recorded count goes on to 6.
    EXPECT_EQ(rig.slots(), (std::vector<double>{4, 5, 2, 3}));
    EXPECT_EQ(rig.frames->framesWritten(), 4);
    EXPECT_EQ(rig.recorder.framesRecorded(), 6);
}

TEST(SpectralRecordBufferTest, StoppedOrGivenAnUnusableFrameItRecordsNothingAndLeavesTheFrame) {
    RecorderRig rig(false);
    SpectralBuffer frame(fftSize);
    fillFrame(frame, 7);
    rig.recorder.process(frame, rig.h.graph());  // run starts false
    EXPECT_EQ(frame.interiorMagnitude(2), 72.0f);
    EXPECT_EQ(frame.dcValue(), -8.0f);
    rig.recorder.setRun(true);
    // With the recorder running, a frame of another size and an invalid one are each refused
    // without ending the run.
    rig.offer(1, 16);
    rig.offer(2, fftSize, false);
    EXPECT_EQ(rig.recorder.framesRecorded(), 0);
    EXPECT_EQ(rig.slots(), (std::vector<double>{-0.1, -0.1, -0.1, -0.1}));
    rig.offer(3);
    // Frame 3 lands in slot 0, so the refused frames did not move the write position either.
    EXPECT_EQ(rig.slots()[0], 3.0);
    EXPECT_EQ(rig.frames->framesWritten(), 1);
}

// ---- Reader ----------------------------------------------------------------------

TEST(SpectralBufferReadTest, PositionsReadFramesExactlyAndInterpolateBetweenThem) {
    // `position` is a fraction of the usable recording, held to 0...1 with NaN read as 0, and
    // `expected` is that fraction times usable - 1. So 0.25 of 3 frames is 0.5, and 1.0 of 2
    // usable frames is frame 1, even though a third exists.
    struct Case {
        double position;
        int usable;
        double expected;  // position in frames
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{0.0, 3, 0.0}, Case{1.0, 3, 2.0}, Case{1.0, 2, 1.0}, Case{0.25, 3, 0.5},
                          Case{-4.0, 3, 0.0}, Case{7.0, 3, 2.0}, Case{nan, 3, 0.0}, Case{0.5, 1, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.usable);
        GeneratorHarness h;
        auto frames = recording(3, c.usable);
        auto reader = std::make_shared<SpectralBufferRead>(
            SpectralBufferRead::Parameters{.frames = frames, .fftSize = fftSize, .hopSize = 4, .position = c.position});
        // The reference is taken once and stays good because the reader rewrites this same buffer.
        const SpectralBuffer& frame = *reader->spectralBuffer();
        // The frame is written at the hop's last sample, not before.
        (void)h.pull(reader, GeneratorHarness::Segment{.length = 3});
        EXPECT_EQ(frame.interiorMagnitude(1), 0.0f);
        const auto out = h.pull(reader, GeneratorHarness::Segment{.length = 1});
        // The reader's audio output is silent; its result travels in the spectral buffer.
        EXPECT_EQ(out.channel(0), std::vector<double>{0.0});

        const auto i = static_cast<int>(c.expected);
        const float t = float(c.expected - i);
        EXPECT_EQ(frame.dcValue(), -1.0f - float(c.expected));
        EXPECT_EQ(frame.nyquistValue(), 0.5f * float(c.expected));
        for (int k = 1; k < 4; ++k) {
            EXPECT_FLOAT_EQ(frame.interiorMagnitude(k), 10.0f * float(c.expected) + float(k)) << k;
            // Landing exactly on a frame must return its stored phases bit for bit, so this
            // compares without a tolerance.
            if (t == 0.0f) {
                EXPECT_EQ(frame.interiorPhase(k), frames->phases(i)[k]) << k;
            }
        }
        // Only the 0.25 case gets here, since the other positions fall on whole frames.
        if (t != 0.0f) {
            // Bin 3 goes from 0 to 1.2 rad between frames 0 and 1.
            EXPECT_NEAR(frame.interiorPhase(3), 0.6f, 1e-6f);
        }
    }
}

TEST(SpectralBufferReadTest, PhasesInterpolateAlongTheShorterArcAndNoUsableFrameLeavesTheFrame) {
    GeneratorHarness h;
    auto frames = std::make_shared<SpectralFrameBuffer>(fftSize, 4, 2, 48000.0);
    SpectralBuffer frame(fftSize);
    // From 3.0 to -3.0 the short way is 0.283 radians through π. A plain average would give 0, the
    // opposite side of the circle.
    frame.setInteriorPhase(1, 3.0f);
    frames->writeFrame(frame, 0);
    frame.setInteriorPhase(1, -3.0f);
    frames->writeFrame(frame, 1);
    auto reader = std::make_shared<SpectralBufferRead>(
        SpectralBufferRead::Parameters{.frames = frames, .fftSize = fftSize, .hopSize = 4, .position = 0.5});
    (void)h.pull(reader, GeneratorHarness::Segment{.length = 4});
    // Across π, not back through 0.
    EXPECT_NEAR(std::fabs(reader->spectralBuffer()->interiorPhase(1)), 3.1416f, 1e-3f);

    // The 5.0 is a mark: had the reader written anything in the next two hops, even silence, it
    // would be gone.
    reader->spectralBuffer()->setInteriorMagnitude(2, 5.0f);
    frames->setFramesWritten(0);
    (void)h.pull(reader, GeneratorHarness::Segment{.length = 8});
    EXPECT_EQ(reader->spectralBuffer()->interiorMagnitude(2), 5.0f);
}

// ---- Player ----------------------------------------------------------------------

std::shared_ptr<SpectralPlayBuffer> player(std::shared_ptr<SpectralFrameBuffer> frames, double rate,
                                           double startPos = 0.0, bool loop = false,
                                           DoneAction doneAction = DoneAction::nothing) {
    return SpectralPlayBuffer::make({.frames = std::move(frames), .fftSize = fftSize, .hopSize = 2, .loop = loop,
                                     .doneAction = doneAction, .rate = rate, .startPos = startPos});
}

TEST(SpectralPlayBufferTest, PhasesStartAsRecordedAndAdvanceByTheRecordedAdvanceAtAnySpeed) {
    for (const double rate : {1.0, 0.5, 0.0, -1.0}) {
        SCOPED_TRACE(rate);
        GeneratorHarness h;
        auto play = player(recording(8, 8), rate, 2.0);
        const SpectralBuffer& frame = *play->spectralBuffer();
        for (int hop = 1; hop <= 4; ++hop) {
            (void)h.pull(play, GeneratorHarness::Segment{.length = 2});
            // The first hop plays the start itself, so hop h has moved h - 1 steps. At rate -1 the
            // positions are 2, 1, 0, 0, held at the first frame.
            EXPECT_NEAR(positionOf(frame), std::max(0.0, 2.0 + rate * (hop - 1)), 1e-5) << hop;
            for (int k = 1; k < 4; ++k) {
                // The recording's phase at the start, then a whole recorded
                // advance a hop, whatever the speed: the pitch stays.
                const float direction = rate > 0.0 ? 1.0f : (rate < 0.0 ? -1.0f : 0.0f);
                const float expected =
                    std::remainder(advance * float(k) * (2.0f + direction * float(hop)), spectralTwoPi);
                EXPECT_NEAR(frame.interiorPhase(k), expected, 2e-5f) << "hop " << hop << " bin " << k;
            }
        }
    }
}

// `positions` lists one entry per hop, and `silentAtEnd` and `isDone` describe the state one hop
// later.
TEST(SpectralPlayBufferTest, LoopsWrapToTheStartAndOneShotsEndInSilence) {
    struct Case {
        const char* name;
        int usable;
        double rate, start;
        bool loop;
        DoneAction doneAction;
        std::vector<double> positions;
        bool silentAtEnd, isDone;
    };
    // Running past the last usable frame returns a loop to its start position, not to frame 0: 1,
    // 2.5, then 4.0 is beyond frame 3, so 1 again. A start of 5 is first held to frame 3, and each
    // step from there comes straight back. DoneAction::loop repeats without the loop flag, and
    // playing backwards does not count as reaching the end.
    const std::vector<Case> cases = {
        {"loop from 1", 4, 1.5, 1.0, true, DoneAction::nothing, {1, 2.5, 1, 2.5, 1}, false, false},
        {"loop with no room past the start", 4, 1.0, 5.0, true, DoneAction::nothing, {3, 3, 3}, false, false},
        {"one shot, nothing", 3, 1.0, 0.0, false, DoneAction::nothing, {0, 1, 2}, true, false},
        {"one shot, freeNode", 3, 1.0, 0.0, false, DoneAction::freeNode, {0, 1, 2}, true, true},
        {"one shot, loop action", 3, 1.0, 1.0, false, DoneAction::loop, {1, 2, 1, 2, 1}, false, false},
        {"backwards holds frame 0", 3, -1.0, 2.0, false, DoneAction::freeNode, {2, 1, 0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto play = player(recording(6, c.usable), c.rate, c.start, c.loop, c.doneAction);
        const auto positions = positionsPlayed(h, play, int(c.positions.size()));
        for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_NEAR(positions[i], c.positions[i], 1e-5) << i;
        (void)h.pull(play, GeneratorHarness::Segment{.length = 2});
        const SpectralBuffer& frame = *play->spectralBuffer();
        // Silence and being done are separate: with DoneAction::nothing the frame turns invalid at
        // the end, but the generator does not report done.
        EXPECT_EQ(play->isDone(), c.isDone);
        EXPECT_EQ(!frame.isValid(), c.silentAtEnd);
        // The ended frame is cleared as well as marked invalid, so a stage that reads its bins
        // anyway finds zeros.
        if (c.silentAtEnd) {
            EXPECT_EQ(frame.dcValue(), 0.0f);
            EXPECT_EQ(frame.nyquistValue(), 0.0f);
            for (int k = 1; k < 4; ++k) EXPECT_EQ(frame.interiorMagnitude(k), 0.0f) << k;
        }
    }
}

TEST(SpectralPlayBufferTest, AResetPlaysAgainFromItsTargetWithAValidFrame) {
    GeneratorHarness h;
    auto play = player(recording(3, 3), 1.0, 0.0, false, DoneAction::freeNode);
    (void)positionsPlayed(h, play, 4);
    ASSERT_TRUE(play->isDone());
    ASSERT_FALSE(play->spectralBuffer()->isValid());
    // A reset restarts playback even after the end was reached. The first hop plays the target
    // itself, and the frame must turn valid again or later stages would ignore it.
    play->reset(1.0);
    EXPECT_EQ(positionsPlayed(h, play, 2), (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(play->spectralBuffer()->isValid());
    // A target that is not finite means the start.
    play->reset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(positionsPlayed(h, play, 1), (std::vector<double>{0.0}));
    play->reset(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(positionsPlayed(h, play, 1), (std::vector<double>{0.0}));
}

TEST(SpectralPlayBufferTest, ANanRateHoldsAndAnEmptyRecordingIsSilentAndEnded) {
    GeneratorHarness h;
    auto play = player(recording(4, 4), 1.0, 1.0);
    // A NaN rate acts as a standstill; added to the position it would have made that NaN as well.
    play->setRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(positionsPlayed(h, play, 3), (std::vector<double>{1.0, 1.0, 1.0}));
    play->setRate(std::numeric_limits<double>::infinity());
    (void)positionsPlayed(h, play, 2);
    EXPECT_FALSE(play->spectralBuffer()->isValid()) << "an infinite rate passes the end at once";

    // A file cut inside its first frame: no usable frame at all.
    auto empty = player(recording(4, 0), 1.0, 0.0, true, DoneAction::freeNode);
    // The mark has to disappear: with nothing usable the player writes silence, whereas the reader
    // leaves its frame alone. Looping does not help here, as there is no frame to return to, so
    // the player ends on the first hop and its done action applies.
    empty->spectralBuffer()->setInteriorMagnitude(1, 3.0f);
    (void)h.pull(empty, GeneratorHarness::Segment{.length = 2});
    EXPECT_EQ(empty->spectralBuffer()->interiorMagnitude(1), 0.0f);
    EXPECT_FALSE(empty->spectralBuffer()->isValid());
    EXPECT_TRUE(empty->isDone());
}

}  // namespace
}  // namespace fuzzmoor::test
