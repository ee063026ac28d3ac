// The four-track looper as a kind: its face, its transport walked over the
// phase table on a looper that has neither a host engine nor a tempo clock
// (steps act at once, a cue stop stops at once, the loop is as long as the
// take recorder wrote), its track flags and its notices.
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/WallClock.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Phase = LooperTransportState;
// Frames the rig renders per step; the lengths below are multiples of it, so a take held for five
// steps must measure 5 * blockSize frames.
constexpr int blockSize = PedalTestRig::blockSize;

FUZZMOOR_PEDAL_ROW(Looper) {
    PedalRow row;
    row.type = "Looper";
    return row;
}

// Goes through the registry, so the "Looper" entry itself is exercised. The cast yields null if
// the registry returns nothing or another kind; the check is non-fatal because ASSERT cannot be
// used in a function that returns a value.
std::shared_ptr<LooperPedal> makeLooper() {
    auto looper = std::dynamic_pointer_cast<LooperPedal>(PedalRegistry::makePedal("Looper"));
    EXPECT_NE(looper, nullptr);
    return looper;
}

// ---- The kind ------------------------------------------------------------------

TEST(LooperPedalTest, TheKindsFacts) {
    DrainedMainExecutor main;
    auto looper = makeLooper();
    ASSERT_NE(looper, nullptr);
    EXPECT_EQ(looper->displayName(), "Looper");
    EXPECT_EQ(looper->summary(), "Multitrack looper: record track A, then layer synced overdubs on tracks B\u2013D.");
    // The registry answers by type name, without an instance, and must agree with the pedal's own
    // text.
    EXPECT_EQ(PedalRegistry::summary("Looper"), looper->summary());
    EXPECT_EQ(looper->channelKind(), PedalChannelKind::mono);
    EXPECT_EQ(looper->widthUnits(), 3);
    EXPECT_FALSE(looper->showsMixControl());
    EXPECT_EQ(looper->mix(), 1.0);
    EXPECT_TRUE(looper->tempoSyncableParams().empty());
    expectEffectKnobs(*looper, {{"Crossfade", "crossfadeTime", {0.0, 2.0}},
                                {"Playback", "playbackLevel", {-24.0, 12.0}},
                                {"Overdub", "overdubLevel", {-24.0, 12.0}},
                                {"Feedback", "feedback", {0.0, 1.0}}});
    // Compared as a whole: the button lights are parameters beside the knobs' values. A new looper
    // has its loop on and sync on, with every light dark.
    EXPECT_EQ(ownParameters(*looper),
              (Values{{"crossfadeTime", 0.05}, {"playbackLevel", 0.0}, {"overdubLevel", 0.0}, {"feedback", 1.0},
                      {"loopOn", 1.0}, {"reverse", 0.0}, {"syncToBeat", 1.0}, {"isPlaying", 0.0},
                      {"playTrigger", 0.0}, {"stoppedIndicator", 0.0}, {"cueStopArmed", 0.0},
                      {"overdubIndicator", 0.0}, {"resetIndicator", 0.0}}));

    const auto switches = looper->effectSwitches();
    ASSERT_EQ(switches.size(), 1u);
    const PedalSwitch& sync = switches[0];
    EXPECT_EQ(sync.label, "Sync to Tempo");
    // Compares pointers, not values: the switch must drive the very node the pedal hands out, or
    // the two could drift apart.
    EXPECT_EQ(sync.node, looper->syncToBeatNode());
    ASSERT_EQ(sync.options.size(), 2u);
    EXPECT_EQ(sync.options[0].title, "Free");
    EXPECT_EQ(sync.options[0].value, 0.0);
    EXPECT_EQ(sync.options[1].title, "Sync");
    EXPECT_EQ(sync.options[1].value, 1.0);
    EXPECT_TRUE(sync.tempoDependent);
    // A graph rebuild returns the looper to clear with empty tracks, so a sync switch that rebuilt
    // would throw the loop away.
    EXPECT_FALSE(sync.rebuildsOnChange);
    EXPECT_EQ(looper->syncToTempoSwitch().node, sync.node);
    EXPECT_EQ(looper->loopOnNode(), looper->loopOn.node());

    const auto buttons = looper->effectTransportButtons();
    // In button order, since the loop below pairs by index. The Loop button lights with the
    // overdub indicator, not with isPlaying.
    const std::vector<std::pair<std::string, std::shared_ptr<brellin::UIParamNode>>> faces = {
        {"Loop", looper->overdubIndicator.node()}, {"Stop", looper->stoppedIndicator.node()},
        {"Cue Stop", looper->cueStopArmed.node()}, {"Reverse", looper->reverse.node()},
        {"Reset", looper->resetIndicator.node()}};
    // Fatal, because the loop below indexes faces by the button's number.
    ASSERT_EQ(buttons.size(), faces.size());
    for (std::size_t b = 0; b < buttons.size(); ++b) {
        SCOPED_TRACE(faces[b].first);
        EXPECT_EQ(buttons[b].label, faces[b].first);
        EXPECT_EQ(buttons[b].indicator, faces[b].second);
        EXPECT_EQ(buttons[b].style, PedalButton::Style::momentary);
        // These buttons work through their action alone; there is no node for a press to write to.
        EXPECT_EQ(buttons[b].node, nullptr);
        EXPECT_TRUE(static_cast<bool>(buttons[b].action));
        // The first four captions follow the transport; Reset, at index 4, has only its fixed
        // label.
        EXPECT_EQ(static_cast<bool>(buttons[b].dynamicLabel), b < 4);
    }

    // A new looper, before its graph exists.
    EXPECT_EQ(looper->stateDescription(), "Empty \u2014 record track A");
    EXPECT_EQ(looper->transportState(), Phase::clear);
    EXPECT_FALSE(looper->playbackPosition01().has_value());
    EXPECT_EQ(looper->loopLengthSeconds(), 0.0);
    EXPECT_EQ(looper->loopFrameCount(), 0);
    EXPECT_EQ(looper->loopLengthBeats(), 0.0);
    EXPECT_FALSE(looper->hasTrackBuffers());
    EXPECT_EQ(looper->selectedTrack(), 0);
    EXPECT_FALSE(looper->overdubbingTrackIndex().has_value());
    // Runs past both ends of the four tracks, -1 and 4 to 8 included: an index that is no track
    // must answer false.
    for (int t = -1; t <= 8; ++t) {
        EXPECT_FALSE(looper->trackHasContent(t)) << t;
        EXPECT_FALSE(looper->isTrackMuted(t)) << t;
    }
    // The letters reach H, beyond this pedal's four tracks; index 8 and above, or below 0, gives
    // "?".
    for (const auto& [track, label] : std::vector<std::pair<int, std::string>>{
             {0, "A"}, {3, "D"}, {5, "F"}, {7, "H"}, {8, "?"}, {9, "?"}, {-1, "?"}})
        EXPECT_EQ(LooperPedal::trackLabel(track), label) << track;

    // Once the pedal is gone its buttons do nothing and read plainly.
    const std::weak_ptr<LooperPedal> gone = looper;
    looper.reset();
    // The buttons were copied out earlier and are still held here. If an action or caption owned
    // the looper, it would stay alive and the calls below would not test a pedal that is gone.
    ASSERT_TRUE(gone.expired());
    // Stops at four because Reset has no dynamic caption to call. The captions fall back to the
    // fixed labels.
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(buttons[b].dynamicLabel(), faces[b].first);
    for (const PedalButton& b : buttons) b.press();
}

// ---- Without an engine or a clock ---------------------------------------------

/// A looper on the pedal test rig: no host engine, no tempo clock, a sine in.
struct BareLooper {
    BareLooper() {
        const int in = rig.newBus();
        out = rig.newBus();
        // A signal that is rarely zero, so frames of a take that survive a reset show up as
        // non-zero. Its phase depends only on the sample number, so it runs on unbroken from block
        // to block.
        const auto feed = rig.addFeed(in, [](std::int64_t n) { return 0.25 * std::sin(0.01 * static_cast<double>(n)); });
        looper = makeLooper();
        looper->setInputBus(in);
        looper->setOutputBus(out);
        // Behind the feed, so that the looper hears the block the feed has just written.
        rig.addAfter(feed, looper);
        // One block up front: each test starts on a looper that has already rendered in the rig.
        rig.step(1);
    }

    // Declared before the looper: members are destroyed in reverse order, so this handle on the
    // pedal is released while the rig still exists.
    PedalTestRig rig;
    int out = 0;
    std::shared_ptr<LooperPedal> looper;
};

// What a looper should show after an operation. Only the phase must be given; the defaults mean
// forward, no overdub and track A selected, so {Phase::playing} also demands that an overdub has
// ended.
struct Reached {
    Phase phase;
    bool reversed = false;
    std::optional<int> overdubbing = std::nullopt;
    int selected = 0;
};

// Derives every light and gate from the wanted state. For {Phase::playing, false, 0} that is
// isPlaying, the overdub light, the reset light and gate 0 at 1.0, the stopped light and gates 1
// to 3 at 0.0. Gates are read as rendered, so render a block after the operation before calling
// this.
void expectReached(const LooperPedal& looper, const Reached& want) {
    EXPECT_EQ(looper.transportState(), want.phase);
    EXPECT_EQ(looper.reverse.value(), want.reversed ? 1.0 : 0.0);
    EXPECT_EQ(looper.overdubbingTrackIndex(), want.overdubbing);
    EXPECT_EQ(looper.selectedTrack(), want.selected);
    EXPECT_EQ(looper.overdubIndicator.value(), want.overdubbing ? 1.0 : 0.0);
    EXPECT_EQ(looper.isPlaying.value(), want.phase == Phase::playing ? 1.0 : 0.0);
    EXPECT_EQ(looper.stoppedIndicator.value(), want.phase == Phase::stopped ? 1.0 : 0.0);
    EXPECT_EQ(looper.resetIndicator.value(), want.phase == Phase::clear ? 0.0 : 1.0);
    // An empty optional equals no track number, so without an overdub all four gates must be
    // closed.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(looper.overdubGate(t)->renderedValue(), want.overdubbing == t ? 1.0 : 0.0) << "gate " << t;
}

// Each phase reachable without a clock, each operation, against the state table.
TEST(LooperTransportTest, EveryOperationInEveryPhaseFollowsTheStateTable) {
    // One way into each phase, in the order of the columns in afterwards and of the names in
    // phases; a new phase needs an entry in all three.
    const std::function<void(BareLooper&)> into[] = {
        [](BareLooper&) {},
        [](BareLooper& b) {
            b.looper->pressLoop();
            b.rig.step(4);
        },
        [](BareLooper& b) {
            b.looper->pressLoop();
            b.rig.step(4);
            b.looper->pressLoop();
        },
        [](BareLooper& b) {
            b.looper->pressLoop();
            b.rig.step(4);
            b.looper->pressLoop();
            b.rig.step(2);
            // Stops while A is still overdubbing. The stopped column expects no overdub, so the
            // stop has to end it too.
            b.looper->stopPlayback();
        },
    };
    struct Operation {
        const char* name;
        std::function<void(LooperPedal&)> run;
        Reached afterwards[4];  // from clear, recordingMaster, playing (overdubbing A), stopped
    };
    // Read across the phases: Loop starts a take, closes it into overdubbing A, then ends that
    // overdub, and from stopped it plays without one. While the first take is recorded, the stops
    // leave it running and selecting or tapping another track keeps A selected; only Reset
    // abandons it.
    const Operation operations[] = {
        {"Loop",
         [](LooperPedal& l) { l.pressLoop(); },
         {{Phase::recordingMaster}, {Phase::playing, false, 0}, {Phase::playing}, {Phase::playing}}},
        {"Stop",
         [](LooperPedal& l) { l.stopPlayback(); },
         {{Phase::clear}, {Phase::recordingMaster}, {Phase::stopped}, {Phase::stopped}}},
        {"Cue Stop: without an engine a stop at once",
         [](LooperPedal& l) { l.toggleStopAtLoopEnd(); },
         {{Phase::clear}, {Phase::recordingMaster}, {Phase::stopped}, {Phase::stopped}}},
        {"Reverse: at once, ending an overdub",
         [](LooperPedal& l) { l.toggleReverse(); },
         {{Phase::clear, true}, {Phase::recordingMaster, true}, {Phase::playing, true}, {Phase::stopped, true}}},
        {"select track C",
         [](LooperPedal& l) { l.selectTrack(2); },
         {{Phase::clear}, {Phase::recordingMaster}, {Phase::playing, false, std::nullopt, 2},
          {Phase::stopped, false, std::nullopt, 2}}},
        {"tap track B",
         [](LooperPedal& l) { l.tapTrack(1); },
         {{Phase::clear}, {Phase::recordingMaster}, {Phase::playing, false, std::nullopt, 1},
          {Phase::stopped, false, std::nullopt, 1}}},
        {"Reset", [](LooperPedal& l) { l.resetLoop(); },
         {{Phase::clear}, {Phase::clear}, {Phase::clear}, {Phase::clear}}},
    };
    const char* phases[] = {"clear", "recordingMaster", "playing", "stopped"};
    for (const Operation& op : operations) {
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(testing::Message() << op.name << " in " << phases[p]);
            // A fresh looper for each of the 28 pairs, so no operation inherits what an earlier
            // one left behind.
            BareLooper bare;
            into[p](bare);
            op.run(*bare.looper);
            // Lets the gates render their new values, which expectReached reads.
            bare.rig.step(1);
            expectReached(*bare.looper, op.afterwards[p]);
        }
    }
}

// Without a clock the loop is as long as the take recorder wrote, in beats
// unmeasured; closing goes straight on to overdubbing A, and every flag,
// gate and buffer of the take is cleared by a reset.
TEST(LooperTransportTest, WithoutAClockTheLoopIsTheTakeAndAResetClearsEveryTrace) {
    BareLooper bare;
    LooperPedal& looper = *bare.looper;
    looper.pressLoop();
    EXPECT_EQ(looper.stateDescription(), "Recording A");
    EXPECT_EQ(looper.loopButtonCaption(), "Set End");
    bare.rig.step(5);
    looper.pressLoop();
    // Known at the press itself, with no further block rendered.
    EXPECT_EQ(looper.loopFrameCount(), 5 * blockSize);
    EXPECT_EQ(looper.loopLengthBeats(), 0.0);
    EXPECT_DOUBLE_EQ(looper.loopLengthSeconds(), 5.0 * blockSize / 48000.0);
    EXPECT_TRUE(looper.trackHasContent(0));
    EXPECT_FALSE(looper.playbackPosition01().has_value()) << "no host engine to read the play head by";
    EXPECT_EQ(looper.stateDescription(), "Overdubbing A");
    EXPECT_EQ(looper.loopButtonCaption(), "Play");
    // Every track gets the length, the empty ones too, so that a later overdub on any of them
    // wraps together with A.
    for (const LoopTrack& track : looper.tracks()) EXPECT_EQ(track.buffer->loopLength(), 5 * blockSize);
    bare.rig.step(2);
    looper.pressLoop();
    EXPECT_EQ(looper.stateDescription(), "Playing");
    EXPECT_EQ(looper.loopButtonCaption(), "Overdub");
    // D is still empty, so the Loop caption turns from "Overdub" to "Record": it depends on
    // whether the selected track has content.
    looper.selectTrack(3);
    EXPECT_EQ(looper.loopButtonCaption(), "Record");
    // Leaves a mute behind, as selecting D left a selection, so that the reset has both to undo.
    looper.toggleTrackMute(0);
    bare.rig.step(2);

    looper.resetLoop();
    bare.rig.step(1);
    // The default selection is 0, so this also demands that the reset moved the selection from D
    // back to A.
    expectReached(looper, {Phase::clear});
    EXPECT_EQ(looper.loopFrameCount(), 0);
    EXPECT_FALSE(looper.trackHasContent(0));
    EXPECT_FALSE(looper.isTrackMuted(0));
    // The gate is the inverse of the mute: 1.0 lets the track through.
    EXPECT_EQ(looper.muteGate(0)->value(), 1.0);
    for (const LoopTrack& track : looper.tracks()) {
        // With no loop set, a buffer's loop length is its whole size again.
        EXPECT_EQ(track.buffer->loopLength(), track.buffer->count());
        // Eight blocks reach past the five-block take, so every frame it filled is covered.
        for (std::int64_t f = 0; f < 8 * blockSize; ++f) ASSERT_EQ((*track.buffer)(f, 0), 0.0) << f;
    }
    EXPECT_EQ(looper.tracks().front().masterRecorder->writePosition(), 0);
}

// Three ways to address a track: selectTrack only selects; tapTrack selects another track, or
// mutes the selected one if it has content; toggleTrackMute works whatever is selected, even on an
// empty track.
TEST(LooperTransportTest, TrackButtonsSelectMuteAndIgnoreWhatIsNoTrack) {
    BareLooper bare;
    LooperPedal& looper = *bare.looper;
    // Muting works in every phase, here in clear.
    looper.toggleTrackMute(2);
    EXPECT_TRUE(looper.isTrackMuted(2));
    EXPECT_EQ(looper.muteGate(2)->value(), 0.0);
    looper.toggleTrackMute(2);
    EXPECT_EQ(looper.muteGate(2)->value(), 1.0);

    looper.pressLoop();
    bare.rig.step(3);
    looper.pressLoop();  // overdubbing A
    // Selecting C ends A's overdub; tapping the selected empty C does nothing.
    looper.selectTrack(2);
    EXPECT_EQ(looper.overdubbingTrackIndex(), std::nullopt);
    looper.tapTrack(2);
    EXPECT_FALSE(looper.isTrackMuted(2));
    EXPECT_EQ(looper.selectedTrack(), 2);
    // Tapping A (with content) selects it; tapping it again mutes it, and again unmutes.
    looper.tapTrack(0);
    EXPECT_EQ(looper.selectedTrack(), 0);
    EXPECT_FALSE(looper.isTrackMuted(0));
    looper.tapTrack(0);
    EXPECT_TRUE(looper.isTrackMuted(0));
    looper.tapTrack(0);
    EXPECT_FALSE(looper.isTrackMuted(0));
    // Nothing outside 0...3.
    for (const int outside : {-1, 4, 9}) {
        looper.tapTrack(outside);
        looper.selectTrack(outside);
        looper.toggleTrackMute(outside);
        // A is selected and unmuted by the taps above. An index clamped to the nearest track would
        // show here: 4 taken as 3 would select D.
        EXPECT_EQ(looper.selectedTrack(), 0) << outside;
        for (int t = 0; t < 4; ++t) EXPECT_FALSE(looper.isTrackMuted(t)) << outside;
    }
    // "Sync to Tempo" steps "Free", "Sync", "Free".
    looper.syncToBeat.set(0.0);
    looper.cycleSyncMode();
    EXPECT_EQ(looper.syncToBeat.value(), 1.0);
    looper.cycleSyncMode();
    EXPECT_EQ(looper.syncToBeat.value(), 0.0);
}

// Each footswitch's caption and light in each phase reachable without a
// clock, and a track muted and unmuted in each.
TEST(LooperTransportTest, CaptionsLightsAndMutesInEveryPhase) {
    struct Row {
        const char* phase;
        std::function<void(BareLooper&)> into;
        std::vector<std::string> captions;  // Loop, Stop, Cue Stop, Reverse
    };
    const Row rows[] = {
        {"clear", [](BareLooper&) {}, {"Record", "Stop", "Cue Stop", "Reverse"}},
        {"recordingMaster", [](BareLooper& b) { b.looper->pressLoop(); }, {"Set End", "Stop", "Cue Stop", "Reverse"}},
        {"playing, overdubbing the selected track",
         [](BareLooper& b) {
             b.looper->pressLoop();
             b.rig.step(2);
             b.looper->pressLoop();
         },
         {"Play", "Stop", "Cue Stop", "Reverse"}},
        {"stopped, reversed",
         [](BareLooper& b) {
             b.looper->pressLoop();
             b.rig.step(2);
             b.looper->pressLoop();
             b.looper->stopPlayback();
             b.looper->toggleReverse();
         },
         {"Play", "Stopped", "Cue Stop", "Forward"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase);
        BareLooper bare;
        row.into(bare);
        const auto buttons = bare.looper->effectTransportButtons();
        // Bounded by the row's four captions, which leaves out Reset.
        for (std::size_t b = 0; b < row.captions.size(); ++b) EXPECT_EQ(buttons[b].dynamicLabel(), row.captions[b]);
        EXPECT_EQ(buttons[1].isLit(), bare.looper->transportState() == Phase::stopped);
        EXPECT_EQ(buttons[3].isLit(), bare.looper->reverse.value() == 1.0);
        // D is empty and not selected in any row, so muting must need neither content nor
        // selection.
        bare.looper->toggleTrackMute(3);
        EXPECT_TRUE(bare.looper->isTrackMuted(3));
        EXPECT_EQ(bare.looper->muteGate(3)->value(), 0.0);
        bare.looper->toggleTrackMute(3);
        EXPECT_FALSE(bare.looper->isTrackMuted(3));
        EXPECT_EQ(bare.looper->muteGate(3)->value(), 1.0);
    }
}

// ---- Notices -------------------------------------------------------------------

TEST(LooperNoticeTest, AnEngineStopOrRigChangeResetsAndSaysSoForFourSeconds) {
    const brellin::BrellinMessageTier info = brellin::BrellinMessageTier::info;
    struct Case {
        const char* name;
        // A pointer to member, so both hooks run through the same steps and differ only in their
        // text.
        void (LooperPedal::*hook)();
        std::string text;
    };
    for (const Case& c : {Case{"engine stop", &LooperPedal::engineDidStop, "Looper reset \u2014 engine stopped."},
                          Case{"rig change", &LooperPedal::rigWillTeardown, "Looper reset \u2014 rig changed."}}) {
        SCOPED_TRACE(c.name);
        BareLooper bare;
        LooperPedal& looper = *bare.looper;
        // Time moves only through advance, so the notice's four seconds pass without waiting.
        auto wall = std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1000.0});
        looper.setWallClock(wall);
        // Shared by the whole process and may hold messages from earlier cases, hence the
        // comparison of counts rather than a check for none.
        auto& centre = brellin::BrellinMessageCenter::shared();

        // An empty looper says nothing.
        const std::size_t before = centre.messages().size();
        (looper.*c.hook)();
        EXPECT_EQ(centre.messages().size(), before);
        EXPECT_EQ(looper.stateDescription(), "Empty \u2014 record track A");

        looper.pressLoop();
        bare.rig.step(3);
        looper.pressLoop();
        (looper.*c.hook)();
        // Clear at once, before another block is rendered.
        EXPECT_EQ(looper.transportState(), Phase::clear);
        // Fatal, since back() on an empty list is undefined.
        ASSERT_FALSE(centre.messages().empty());
        const brellin::BrellinMessage& posted = centre.messages().back();
        EXPECT_EQ(posted.text, c.text);
        EXPECT_EQ(posted.tier, info);
        EXPECT_EQ(posted.source, std::optional<std::string>("Looper"));
        EXPECT_EQ(looper.stateDescription(), c.text);
        // Brackets the limit: at 3.75 s the notice still stands, and at exactly 4 s it has given
        // way to the usual text. Both steps are exact in binary, so no rounding blurs the edge.
        wall->advance(3.75);
        EXPECT_EQ(looper.stateDescription(), c.text);
        wall->advance(0.25);
        EXPECT_EQ(looper.stateDescription(), "Empty \u2014 record track A");
    }
}

}  // namespace
}  // namespace fuzzmoor::test
