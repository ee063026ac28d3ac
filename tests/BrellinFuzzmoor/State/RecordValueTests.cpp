// The rig records as values: equality, the rig-content comparison, the
// copies with another chain, a board's pedals, the saved-version date and the
// error of a rig too new to load.
#include "RecordSamples.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/State/BoardVersion.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/PresetError.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// NaN compares unequal to itself, so a single one makes a memberwise comparison fail, even of a
// record with itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One edit to a rig: `what` labels a failure through SCOPED_TRACE, and `apply` changes the rig it
// is given in place.
struct Change {
    const char* what;
    std::function<void(FuzzmoorState&)> apply;
};

TEST(RecordValueTest, ANaNAnywhereMakesARecordUnequalToItself) {
    const Change changes[] = {
        {"bpm", [](FuzzmoorState& rig) { rig.bpm = nan; }},
        {"a knob in a parallel branch",
         [](FuzzmoorState& rig) {
             // Index 1 is the parallel section of fullRig's first board. std::get throws if
             // another kind of segment stands there, so this line depends on the order in that
             // fixture.
             std::get<ParallelSectionState>(rig.boards[0].segments[1]).branchA[0].knobValues[0] = nan;
         }},
        {"a router level", [](FuzzmoorState& rig) { (*rig.routers)[0].branchB = nan; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        FuzzmoorState rig = fullRig();
        c.apply(rig);
        // Both sides are the same object, so a comparison that took a shortcut on equal addresses
        // would fail here.
        EXPECT_FALSE(rig == rig);
        EXPECT_FALSE(rig.hasSameRigContent(rig));
    }
    // Two rigs built separately are equal, which shows that the inequalities above come from the
    // NaN and not from the fixture.
    EXPECT_EQ(fullRig(), fullRig());
    EXPECT_EQ(FuzzmoorState{}, FuzzmoorState{});  // absent optionals are equal
}

TEST(RecordValueTest, SegmentsAreEqualOnlyInTheSameCaseWithAnEqualPayload) {
    const PedalState fuzz = samplePedal("Fuzz", 1, 0.5);
    const StereoSplitState split{{fuzz}, {}, StereoRoute::stereo};
    const StereoUnzipState unzip{{fuzz}, {}, StereoRoute::stereo};
    EXPECT_EQ(BoardSegmentState(split), BoardSegmentState(split));
    // Both payloads hold the same pedal and the same route, so only the segment's case can tell
    // these two apart.
    EXPECT_NE(BoardSegmentState(split), BoardSegmentState(unzip));
    EXPECT_NE(BoardSegmentState(split), BoardSegmentState(StereoSplitState{{fuzz}, {}, StereoRoute::bypass}));
    EXPECT_NE(BoardSegmentState(fuzz), BoardSegmentState(samplePedal("Fuzz", 1, 0.25)));
    EXPECT_EQ(BoardSegmentState(MergeToMonoState{}), BoardSegmentState(MergeToMonoState{}));
    EXPECT_NE(BoardSegmentState(ParallelSectionState{}), BoardSegmentState(MergeToMonoState{}));
    EXPECT_EQ(BoardSegmentState(unzip).caseName(), "stereoUnzip");
}

TEST(RecordValueTest, RigContentIgnoresVersionInputAndChannelLayoutButNothingElse) {
    const Change sameContent[] = {
        {"version", [](FuzzmoorState& rig) { rig.version = 7; }},
        {"input source", [](FuzzmoorState& rig) { rig.inputSource = InputSource::testLoop(); }},
        {"no input source", [](FuzzmoorState& rig) { rig.inputSource.reset(); }},
        {"input channels", [](FuzzmoorState& rig) { rig.numInputChannels = 8; }},
        {"output channels", [](FuzzmoorState& rig) { rig.numOutputChannels.reset(); }},
    };
    // Each edit touches content that must count, including the difference between absent and
    // changed values and, in the post chain, the order of the same two pedals.
    const Change otherContent[] = {
        {"bpm absent", [](FuzzmoorState& rig) { rig.bpm.reset(); }},
        {"tempo off", [](FuzzmoorState& rig) { rig.tempoEnabled = false; }},
        {"a board's label", [](FuzzmoorState& rig) { rig.boards[1].label = "Lead"; }},
        {"a pedal's bypass",
         [](FuzzmoorState& rig) { std::get<PedalState>(rig.boards[0].segments[0]).bypass = 1; }},
        {"a router", [](FuzzmoorState& rig) { (*rig.routers)[0].branchB = 1; }},
        {"no routers", [](FuzzmoorState& rig) { rig.routers.reset(); }},
        {"a MIDI binding fewer", [](FuzzmoorState& rig) { rig.midiMap->ccs.pop_back(); }},
        {"no MIDI map", [](FuzzmoorState& rig) { rig.midiMap.reset(); }},
        {"an empty pre chain", [](FuzzmoorState& rig) { rig.preChain->clear(); }},
        {"the post chain's order",
         [](FuzzmoorState& rig) { std::swap((*rig.postChain)[0], (*rig.postChain)[1]); }},
    };
    const FuzzmoorState original = fullRig();
    for (const Change& c : sameContent) {
        SCOPED_TRACE(c.what);
        FuzzmoorState changed = original;
        c.apply(changed);
        // Full equality must notice the edit. Without this check, an edit that changed nothing
        // would pass the two content checks below.
        EXPECT_NE(changed, original);
        // The comparison is asked from both sides, since a check of optionals that looked at one
        // rig only could give different answers.
        EXPECT_TRUE(changed.hasSameRigContent(original));
        EXPECT_TRUE(original.hasSameRigContent(changed));
    }
    for (const Change& c : otherContent) {
        SCOPED_TRACE(c.what);
        FuzzmoorState changed = original;
        c.apply(changed);
        EXPECT_FALSE(changed.hasSameRigContent(original));
        EXPECT_FALSE(original.hasSameRigContent(changed));
    }

    // The list above compares an absent bpm with the fixture's 96. Here the other side is 120, so
    // an absent tempo must not count as equal to that value either.
    FuzzmoorState at120 = original;
    at120.bpm = 120;
    FuzzmoorState without = original;
    without.bpm.reset();
    EXPECT_FALSE(at120.hasSameRigContent(without));
}

TEST(RecordValueTest, CopiesWithAnotherChainChangeThatChainOnly) {
    const FuzzmoorState original = fullRig();
    const std::vector<PedalState> chain{samplePedal("Compressor", 50, 0.15)};

    // The expected rig is made by assigning the one field directly. Comparing whole records then
    // also catches a copy that lost or altered some other field.
    FuzzmoorState expected = original;
    expected.preChain = chain;
    EXPECT_EQ(original.withPreChain(chain), expected);
    expected = original;
    expected.postChain = chain;
    EXPECT_EQ(original.withPostChain(chain), expected);

    // Passing nullopt must remove the chain altogether, which differs from storing an empty list.
    expected = original;
    expected.preChain.reset();
    EXPECT_EQ(original.withPreChain(std::nullopt), expected);
    expected = original;
    expected.postChain.reset();
    EXPECT_EQ(original.withPostChain(std::nullopt), expected);
    // The four calls above must have left the rig they were called on unchanged.
    EXPECT_EQ(original, fullRig());
}

TEST(RecordValueTest, ABoardsPedalsAreItsPedalSegmentsInOrderWithoutThoseInSections) {
    // A copy of the board, because the rig returned by fullRig is gone at the end of this
    // statement.
    const BoardState board = fullRig().boards[0];
    std::vector<std::string> types;
    for (const PedalState& pedal : board.pedals()) types.push_back(pedal.type);
    // Overdrive and Boost are the first and last segments. Echo, Fuzz, Cabinet and Chorus lie
    // inside sections between them and are left out.
    EXPECT_EQ(types, (std::vector<std::string>{"Overdrive", "Boost"}));
    // The second board does hold Phaser and Flanger, but both sit inside its stereo split, so the
    // list is empty.
    EXPECT_TRUE(fullRig().boards[1].pedals().empty());
}

// The count stays a double, so a fraction of a second reaches the code under test instead of being
// cut off here.
platform::JsonDate secondsSince1970(double seconds) {
    return platform::JsonDate(std::chrono::duration<double>(seconds));
}

TEST(RecordValueTest, ASavedVersionRoundsItsDateToWholeSecondsHalvesAwayFromZero) {
    struct Case {
        double given;
        double stored;
    };
    // The halves tell the rounding rules apart: rounding to even would turn 10.5 into 10, and
    // adding 0.5 and flooring would turn -10.5 into -10. The last case has the size of a
    // present-day timestamp, where a fraction must still round correctly.
    const Case cases[] = {{10.4, 10}, {10.5, 11}, {10.0, 10}, {-10.4, -10}, {-10.5, -11}, {1766000000.49, 1766000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const BoardVersion version(sampleId(1), "v", secondsSince1970(c.given), fullRig().boards[0]);
        EXPECT_EQ(version.savedAt().time_since_epoch().count(), c.stored);
    }
}

TEST(RecordValueTest, ASavedVersionReadFromJsonKeepsItsDateAsStored) {
    const BoardVersion version(sampleId(9), "Before the solo", secondsSince1970(10), fullRig().boards[1]);
    platform::JsonValue saved = version.toJson();
    // The fraction is put into the JSON afterwards, because the constructor would already have
    // rounded 10.25 to 10. Reading must keep it, so loading does not alter a stored date.
    saved.set("savedAt", 10.25);
    const BoardVersion read = BoardVersion::fromJson(platform::JsonReader::parse(platform::serializeJson(saved)));
    EXPECT_EQ(read.savedAt().time_since_epoch().count(), 10.25);
    EXPECT_EQ(read.name(), "Before the solo");
    EXPECT_EQ(read.state(), fullRig().boards[1]);

    // This round trip hands the JSON value straight to the reader without going through text. The
    // date is whole, so the result must equal the original in full.
    const BoardVersion back = BoardVersion::fromJson(platform::JsonReader(version.toJson()));
    EXPECT_EQ(back, version);
    // Only the date differs, by one second, which shows that equality takes it into account.
    EXPECT_NE(back, BoardVersion(sampleId(9), "Before the solo", secondsSince1970(11), fullRig().boards[1]));
}

TEST(RecordValueTest, ATooNewRigsErrorNamesItsVersionAndComparesByIt) {
    // Version 2 is the first one above format 1, the format that the message below says can be
    // read.
    const PresetError error = PresetError::unsupportedVersion(2);
    EXPECT_EQ(error.kind(), PresetError::Kind::unsupportedVersion);
    EXPECT_EQ(error.version(), 2);
    // The whole sentence is compared, so a change of its wording or of the supported format must
    // be made here too.
    EXPECT_EQ(std::string(error.what()),
              "Fuzzmoor: this rig was saved in format version 2; this build reads format 1.");
    EXPECT_EQ(error, PresetError::unsupportedVersion(2));
    EXPECT_NE(error, PresetError::unsupportedVersion(3));
}

}  // namespace
}  // namespace fuzzmoor::test
