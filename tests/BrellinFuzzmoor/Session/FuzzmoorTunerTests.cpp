// The tuner: readings of a live input end to end, the engage and disengage
// rules, the rig mute it sets and gives back, and its tap's life beside the rig.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/TunerTap.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Runs the tuner from engagement to disengagement and checks its readings, its tap node and the
// rig mute that goes with it. Engaging picks an input bus, adds a TunerTap to the engine and, if
// the flag asks for it, mutes the rig; disengaging removes the tap and settles the mute. The pitch
// getters give nothing while disengaged, 0.0 before a pitch is found, and otherwise the last
// analysis. The tests also cover a refused tap, an engine stop and a rig rebuild, which must not
// lose the state the next step relies on.
double cents(double heard, double wanted) { return 1200.0 * std::log2(heard / wanted); }

// Reads the value at the board's output stage, 1.0 for muted and 0.0 for open, so a test sees
// whether the session's flag really reached the board.
double rigMuteOf(const PedalBoard& board) { return board.outputStageNodes().rigMuteNode->value(); }

TEST(FuzzmoorTunerTest, ALiveInputReadsItsPitchAndTheReadingHoldsBetweenAnalyses) {
    struct Case {
        double frequency;  // 0: silence
    };
    // At a frequency of 0 the sine's argument is 0 for every sample, so the third case feeds true
    // silence through the same code.
    for (const Case& c : {Case{110.0}, Case{82.41}, Case{0.0}}) {
        SCOPED_TRACE(c.frequency);
        SessionRig rig({}, InputSource::liveInput(0));
        rig.start();
        rig.fuzzmoor->engageTuner();
        ASSERT_TRUE(rig.fuzzmoor->tunerEngaged.get());
        rig.setInput([&c](std::int64_t n) {
            return 0.5 * std::sin(2.0 * std::numbers::pi * c.frequency * static_cast<double>(n) / SessionRig::sampleRate);
        });

        // An analysis ends on the last frame of every fourth block (2048 input
        // samples); the reading after the blocks in between is the one before.
        constexpr int blocks = 24;  // past 0.2 s
        std::vector<double> hz, confidence;
        // Here a reading is taken as each block begins, so the one at block n belongs to block n -
        // 1 and block 0 has none. The two reads after the render add the last, which makes hz[i]
        // the reading after block i, 24 in all.
        rig.renderGuarded(blocks, {0}, [&](int block) {
            if (block == 0) return;
            hz.push_back(rig.fuzzmoor->currentPitchHz().value_or(-1.0));
            confidence.push_back(rig.fuzzmoor->currentPitchConfidence().value_or(-1.0));
        });
        hz.push_back(*rig.fuzzmoor->currentPitchHz());
        confidence.push_back(*rig.fuzzmoor->currentPitchConfidence());
        for (std::size_t i = 1; i < hz.size(); ++i) {
            // Indices 3, 7, 11 and so on are where an analysis ends and the reading may change;
            // everywhere else it must equal the one before it exactly.
            if (i % 4 == 3) continue;  // the reading after block i, which ends with an analysis
            EXPECT_EQ(hz[i], hz[i - 1]) << "after block " << i;
            EXPECT_EQ(confidence[i], confidence[i - 1]) << "after block " << i;
        }

        const double heard = hz.back();
        if (c.frequency == 0.0) {
            EXPECT_EQ(heard, 0.0);
            EXPECT_EQ(confidence.back(), 0.0);
        } else {
            // 0.2 s in, and at the end.
            const std::size_t fifth = static_cast<std::size_t>(std::ceil(0.2 * SessionRig::sampleRate / SessionRig::blockSize)) - 1;
            for (const std::size_t at : {fifth, hz.size() - 1}) {
                // Measuring in cents gives both pitches the same relative tolerance; at 110 Hz, 5
                // cents is about 0.32 Hz.
                EXPECT_NEAR(cents(hz[at], c.frequency), 0.0, 5.0) << "read " << hz[at] << " Hz after block " << at;
                EXPECT_GE(confidence[at], 0.8) << "after block " << at;
            }
        }

        // An engine stop drops the tap; the tuner stays engaged on its last reading.
        rig.fuzzmoor->stopEngine();
        EXPECT_TRUE(rig.fuzzmoor->tunerEngaged.get());
        EXPECT_EQ(rig.fuzzmoor->currentPitchHz(), heard);
    }
}

// Both calls must be idempotent, however the tuner was switched: a toggle followed by the matching
// explicit call leaves one tap, or none.
TEST(FuzzmoorTunerTest, EngagingTwiceAddsOneTapAndDisengagingTwiceRemovesIt) {
    SessionRig rig({}, InputSource::liveInput(0));
    brellin::SynthesisEngine& engine = rig.engine();
    const int before = engine.synthesizerCount();
    EXPECT_EQ(rig.fuzzmoor->currentPitchHz(), std::nullopt);
    EXPECT_EQ(rig.fuzzmoor->currentPitchConfidence(), std::nullopt);

    rig.fuzzmoor->toggleTunerEngaged();
    // This copy keeps the tap alive after the session lets go of it, so its address can still be
    // looked up in the node tree at the end.
    const std::shared_ptr<TunerTap> tap = rig.fuzzmoor->tunerTap.get();
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->inputBusIndex(), 2);  // input 0, after the two outputs
    rig.fuzzmoor->engageTuner();
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get(), tap);
    EXPECT_EQ(engine.synthesizerCount(), before + 1);
    EXPECT_TRUE(engine.nodeTreeMirror().contains(tap.get()));
    // Engaged but with nothing analysed yet reads as 0.0, which a caller can tell from the empty
    // value of a disengaged tuner.
    EXPECT_EQ(rig.fuzzmoor->currentPitchHz(), 0.0);
    EXPECT_EQ(rig.fuzzmoor->currentPitchConfidence(), 0.0);

    rig.fuzzmoor->toggleTunerEngaged();
    rig.fuzzmoor->disengageTuner();
    EXPECT_FALSE(rig.fuzzmoor->tunerEngaged.get());
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get(), nullptr);
    EXPECT_EQ(engine.synthesizerCount(), before);
    EXPECT_FALSE(engine.nodeTreeMirror().contains(tap.get()));
    EXPECT_EQ(rig.fuzzmoor->currentPitchHz(), std::nullopt);
    EXPECT_EQ(rig.fuzzmoor->currentPitchConfidence(), std::nullopt);
}

// Engaging has to give up before it takes anything: no tap, no scratch bus and no reading, only
// the two log lines.
TEST(FuzzmoorTunerTest, WithoutAnInputBusTheTunerStaysDisengaged) {
    SessionRig rig;  // the test loop, and no board to read
    LogCapture log;
    rig.fuzzmoor->engageTuner();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Fuzzmoor] startRecording: no boards available for .testLoop input tap — recording output only.",
                  "[Fuzzmoor] engageTuner: no input bus available — tuner not engaged."}));
    EXPECT_FALSE(rig.fuzzmoor->tunerEngaged.get());
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get(), nullptr);
    EXPECT_EQ(rig.fuzzmoor->tunerScratchControlBus.get(), std::nullopt);
    EXPECT_EQ(rig.fuzzmoor->currentPitchHz(), std::nullopt);
}

// The tap is refused by filling the engine's queue. The mute must not be applied for a tuner that
// never engaged, and the scratch bus already taken is held for reuse.
TEST(FuzzmoorTunerTest, ARefusedTapLeavesTheMuteAndKeepsTheScratchBusForTheNextEngagement) {
    // Two places are enough for the writers added below, and the tap then finds the queue full.
    SessionRig rig([](brellin::SynthesisEngineConfig& config) { config.eventQueueCapacity = 2; });
    auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    rig.start();
    const int spare = rig.engine().numAudioBuses() - 1;
    // Nothing is rendered between these adds and the engagement, so the running engine has no
    // chance to empty the queue. The writers put zeros on the last audio bus, away from the board.
    rig.engine().add(std::make_shared<ConstantWriter>(spare, 0.0f));
    rig.engine().add(std::make_shared<ConstantWriter>(spare, 0.0f));

    LogCapture log;
    rig.fuzzmoor->engageTuner();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] engageTuner: could not add tuner tap. (" +
                                                     std::string(brellin::EngineAddError::pendingQueueFull().what()) +
                                                     ")"}));
    EXPECT_FALSE(rig.fuzzmoor->tunerEngaged.get());
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get(), nullptr);
    EXPECT_FALSE(rig.fuzzmoor->rigMuted.get());
    EXPECT_EQ(rigMuteOf(*board), 0.0);
    const std::optional<brellin::ControlBus> scratch = rig.fuzzmoor->tunerScratchControlBus.get();
    ASSERT_TRUE(scratch.has_value());
    // Taken after the refusal, when the scratch bus is already in use, so an equal list at the end
    // proves that the second engagement took no other control bus.
    const std::vector<bool> controlBuses = rig.engine().busAllocator().controlFreeList();

    // A rebuilt rig (on the stopped engine, which takes edits at once) and a second try.
    rig.fuzzmoor->stopEngine();
    rig.fuzzmoor->loadRig(rig.fuzzmoor->captureState(), true);
    rig.fuzzmoor->engageTuner();
    EXPECT_TRUE(rig.fuzzmoor->tunerEngaged.get());
    EXPECT_EQ(rig.fuzzmoor->tunerScratchControlBus.get(), scratch);
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get()->scratchControlBus(), *scratch);
    EXPECT_EQ(rig.engine().busAllocator().controlFreeList(), controlBuses);
}

// The flag is read twice. At engagement it decides whether the current mute is stored and the rig
// muted; at disengagement it decides whether the stored value is written back.
TEST(FuzzmoorTunerTest, TheRigMuteIsGivenBackByTheFlagAtDisengagement) {
    struct Case {
        std::string name;
        /// An earlier engagement with the flag set, over a muted rig, that stored "muted".
        bool earlierMutedEngagement;
        bool mutedBefore;
        bool flagAtEngage;
        // Empty leaves the flag as it was at engagement.
        std::optional<bool> flagWhileEngaged;
        bool mutedAfter;
    };
    // In the fourth row the earlier engagement stored "muted", the second one stores nothing
    // because its flag is off, and setting the flag midway brings the old value back. The fifth
    // row has nothing stored, so the rig is unmuted although it was muted before. In the third,
    // clearing the flag skips the write and the tuner's own mute stays.
    const std::vector<Case> cases{
        {"a muted rig stays muted", false, true, true, std::nullopt, true},
        {"an unmuted rig is unmuted again", false, false, true, std::nullopt, false},
        {"clearing the flag while engaged leaves the rig muted", false, false, true, false, true},
        {"setting the flag while engaged restores an earlier engagement's mute", true, false, false, true, true},
        {"setting the flag while engaged with no earlier engagement unmutes", false, true, false, true, false},
        {"without the flag the mute is left alone", false, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        auto board = rig.fuzzmoor->addBoard();
        rig.fuzzmoor->finalizeBoard(board);
        // Runs before the flag is assigned, so it relies on the flag being on by default.
        if (c.earlierMutedEngagement) {
            rig.fuzzmoor->setRigMuted(true);
            rig.fuzzmoor->engageTuner();
            rig.fuzzmoor->disengageTuner();
        }
        rig.fuzzmoor->setRigMuted(c.mutedBefore);
        rig.fuzzmoor->assignTunerMutesRig(c.flagAtEngage);

        rig.fuzzmoor->engageTuner();
        ASSERT_TRUE(rig.fuzzmoor->tunerEngaged.get());
        // With the flag on the rig is muted whatever it was; with it off the earlier mute simply
        // shows through.
        const bool mutedWhileEngaged = c.flagAtEngage || c.mutedBefore;
        EXPECT_EQ(rig.fuzzmoor->rigMuted.get(), mutedWhileEngaged);
        EXPECT_EQ(rigMuteOf(*board), mutedWhileEngaged ? 1.0 : 0.0);
        if (c.flagWhileEngaged) rig.fuzzmoor->assignTunerMutesRig(*c.flagWhileEngaged);

        rig.fuzzmoor->disengageTuner();
        EXPECT_EQ(rig.fuzzmoor->rigMuted.get(), c.mutedAfter);
        EXPECT_EQ(rigMuteOf(*board), c.mutedAfter ? 1.0 : 0.0);
    }
}

// loadRig replaces the boards but not the tuner, so the tap must stay in the engine and the new
// boards must start out muted.
TEST(FuzzmoorTunerTest, TheTapOutlivesARigRebuildAndItsMuteCarriesIntoTheNewBoards) {
    SessionRig rig;
    auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    // Saved now because the board is about to be replaced, and the tap is later compared with this
    // original bus.
    const int headBus = static_cast<int>(board->headBus().index);
    rig.start();
    rig.fuzzmoor->engageTuner();
    // Rendering gives the running engine blocks in which to take in the tap before the rig is
    // rebuilt.
    rig.render(2);
    const std::shared_ptr<TunerTap> tap = rig.fuzzmoor->tunerTap.get();
    ASSERT_NE(tap, nullptr);

    rig.fuzzmoor->loadRig(rig.fuzzmoor->captureState(), true);
    const auto boards = rig.fuzzmoor->boards.get();
    ASSERT_EQ(boards.size(), 1u);
    // The old board is still held here, so its address cannot be reused and a different pointer
    // does mean a new board.
    ASSERT_NE(boards.front(), board);
    EXPECT_EQ(rig.fuzzmoor->tunerTap.get(), tap);
    EXPECT_TRUE(rig.engine().nodeTreeMirror().contains(tap.get()));
    // It goes on reading the bus chosen when it was engaged.
    EXPECT_EQ(tap->inputBusIndex(), headBus);
    EXPECT_TRUE(rig.fuzzmoor->rigMuted.get());
    EXPECT_EQ(rigMuteOf(*boards.front()), 1.0);

    // The rebuilt rig plays the test loop, and the mute keeps it from the outputs.
    const auto heard = rig.render(40);
    const std::vector<float> silence(SessionRig::blockSize, 0.0f);
    // Only the last of the 40 blocks is compared, for exact zeros, so sound left over from the
    // rebuild in earlier blocks does not count.
    EXPECT_EQ(std::vector<float>(heard[0].end() - SessionRig::blockSize, heard[0].end()), silence);
    EXPECT_EQ(std::vector<float>(heard[1].end() - SessionRig::blockSize, heard[1].end()), silence);
}

}  // namespace
}  // namespace fuzzmoor::test
