// The tape looper: its face and transport, and its loop as the board rig
// plays it (48 kHz, block 512, control block 64), footswitches pressed and
// controls moved on the main thread between blocks.
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/RealFft.h"
#include "tests/BrellinFuzzmoor/Pedals/Looper/LooperSignals.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Both constants come from the rig, so every frame count worked out below follows the block size
// and rate the board is really rendered at.
constexpr int blockSize = BoardRig::blockSize;
constexpr double sampleRate = BoardRig::sampleRate;

// Only the type is filled in, with the same string the tests hand to PedalRegistry::makePedal; the
// other fields keep their defaults.
FUZZMOOR_PEDAL_ROW(TapeLooper) {
    PedalRow row;
    row.type = "Tape Looper";
    return row;
}

// ---- Signals -------------------------------------------------------------------

std::vector<float> firstBlocks(const std::vector<float>& signal, int blocks) {
    // The signal must hold at least blocks * blockSize frames, since nothing clamps the end
    // iterator.
    return std::vector<float>(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(blocks) * blockSize);
}

/// The strongest spectral peak of 65 536 frames from `from`, Hann-windowed,
/// placed between bins by a parabola through the log magnitudes.
double strongestPeakHz(const std::vector<float>& signal, std::size_t from) {
    // At 48 kHz one bin is 48000 / 65536, about 0.73 Hz, which is why the parabola is needed for
    // the tolerances used below. The caller must leave 65 536 frames after `from`.
    constexpr int size = 65'536;
    std::vector<float> windowed(size);
    for (int n = 0; n < size; ++n)
        windowed[static_cast<std::size_t>(n)] =
            signal[from + static_cast<std::size_t>(n)] *
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / size));
    auto fft = platform::RealFft::plan(size);
    EXPECT_TRUE(fft.has_value());
    if (!fft) return 0.0;
    std::vector<float> re(size / 2), im(size / 2);
    fft->forward(windowed.data(), re.data(), im.data());
    // The tiny addend keeps the logarithm finite for a bin that is exactly zero.
    const auto magnitude = [&](int k) { return std::log(std::hypot(double(re[std::size_t(k)]), double(im[std::size_t(k)])) + 1e-30); };
    // The search skips DC at bin 0 and stops short of the last bin, so the peak has a neighbour on
    // both sides for the parabola.
    int peak = 1;
    for (int k = 2; k < size / 2 - 1; ++k)
        if (magnitude(k) > magnitude(peak)) peak = k;
    const double a = magnitude(peak - 1), b = magnitude(peak), c = magnitude(peak + 1);
    // This is the vertex of the parabola through the three points, in bins from the peak. With a =
    // 1, b = 3, c = 2 it gives 0.5 * -1 / -3, about +0.17, a shift towards the louder neighbour c.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + offset) * sampleRate / size;
}

// ---- The rig -------------------------------------------------------------------

/// A board holding the tape looper, made by the registry, after whatever
/// `before` adds.
struct LooperBoard {
    // `before` runs first, so the pedals it adds sit ahead of the looper in the lane and the
    // looper records their output.
    explicit LooperBoard(const std::function<void(PedalBoard&)>& before = {}) {
        if (before) before(rig.board());
        looper = std::dynamic_pointer_cast<TapeLooperPedal>(PedalRegistry::makePedal("Tape Looper"));
        EXPECT_NE(looper, nullptr);
        // EXPECT does not leave the constructor, so a failed make still reaches this line and must
        // not put a null pedal on the board.
        if (looper) rig.board().add(looper);
        // Unity through the output stage, so the outputs compare with the input.
        rig.attachOutput().masterGainNode()->update(1.0);
    }

    /// Renders `blocks` blocks of output 0 (and 1), pressing Record before
    /// each block listed in `records` and running `also` before every block.
    std::vector<std::vector<float>> render(int blocks, const std::vector<int>& records,
                                           const std::function<void(int)>& also = {},
                                           const std::vector<int>& buses = {0}) {
        // Block numbers count from 0 in each call, while the input signal runs on from the
        // previous render. `also` comes before the press in the same gap, so it can read the state
        // that the press is about to change.
        return rig.render(blocks, buses, [&](int block) {
            if (also) also(block);
            if (std::find(records.begin(), records.end(), block) != records.end()) looper->pressRecord();
        });
    }

    // The front track is the one heard on output 0. The reference is valid only as long as the
    // looper and its track list are.
    const TapeLooperPedal::Track& left() const { return looper->tracks().front(); }

    // The rig is declared first because the constructor body needs it, and because members die in
    // reverse order: this handle to the looper is let go before the rig goes.
    BoardRig rig;
    std::shared_ptr<TapeLooperPedal> looper;
};

// This copies the whole buffer, not just the loop, so the result is a snapshot that later renders
// cannot change.
std::vector<double> bufferFrames(const brellin::BrellinBuffer& buffer) {
    return std::vector<double>(buffer.data(), buffer.data() + buffer.count());
}

// ---- The kind ------------------------------------------------------------------

TEST(TapeLooperPedalTest, TheKindsFaceIsItsOwn) {
    // No board rig is built in this test, so it brings its own main executor, declared ahead of
    // the looper so that it outlives it.
    DrainedMainExecutor main;
    auto looper = std::dynamic_pointer_cast<TapeLooperPedal>(PedalRegistry::makePedal("Tape Looper"));
    ASSERT_NE(looper, nullptr);
    EXPECT_EQ(looper->displayName(), "Tape Looper");
    EXPECT_EQ(looper->summary(),
              "A one-loop tape looper \u2014 record, overdub, then play it back half-speed or reversed.");
    EXPECT_EQ(looper->widthUnits(), 2);
    EXPECT_FALSE(looper->showsMixControl());
    EXPECT_EQ(looper->mix(), 1.0);
    EXPECT_TRUE(looper->tempoSyncableParams().empty());

    const auto knobs = looper->effectKnobs();
    // The count is asserted before indexing; with a missing knob the lines below would read past
    // the end.
    ASSERT_EQ(knobs.size(), 2u);
    EXPECT_EQ(knobs[0].label, "Playback");
    EXPECT_EQ(knobs[0].node, looper->playbackLevel.node());
    // The extra parentheses matter: braces do not shield a comma from the preprocessor, so without
    // them the macro would see too many arguments.
    EXPECT_EQ(knobs[0].range, (PedalRange{-24.0, 12.0}));
    EXPECT_EQ(knobs[1].label, "Feedback");
    EXPECT_EQ(knobs[1].node, looper->feedback.node());
    EXPECT_EQ(knobs[1].range, (PedalRange{0.0, 1.0}));

    const auto switches = looper->effectSwitches();
    ASSERT_EQ(switches.size(), 2u);
    // Flattening each option to a title and value pair lets one comparison check titles, values,
    // order and count together.
    const auto options = [](const PedalSwitch& s) {
        std::vector<std::pair<std::string, double>> list;
        for (const auto& option : s.options) list.emplace_back(option.title, option.value);
        return list;
    };
    EXPECT_EQ(switches[0].label, "Direction");
    EXPECT_EQ(switches[0].node, looper->reverse.node());
    EXPECT_EQ(options(switches[0]), (std::vector<std::pair<std::string, double>>{{"Fwd", 0.0}, {"Rev", 1.0}}));
    EXPECT_EQ(switches[1].label, "Speed");
    EXPECT_EQ(switches[1].node, looper->halfSpeed.node());
    EXPECT_EQ(options(switches[1]), (std::vector<std::pair<std::string, double>>{{"Normal", 0.0}, {"Half", 1.0}}));
    for (const PedalSwitch& s : switches) {
        EXPECT_FALSE(s.tempoDependent) << s.label;
        EXPECT_FALSE(s.rebuildsOnChange) << s.label;
    }

    const auto buttons = looper->effectTransportButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].label, "Record");
    EXPECT_EQ(buttons[0].indicator, looper->recordIndicator.node());
    EXPECT_EQ(buttons[1].label, "Stop");
    EXPECT_EQ(buttons[1].indicator, looper->stoppedIndicator.node());
    EXPECT_EQ(buttons[2].label, "Clear");
    // Clear has no light, as it leaves no lasting phase of its own to show; Record and Stop each
    // point at an indicator node.
    EXPECT_EQ(buttons[2].indicator, nullptr);
    // The transport works through `action` alone: with a null node there is no parameter to
    // toggle, so the phase lives in the looper and not in the button.
    for (const PedalButton& b : buttons) {
        EXPECT_EQ(b.style, PedalButton::Style::momentary) << b.label;
        EXPECT_EQ(b.node, nullptr) << b.label;
        EXPECT_TRUE(static_cast<bool>(b.action)) << b.label;
    }
    ASSERT_TRUE(static_cast<bool>(buttons[0].dynamicLabel));
    EXPECT_EQ(buttons[0].dynamicLabel(), "Record");

    // Once the pedal is gone its buttons do nothing and read plainly.
    const std::weak_ptr<TapeLooperPedal> gone = looper;
    // The copies keep their callbacks, so they stand for a face that still holds buttons after the
    // pedal has been removed.
    const auto kept = buttons;
    // This drops the last owner only if no knob, switch or button holds a share of the pedal. A
    // callback that captured a shared pointer would keep it alive, and the expiry check below
    // would fail.
    looper.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(kept[0].dynamicLabel(), "Record");
    // Each action has to notice that its pedal is gone and return; touching the dead looper here
    // would be undefined behaviour.
    for (const PedalButton& b : kept) b.press();
}

// What the transport shows from outside in one phase. The steps fill it by position, so the field
// order is part of every table below: {"Play", true, false, false, false, false} is a running
// first take, with the record light on, nothing playing and no loop yet.
struct Expected {
    std::string caption;
    bool recordLit;
    bool stopLit;
    bool playing;
    bool overdubbing;
    bool hasLoop;
};

// The caption is read twice, straight from the looper and through the button's callback, so the
// two cannot drift apart. Lights and flags are nodes that must hold exactly 1.0 or 0.0.
void expectState(const LooperBoard& board, const Expected& e) {
    const TapeLooperPedal& looper = *board.looper;
    EXPECT_EQ(looper.recordButtonCaption(), e.caption);
    EXPECT_EQ(looper.effectTransportButtons()[0].dynamicLabel(), e.caption);
    EXPECT_EQ(looper.recordIndicator.value(), e.recordLit ? 1.0 : 0.0);
    EXPECT_EQ(looper.stoppedIndicator.value(), e.stopLit ? 1.0 : 0.0);
    EXPECT_EQ(looper.isPlaying.value(), e.playing ? 1.0 : 0.0);
    EXPECT_EQ(looper.isOverdubbing(), e.overdubbing);
    EXPECT_EQ(looper.hasLoop(), e.hasLoop);
}

// Record, Record, overdub on and off, Stop, play again, a refused overdub at
// half speed, Clear: each step's caption, lights and flags.
TEST(TapeLooperPedalTest, TheTransportWalksItsPhasesFootswitchByFootswitch) {
    LooperBoard board;
    board.rig.setInput(plucks());
    TapeLooperPedal& looper = *board.looper;
    // Each step runs its press and is checked before another block renders, so a phase change has
    // to be visible on the main thread at once, without waiting for the render.
    struct Step {
        const char* what;
        std::function<void()> press;
        Expected expected;
    };
    // The steps build on one another: each starts in the phase the one before left behind, so
    // inserting or moving one changes what the later presses mean.
    const Step steps[] = {
        {"built", [] {}, {"Record", false, false, false, false, false}},
        {"Record: recording", [&] { looper.pressRecord(); }, {"Play", true, false, false, false, false}},
        {"Record: playing", [&] { looper.pressRecord(); }, {"Overdub", false, false, true, false, true}},
        {"Record: overdubbing", [&] { looper.pressRecord(); }, {"Overdub Off", true, false, true, true, true}},
        {"Record: overdub off", [&] { looper.pressRecord(); }, {"Overdub", false, false, true, false, true}},
        {"Stop: stopped", [&] { looper.stopPlayback(); }, {"Play", false, true, false, false, true}},
        {"Stop again changes nothing", [&] { looper.stopPlayback(); }, {"Play", false, true, false, false, true}},
        {"Record: playing again", [&] { looper.pressRecord(); }, {"Overdub", false, false, true, false, true}},
        {"at half speed Record starts no overdub",
         [&] {
             // Half speed is set while the loop plays and is not set back, so the remaining steps
             // also show that a take and its loop still work with it on.
             looper.halfSpeed.set(1.0);
             looper.pressRecord();
         },
         {"Overdub", false, false, true, false, true}},
        {"Clear: empty", [&] { looper.clearLoop(); }, {"Record", false, false, false, false, false}},
        {"a take of no frames clears instead of playing",
         [&] {
             // Both presses fall in the same gap between blocks, so the recorder has written
             // nothing and there is no loop to play. The second press must go back to empty rather
             // than start a loop of length 0.
             looper.pressRecord();
             looper.pressRecord();
         },
         {"Record", false, false, false, false, false}},
        {"a take", [&] { looper.pressRecord(); }, {"Play", true, false, false, false, false}},
        {"its loop", [&] { looper.pressRecord(); }, {"Overdub", false, false, true, false, true}},
        {"cleared, and a new take closed before a block renders, has no frames either",
         [&] {
             // The take before this one ran for 8 blocks, or 4096 frames. Closing the new take
             // before a block renders must count 0 frames and not pick up that old write position.
             looper.clearLoop();
             looper.pressRecord();
             looper.pressRecord();
         },
         {"Record", false, false, false, false, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.press();
        expectState(board, step.expected);
        // These 8 blocks give a running take its frames; without them the next Record would close
        // an empty take and clear the looper.
        board.rig.render(8, {0});
    }
    EXPECT_EQ(looper.halfSpeed.value(), 1.0) << "Clear keeps the Speed";
    EXPECT_EQ(looper.loopFrameCount(), 0);
}

// Clear from each phase returns to empty and keeps Direction and Speed.
TEST(TapeLooperPedalTest, ClearFromEveryPhaseEmptiesTheLooperAndKeepsItsSwitches) {
    // `records` drives the looper into the phase during an 8-block render, and `then` makes any
    // last move that is not a Record press.
    struct Case {
        const char* phase;
        std::vector<int> records;
        std::function<void(TapeLooperPedal&)> then;
    };
    // Read as block numbers, {0, 4, 6} records blocks 0 to 3, plays 4 and 5 and overdubs from 6
    // on.
    const Case cases[] = {
        {"empty", {}, {}},
        {"recording", {0}, {}},
        {"playing", {0, 4}, {}},
        {"overdubbing", {0, 4, 6}, {}},
        {"stopped", {0, 4}, [](TapeLooperPedal& looper) { looper.stopPlayback(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        LooperBoard board;
        board.rig.setInput(plucks());
        board.render(8, c.records);
        // Most cases leave `then` empty, and calling an empty std::function throws.
        if (c.then) c.then(*board.looper);
        // The switches are turned only after the phase is reached, since Record refuses to start
        // an overdub when reversed or at half speed.
        board.looper->reverse.set(1.0);
        board.looper->halfSpeed.set(1.0);
        board.looper->clearLoop();
        expectState(board, {"Record", false, false, false, false, false});
        // The gate must close along with the phase; left open, it would let the input be written
        // over the blank buffer.
        EXPECT_EQ(board.looper->overdubGate()->value(), 0.0);
        EXPECT_EQ(board.looper->reverse.value(), 1.0);
        EXPECT_EQ(board.looper->halfSpeed.value(), 1.0);
        // The blank buffer is taken up by the render, so blocks have to run before the player's
        // current buffer can be checked.
        board.rig.render(2, {0});
        const auto& buffer = *board.left().buffer;
        // With no take in it, the blank buffer's loop length is its full length, so no trace of
        // the 4-block loop is left.
        EXPECT_EQ(buffer.loopLength(), buffer.count());
        EXPECT_EQ(board.left().player->currentBuffer(), &buffer) << "the blank buffer plays";
        const std::vector<double> frames = bufferFrames(buffer);
        EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](double x) { return x == 0.0; }));
        // The next take and its loop go into the blank buffer.
        board.render(6, {0, 4});
        EXPECT_EQ(board.left().masterRecorder->currentBuffer(), &buffer);
        EXPECT_EQ(board.left().overdubRecorder->currentBuffer(), &buffer);
        // Record at block 0 and again at block 4 gives 4 * 512 = 2048 frames.
        EXPECT_EQ(board.looper->loopFrameCount(), 4 * blockSize);
        // Ten blocks had been rendered before this take, 8 to reach the phase and 2 after the
        // clear, so its first frame is input frame 5120. It lands in buffer frame 0 even though
        // Direction and Speed are still switched over.
        EXPECT_EQ(buffer(0, 0), plucks()[10 * blockSize]);
    }
}

// ---- End to end ---------------------------------------------------------------

TEST(TapeLooperSoundTest, AloneOnABoardItLoopsThePluckedStringOfflineAfterTheFileEnds) {
    TempFolder folder;
    constexpr std::int64_t frames = 480'000;  // 10 s
    const auto input = renderPluckedString(folder, {.frames = 240'000, .chain = {}});  // 5 s, then silence
    const auto output = folder / "looped.wav";
    std::shared_ptr<TapeLooperPedal> looper;
    renderBoardOffline({.input = input,
                        .output = output,
                        .build =
                            [&looper](PedalBoard& board) {
                                looper = std::dynamic_pointer_cast<TapeLooperPedal>(
                                    PedalRegistry::makePedal("Tape Looper"));
                                // ASSERT returns only from this lambda, so the outer test asserts
                                // the pointer once more after the render.
                                ASSERT_NE(looper, nullptr);
                                board.add(looper);
                            },
                        .frames = frames,
                        .beforeBlock =
                            [&looper](std::int64_t block) {
                                // Block 375 starts at frame 375 * 512 = 192 000, which is 4 s. The
                                // input sounds for one more second over the loop, and from 5 s to
                                // 10 s the loop is alone.
                                if (block == 0 || block == 375) looper->pressRecord();
                            }});
    ASSERT_NE(looper, nullptr);
    EXPECT_EQ(looper->loopFrameCount(), 375 * blockSize);
    std::vector<float> samples;
    // A fatal failure inside the helper returns from the helper only; this wrapper also ends the
    // test, so that missing samples are not examined.
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(output, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 2.0f});
}

TEST(TapeLooperSoundTest, TheLoopReplaysTheTakeFrameForFrameFromTheBlockAfterTheClose) {
    constexpr int takeBlocks = 375;
    LooperBoard board;
    const std::vector<float> take = firstBlocks(plucks(), takeBlocks);
    board.rig.setInput(take);
    std::int64_t writtenAtClose = -1;
    // `also` runs just before the closing press, so it reads the write position that the close
    // turns into the loop length.
    const auto heard = board.render(takeBlocks * 4, {0, takeBlocks}, [&](int block) {
        if (block == takeBlocks) writtenAtClose = board.left().masterRecorder->writePosition();
    })[0];
    const std::int64_t length = board.looper->loopFrameCount();
    EXPECT_EQ(length, writtenAtClose);
    // A press acts between blocks, so the length may differ from the take by no more than one
    // block.
    EXPECT_NEAR(static_cast<double>(length), takeBlocks * blockSize, blockSize);
    ASSERT_GE(length, 1);
    EXPECT_DOUBLE_EQ(board.looper->loopLengthSeconds(), static_cast<double>(length) / sampleRate);

    const std::size_t close = static_cast<std::size_t>(takeBlocks) * blockSize;
    // Before the close the output is the dry input alone.
    for (std::size_t n = close - blockSize; n < close; ++n) ASSERT_EQ(heard[n], take[n]) << n;
    // From the block after it the loop plays frame 0 on, each block under one
    // step of the fade in (it holds its value for a block).
    double lastFade = 0.0;
    for (std::size_t block = 0; block < 16; ++block) {
        // The block's gain is found by least squares: if heard is fade * take, the sum of heard *
        // take over the sum of take * take is the fade. For a take of {1, 2} heard as {0.5, 1}
        // that is 2.5 / 5 = 0.5.
        double heardTake = 0.0, takeTake = 0.0;
        for (std::size_t n = block * blockSize; n < (block + 1) * blockSize; ++n) {
            heardTake += heard[close + n] * take[n];
            takeTake += double(take[n]) * take[n];
        }
        if (takeTake == 0.0) continue;  // a silent stretch of the take
        const double fade = heardTake / takeTake;
        // The fade may only rise, and never above unity; the small margins allow for float
        // rounding.
        EXPECT_GE(fade, lastFade - 1e-6) << "block " << block;
        EXPECT_LE(fade, 1.0 + 1e-6) << "block " << block;
        lastFade = fade;
        for (std::size_t n = block * blockSize; n < (block + 1) * blockSize; ++n)
            ASSERT_NEAR(heard[close + n], take[n] * fade, 1e-6) << "frame " << n;
    }
    // Sixteen blocks are 8192 frames, about 171 ms, which the other tests also skip before they
    // compare levels.
    EXPECT_GT(lastFade, 0.99);
    // Once the fade has settled, three passes replay the take exactly.
    const std::size_t settled = close + 16 * blockSize;
    // Four takes' worth of blocks were rendered, one to record and three to play. This holds only
    // if the loop is exactly as long as the take.
    ASSERT_EQ(heard.size(), close + 3 * static_cast<std::size_t>(length));
    // The modulo wraps at the seam: frame close + length must again be take frame 0, with no gap
    // and no crossfade between passes.
    for (std::size_t n = settled; n < heard.size(); ++n)
        ASSERT_NEAR(heard[n], take[(n - close) % static_cast<std::size_t>(length)], 1e-9) << "frame " << n;
}

TEST(TapeLooperSoundTest, HalfSpeedPlaysTheLoopAnOctaveDownAndEachPassTwiceAsLong) {
    constexpr int takeBlocks = 188;  // 2 s
    // A plucked note held long: 220 Hz and its overtones, slowly decaying.
    const auto note = [](std::int64_t n) {
        // The decay has a time constant of 3 s, so over the 2 s take the note falls only to about
        // half and its peak stays sharp.
        const double decay = std::exp(-static_cast<double>(n) / (3.0 * sampleRate));
        double x = 0.0;
        for (int h = 1; h <= 5; ++h) x += sine(220.0 * h, 0.3 / h, n);
        return x * decay;
    };
    LooperBoard board;
    // The input is silent after the take, so both renders hold the loop alone.
    board.rig.setInput([&](std::int64_t n) { return n < takeBlocks * blockSize ? note(n) : 0.0; });
    const auto normal = board.render(2 * takeBlocks, {0, takeBlocks})[0];
    const std::int64_t length = board.looper->loopFrameCount();
    ASSERT_EQ(length, takeBlocks * blockSize);
    const std::size_t close = static_cast<std::size_t>(takeBlocks) * blockSize;
    // The analysis skips the 8192-frame fade and then needs 65 536 frames, 73 728 in all. That
    // fits inside one pass of 96 256, so no loop seam blurs the peak.
    const double normalPeak = strongestPeakHz(normal, close + 16 * blockSize);
    EXPECT_NEAR(normalPeak, 220.0, 0.5);

    board.looper->stopPlayback();
    board.looper->halfSpeed.set(1.0);
    board.rig.render(1, {0});  // the render sees the stop, so Record restarts at frame 0
    const auto half = board.render(5 * takeBlocks, {0})[0];
    const double halfPeak = strongestPeakHz(half, 16 * blockSize);
    // The difference is in cents, 1200 to the octave. One cent at 110 Hz is about 0.06 Hz, far
    // finer than a bin.
    EXPECT_NEAR(1200.0 * std::log2(halfPeak / (normalPeak / 2.0)), 0.0, 1.0) << halfPeak << " Hz";
    // One pass is twice the loop: the next pass repeats it exactly, the same
    // stretch one loop later does not.
    const std::size_t pass = 2 * static_cast<std::size_t>(length);
    // This guards the check against passing for the wrong reason: a loop still running at normal
    // speed would also repeat after twice its length, but it would repeat after one length too.
    bool differsOneLoopOn = false;
    for (std::size_t n = 16 * blockSize; n + pass < half.size(); ++n) {
        ASSERT_EQ(half[n], half[n + pass]) << n;
        differsOneLoopOn |= half[n] != half[n + static_cast<std::size_t>(length)];
    }
    EXPECT_TRUE(differsOneLoopOn);
}

TEST(TapeLooperSoundTest, ReversedTheLoopStartsAtFrame0AndRunsBackwards) {
    constexpr int takeBlocks = 188;
    LooperBoard board;
    const std::vector<float> take = firstBlocks(plucks(), takeBlocks);
    board.rig.setInput(take);
    const auto heard = board.render(2 * takeBlocks, {0, takeBlocks}, [&](int block) {
        // Reverse goes on 4 blocks before the close, while the take is still recording. The take
        // must still be written forwards, and playback must run backwards from its first frame.
        if (block == takeBlocks - 4) board.looper->reverse.set(1.0);
    })[0];
    const std::size_t length = static_cast<std::size_t>(board.looper->loopFrameCount());
    ASSERT_EQ(length, take.size());
    std::vector<double> played(length), reversed(length);
    const std::size_t close = take.size();
    for (std::size_t k = 0; k < length; ++k) {
        played[k] = heard[close + k];
        // The modulo handles k = 0, where length - 0 would be one past the end: it wraps to frame
        // 0, and k = 1 gives length - 1.
        reversed[k] = take[(length - k) % length];  // frame 0, then L - 1, L - 2, ...
    }
    // The fade in shapes the first blocks, so a close correlation is asked for and not equality.
    EXPECT_GE(correlation(played, reversed), 0.999);
}

// A 1 kHz sine at -20 dBFS overdubbed for exactly one pass: the gate opens a
// block before that pass, while the input is silent, and closes after it.
TEST(TapeLooperSoundTest, AnOverdubPassIsAddedToTheLoopOrReplacesItByTheFeedback) {
    constexpr int takeBlocks = 94;
    const std::int64_t length = takeBlocks * blockSize;
    const auto toneAt = [](std::int64_t n) { return sine(1000.0, 0.1, n); };
    // Feedback scales what the loop keeps under an overdub: 1 layers the tone on the take, 0
    // replaces the take by the tone.
    for (const double feedback : {1.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "feedback " << feedback);
        LooperBoard board;
        const std::vector<float> take = firstBlocks(plucks(), takeBlocks);
        board.rig.setInput([&](std::int64_t n) {
            if (n < length) return static_cast<double>(take[static_cast<std::size_t>(n)]);
            // The tone goes through float here and again in the expected value, so rounding of the
            // input does not count as an error.
            if (n >= 2 * length && n < 3 * length) return static_cast<double>(static_cast<float>(toneAt(n)));
            return 0.0;
        });
        board.looper->feedback.set(feedback);
        // The presses are at blocks 0, 94, 187 and 282: take, close, overdub on, overdub off. The
        // tone fills blocks 188 to 281, and the last 94 blocks are the first pass on which the
        // result is heard.
        const auto heard = board.render(4 * takeBlocks, {0, takeBlocks, 2 * takeBlocks - 1, 3 * takeBlocks})[0];
        ASSERT_EQ(board.looper->loopFrameCount(), length);
        double residual = 0.0, expected = 0.0;
        for (std::int64_t f = 0; f < length; ++f) {
            const double tone = static_cast<float>(toneAt(2 * length + f));
            // For a take frame of 0.2 and a tone of 0.05 this is 0.25 at feedback 1 and 0.05 at
            // feedback 0.
            const double want = tone + feedback * take[static_cast<std::size_t>(f)];
            const double error = heard[static_cast<std::size_t>(3 * length + f)] - want;
            residual += error * error;
            expected += want * want;
        }
        // The error is relative to the wanted signal, so 1e-6 puts it 120 dB below it.
        EXPECT_LE(std::sqrt(residual / expected), 1e-6);
    }
}

TEST(TapeLooperSoundTest, ReversedOrAtHalfSpeedRecordStartsNoOverdubAndTheLoopStaysBitForBit) {
    constexpr int takeBlocks = 40;
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "Half" : "Rev");
        LooperBoard board;
        board.rig.setInput([&](std::int64_t n) {
            // After the take the input turns into a loud sine, so that any stray write would
            // change the buffer plainly.
            return n < takeBlocks * blockSize ? static_cast<double>(plucks()[static_cast<std::size_t>(n)])
                                              : sine(1000.0, 0.5, n);
        });
        board.render(takeBlocks + 2, {0, takeBlocks});
        (half ? board.looper->halfSpeed : board.looper->reverse).set(1.0);
        // The snapshot is taken after the switch is set and before the refused press, so only what
        // follows the press can make a difference.
        const std::vector<double> before = bufferFrames(*board.left().buffer);
        board.looper->pressRecord();
        EXPECT_FALSE(board.looper->isOverdubbing());
        EXPECT_EQ(board.looper->recordButtonCaption(), "Overdub");
        // This is three passes for the reversed loop and one and a half at half speed, so the
        // whole loop goes by in both cases.
        board.rig.render(3 * takeBlocks, {0});
        const std::vector<double> after = bufferFrames(*board.left().buffer);
        // Comparing bytes is stricter than comparing values: even a zero rewritten as negative
        // zero would show.
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(double)), 0);
    }
}

// The frame an overdub writes is the frame heard with it: a click overdubbed
// at a frame of the loop comes back on that frame a pass later, whichever
// blocks the stop, the restart and the overdub fall before.
TEST(TapeLooperSoundTest, AnOverdubbedClickComesBackOnItsFrameAfterEveryRestart) {
    constexpr int loopBlocks = 16;
    constexpr std::int64_t length = loopBlocks * blockSize;
    LooperBoard board;
    // The input function captures these by reference, so the test moves the click between renders.
    // At -1 it matches no frame and the input is silent.
    std::int64_t clickAt = -1;
    double clickHeight = 0.0;
    board.rig.setInput([&](std::int64_t n) { return n == clickAt ? clickHeight : 0.0; });
    board.render(loopBlocks + 1, {0, loopBlocks});  // a silent take
    ASSERT_EQ(board.looper->loopFrameCount(), length);
    std::int64_t frame = static_cast<std::int64_t>(loopBlocks + 1) * blockSize;  // the next block's first frame
    // A fixed seed makes every run take the same path. It must not be zero, because the xorshift
    // below would then stay at zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state](int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<std::uint64_t>(bound));
    };
    // Every render in the cycles goes through here, so `frame` stays the absolute number of the
    // next input frame, which is what the input function receives.
    const auto run = [&](int blocks) {
        const auto heard = board.rig.render(blocks, {0})[0];
        frame += static_cast<std::int64_t>(blocks) * blockSize;
        return heard;
    };
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        board.looper->stopPlayback();
        run(next(4));  // 0: the restart falls in the same gap as the stop
        board.looper->pressRecord();
        // The length varies from 12 to 31 blocks, so the overdub starts at changing places in the
        // 16-block loop.
        run(12 + next(20));  // the fade settles
        board.looper->pressRecord();  // overdub on
        // One block lets the gate finish opening before the click can arrive.
        run(1);
        // Somewhere in the next pass, away from the gate's ramps at either end.
        clickAt = frame + next(static_cast<int>(length - 2 * blockSize));
        // Each cycle has its own height, from 0.25 to 0.74, so a click left over from an earlier
        // cycle cannot pass for this one.
        clickHeight = 0.25 + 0.01 * cycle;
        // The 16 blocks are one full pass, so the click falls inside it wherever it was placed.
        run(loopBlocks);
        board.looper->pressRecord();  // overdub off
        const std::int64_t start = frame;
        const auto heard = run(loopBlocks + 1);
        const auto at = [&](std::int64_t n) { return heard[static_cast<std::size_t>(n - start)]; };
        // One loop later in absolute frames: this counts from the frame where the click entered,
        // so an overdub written even one frame off is caught.
        const std::int64_t back = clickAt + length;
        ASSERT_NEAR(at(back), static_cast<float>(clickHeight), 1e-9);
        // The frames around it hold no click of this cycle or an earlier one.
        EXPECT_EQ(at(back - 1), 0.0);
        EXPECT_EQ(at(back + 1), 0.0);
        // Feedback 0 for the next cycle wipes this click where it overdubs.
        board.looper->feedback.set(0.0);
    }
}

// ---- Clearing ------------------------------------------------------------------

TEST(TapeLooperSoundTest, AnEngineStopOrARigChangeClearsTheLoopSilently) {
    for (const bool engineStop : {true, false}) {
        SCOPED_TRACE(engineStop ? "engine stop" : "rig change");
        LooperBoard board;
        board.rig.setInput(plucks());
        // Blocks 0 to 19 are the take, 20 to 39 play it, and from 40 on the looper overdubs, so
        // the clear comes in its busiest phase.
        board.render(60, {0, 20, 40});  // playing, then overdubbing
        board.looper->reverse.set(1.0);
        // The message count is taken before the clear so that the test can show that nothing is
        // posted to the user.
        const std::size_t messages = brellin::BrellinMessageCenter::shared().messages().size();
        LogCapture log;
        // Both hooks are called directly while the rig keeps running, so the blocks after them can
        // still be rendered and heard.
        if (engineStop)
            board.looper->engineDidStop();
        else
            board.looper->rigWillTeardown();
        expectState(board, {"Record", false, false, false, false, false});
        EXPECT_EQ(board.looper->reverse.value(), 1.0);
        const auto heard = board.rig.render(30, {0})[0];
        // Once the fade is over, only the dry input is heard.
        const std::size_t from = 60 * blockSize;
        // Twenty blocks are left for the fade out. The input has already run 60 blocks, hence the
        // offset into the plucks, and the match must be exact.
        for (std::size_t n = 20 * blockSize; n < heard.size(); ++n) ASSERT_EQ(heard[n], plucks()[from + n]) << n;
        EXPECT_EQ(brellin::BrellinMessageCenter::shared().messages().size(), messages);
        EXPECT_TRUE(log.allLines().empty());
    }
}

// The blank buffers reach the render through the slots: no lock, no wait, no
// allocation there, while the loop plays and overdubs.
TEST(TapeLooperSoundTest, ClearWhileTheLoopPlaysNeverHoldsUpTheRender) {
    LooperBoard board;
    board.rig.setInput(plucks());
    board.render(40, {0, 10, 20});
    // The callback works between blocks on the main thread; the guard is on the render, which must
    // take up the blank buffer while an overdub is running.
    const auto heard = board.rig.renderGuarded(20, {0}, [&](int block) {
        if (block == 5) board.looper->clearLoop();
        if (block == 8) board.looper->pressRecord();
    })[0];
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float x) { return std::isfinite(x); }));
    // Record at block 8 leaves blocks 8 to 19, and 12 * 512 = 6144 frames counted from 0 show that
    // the new take did not continue from the old position.
    EXPECT_EQ(board.left().masterRecorder->writePosition(), 12 * blockSize) << "a new take runs";
}

TEST(TapeLooperSoundTest, ThousandBlocksOfPressesAndSweepsNeverAllocateLockOrWaitOnTheRender) {
    constexpr int blocks = 1000;
    LooperBoard board;
    // The plucks are repeated until they cover all 1000 blocks, so the looper never falls back to
    // recording silence near the end.
    std::vector<float> looped;
    while (looped.size() < static_cast<std::size_t>(blocks) * blockSize)
        looped.insert(looped.end(), plucks().begin(), plucks().end());
    board.rig.setInput(std::move(looped));
    TapeLooperPedal& looper = *board.looper;
    const std::vector<PedalKnob> knobs = looper.knobs();
    const std::vector<PedalSwitch> switches = looper.effectSwitches();
    const std::vector<PedalButton> buttons = looper.effectTransportButtons();
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto heard = board.rig.renderGuarded(blocks, {0, 1}, [&](int block) {
        // A triangle with a period of 200 blocks: 1 at block 0, 0.5 at 50, 0 at 100 and back to 1
        // at 200, so every knob sweeps its full range.
        const double position = std::abs(block % 200 - 100) / 100.0;
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
        // 37 shares no factor with 200, so the switches flip at a different point of the knob
        // sweep each time.
        if (block % 37 == 0)
            for (const PedalSwitch& s : switches) s.node->update(s.nextValue(s.node->value()));
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The two lowest bits decide whether to press, about one block in four, and higher bits
        // pick the button, so the two choices do not follow each other.
        if (state % 4 == 0) buttons[(state >> 8) % buttons.size()].press();
        // Let the buffers a clear retired die now and then, as the free worker does.
        if (block % 50 == 49) {
            board.rig.main().advance(std::chrono::milliseconds(5));
            board.rig.engine().freeWorker().sync([] {});
        }
    });
    for (const auto& side : heard)
        for (std::size_t n = 0; n < side.size(); ++n) ASSERT_TRUE(std::isfinite(side[n])) << n;
}

// ---- Limits and sides ----------------------------------------------------------

TEST(TapeLooperSoundTest, ATakeLongerThanThirtySecondsHoldsTheLastFrameAndClosesAtItsWritePosition) {
    LooperBoard board;
    // A steady sine with a period of 997 frames, quiet enough not to clip, whose value can be
    // worked out again for any frame in the buffer.
    const auto signal = [](std::int64_t n) { return 0.25 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / 997.0); };
    board.rig.setInput(signal);
    // 2930 * 512 is 1 500 160 frames, which is 60 160 more than the buffer's 1 440 000, or 30 s.
    constexpr int takeBlocks = 2930;  // 31.25 s
    board.render(takeBlocks + 1, {0, takeBlocks});
    const brellin::BrellinBuffer& buffer = *board.left().buffer;
    ASSERT_EQ(buffer.count(), 1'440'000);
    // The write position stops at the last index, 1 439 999, and the close uses it as the length,
    // so that last frame is written but lies outside the loop.
    EXPECT_EQ(board.looper->loopFrameCount(), buffer.count() - 1);
    EXPECT_EQ(buffer.loopLength(), buffer.count() - 1);
    EXPECT_TRUE(board.looper->hasLoop());
    // The last frame still holds the input from its own moment, so the frames that came after the
    // buffer was full did not overwrite it.
    for (const std::int64_t f : {std::int64_t{0}, std::int64_t{1000}, buffer.count() - 1})
        EXPECT_EQ(buffer(f, 0), static_cast<float>(signal(f))) << "frame " << f;
}

// After a widener the lane is stereo: each side loops its own take.
TEST(TapeLooperSoundTest, AfterAWidenerBothSidesLoopTheirOwnTake) {
    constexpr int takeBlocks = 94;
    // The widener is added through `before`, so it stands ahead of the looper and gives it two
    // different sides to record.
    LooperBoard board([](PedalBoard& b) { b.add(std::make_shared<WidenerTestPedal>()); });
    ASSERT_EQ(board.looper->tracks().size(), 2u);
    const std::vector<float> take = firstBlocks(plucks(), takeBlocks);
    board.rig.setInput(take);
    const auto heard = board.render(2 * takeBlocks, {0, takeBlocks}, {}, {0, 1});
    const std::size_t length = take.size();
    ASSERT_EQ(static_cast<std::size_t>(board.looper->loopFrameCount()), length);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        std::vector<double> replay(length), taken(length);
        for (std::size_t f = 0; f < length; ++f) {
            replay[f] = heard[static_cast<std::size_t>(side)][length + f];
            // The right side carries the take inverted, so a looper that played the left take on
            // both outputs would correlate negatively there.
            taken[f] = side == 0 ? take[f] : -take[f];
        }
        EXPECT_GE(correlation(replay, taken), 0.999);
        // Each side must own its buffer; a shared one would mix the two takes or let one overwrite
        // the other.
        EXPECT_NE(board.looper->tracks()[static_cast<std::size_t>(side)].buffer,
                  board.looper->tracks()[static_cast<std::size_t>(1 - side)].buffer);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
