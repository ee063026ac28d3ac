// Boards to saved records and back: a capture's segments with their modes and
// routes, segments built from records with the board's own errors, records
// written into a built board in place with the rebuild answer, and a board
// that goes through its saved text and plays the same on a second engine.
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Segments = std::vector<BoardSegmentState>;

// The expected log line for a skipped record is this text with the record's type name appended,
// compared whole.
const std::string unknownTypeLine = "[Fuzzmoor] preset: skipping unknown pedal type ";

/// An engaged pedal record of a test kind; the lists must fit the kind for a
/// capture to give the record back.
PedalState record(std::string type, std::uint8_t idNumber, std::vector<double> knobs,
                  std::vector<double> switches = {}, std::vector<double> sliders = {},
                  std::vector<double> selectors = {}, std::vector<double> advanced = {}) {
    // The id is derived from the small number, so a case can put a different record under an id
    // the board already holds. The two optionals stay unset here; a test that needs a tempo sync
    // or a resource path assigns it to the returned record.
    return PedalState{.id = sampleId(idNumber),
                      .type = std::move(type),
                      .knobValues = std::move(knobs),
                      .switchValues = std::move(switches),
                      .sliderValues = std::move(sliders),
                      .selectorValues = std::move(selectors),
                      .advancedValues = std::move(advanced),
                      .bypass = 0.0,
                      .tempoSync = std::nullopt,
                      .resourcePath = std::nullopt};
}

// Test kinds, with values away from their defaults.
PedalState identity(std::uint8_t n, double level) { return record(IdentityTestPedal::typeName, n, {0.75, level}); }
// The caller's value goes into knob 0 here, while identity above puts it into knob 1, so an edit
// of knobValues[0] changes the varied value of one and the fixed value of the other.
PedalState negate(std::uint8_t n, double mix) { return record(NegatingTestPedal::typeName, n, {mix, 0.9}); }
PedalState widener(std::uint8_t n) { return record(WidenerTestPedal::typeName, n, {0.6, 0.7}); }
// Four knobs, one slider and one advanced value, with no switches or selectors. The caller picks
// only knob 0, the drive.
PedalState controls(std::uint8_t n, double drive) {
    return record(ControlsTestPedal::typeName, n, {drive, 0.25, 0.8, 0.9}, {}, {-0.25}, {}, {1.25});
}
// Two switches and one selector. The in-place cases rely on these starting values: switch 0 can go
// from 1 to 0 without a rebuild, while turning switch 1 on, or moving the selector from 3 to 1,
// asks for one.
PedalState rebuild(std::uint8_t n) { return record(RebuildTestPedal::typeName, n, {0.5, 0.8}, {1.0, 0.0}, {}, {3.0}); }

// Returns a reference into its argument. Passing a fresh capture is fine inside one EXPECT_EQ,
// because the temporary lives to the end of that expression, but a reference kept beyond it would
// dangle.
const Segments& segmentsOf(const BoardState& board) { return board.segments; }

// Both members live in the fixture rather than in the tests, so they exist before a test body
// creates its rigs and are destroyed after those rigs are gone.
class BoardCaptureTest : public testing::Test {
protected:
    // Declared first, so it is constructed before the registrations and destroyed after them.
    DrainedMainExecutor main;
    ScopedTestPedalRegistrations kinds;
};

// Builds the board through its own calls instead of from records, so the capture is checked
// against live pedals and not against the builder that the later tests use.
TEST_F(BoardCaptureTest, ACaptureHoldsTheBoardsIdentityLabelAndSegmentsInSignalOrder) {
    BoardRig rig;
    PedalBoard& board = rig.board();
    board.setLabel("Verse");
    auto drive = std::make_shared<ControlsTestPedal>();
    drive->drive.set(1.5);
    auto a1 = std::make_shared<NegatingTestPedal>();
    auto a2 = std::make_shared<IdentityTestPedal>();
    auto b1 = std::make_shared<SyncTestPedal>();
    auto left = std::make_shared<IdentityTestPedal>();
    auto right = std::make_shared<NegatingTestPedal>();

    // From here the order of calls is the expected order of segments: pedal, parallel section,
    // stereo split, unzip, merge.
    board.add(drive);
    const auto parallel = board.split();
    parallel->branchA->add(a1);
    parallel->branchA->add(a2);
    parallel->branchB->add(b1);
    board.merge(*parallel);
    const auto split = board.splitStereo();
    split->left()->add(left);
    // Set before collectStereo, when the section has no collector to hold a route. The final
    // capture must still show leftOnly, so the collect has to carry this value over.
    split->setRoute(StereoRoute::leftOnly);
    // Still open, without a collector: the route it will get.
    EXPECT_EQ(std::get<StereoSplitState>(captureState(board).segments.back()).route, StereoRoute::leftOnly);
    board.collectStereo(*split);
    // An unzip needs a stereo board, which the collected split has just left behind; on a mono
    // board it is refused with cannotUnzipMonoChain.
    const auto unzip = board.unzipStereo();
    unzip->right()->add(right);
    board.collectStereo(*unzip);
    unzip->collector()->setRoute(StereoRoute::rightOnly);  // the collector's own, the pending one unchanged
    // The board is stereo at this point, so the merge counts as a segment. On a mono board the
    // same call would add nothing.
    board.mergeToMono();

    const BoardState captured = captureState(board);
    EXPECT_EQ(captured.id, board.id());
    EXPECT_EQ(captured.label, "Verse");
    // The pedal records come from capturing each pedal alone, which brings their generated ids
    // into the expectation. Lanes that got no pedal must appear as empty lists, and a1 must stay
    // ahead of a2.
    EXPECT_EQ(captured.segments,
              (Segments{captureState(*drive),
                        ParallelSectionState{{captureState(*a1), captureState(*a2)}, {captureState(*b1)}, SplitMode::both},
                        StereoSplitState{{captureState(*left)}, {}, StereoRoute::leftOnly},
                        StereoUnzipState{{}, {captureState(*right)}, StereoRoute::rightOnly},
                        MergeToMonoState{}}));
}

// One board serves all rows: both enables are set anew in each, so nothing carries over from the
// row before.
TEST_F(BoardCaptureTest, AParallelSectionsModeIsReadFromItsEnablesAtOneHalf) {
    BoardRig rig;
    const auto section = rig.board().split();
    rig.board().merge(*section);
    struct Case {
        double a;
        double b;
        SplitMode mode;
    };
    // An enable counts as on from 0.5 upwards. Mode b needs B on and A off, as with 0.49 and 0.5;
    // with neither on the answer is a, even for 0.2 and 0.3 where B is the larger.
    const std::vector<Case> cases = {
        {1.0, 1.0, SplitMode::both}, {0.5, 0.5, SplitMode::both}, {0.49, 0.5, SplitMode::b}, {0.0, 1.0, SplitMode::b},
        {0.5, 0.49, SplitMode::a},   {1.0, 0.0, SplitMode::a},    {0.0, 0.0, SplitMode::a},   {0.2, 0.3, SplitMode::a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enables " << c.a << " and " << c.b);
        section->splitter->setBranchAEnabled(c.a);
        section->splitter->setBranchBEnabled(c.b);
        // The section is the board's only segment, so front() is the one whose enables were just
        // set.
        EXPECT_EQ(std::get<ParallelSectionState>(captureState(rig.board()).segments.front()).mode, c.mode);
    }
}

// Each row gives the records, the error expected from the build, and what the board holds
// afterwards, whether or not the build threw.
TEST_F(BoardCaptureTest, BuildingStopsAtTheFirstConstructionErrorAndSkipsUnknownTypesWithOneLineEach) {
    struct Case {
        const char* what;
        Segments records;
        // Unset when the build must finish without throwing.
        std::optional<FuzzmoorError::Kind> error;
        Segments built;  // what a capture of the board gives afterwards
        // The complete log of the build, in order; an empty list means that nothing may be logged.
        std::vector<std::string> lines;
    };
    // In the first row the identity pedal is added, the unzip throws on the still mono board, and
    // the last pedal is never reached, so the capture holds one segment. The last row loses one
    // record on the main lane and one inside branch A, while their neighbours and the section's
    // mode stay.
    const std::vector<Case> cases = {
        {"an unzip on a mono board, the pedals before it left on the board",
         {identity(1, 0.5), StereoUnzipState{{negate(2, 1.0)}, {}, StereoRoute::stereo}, negate(3, 1.0)},
         FuzzmoorError::Kind::cannotUnzipMonoChain,
         {identity(1, 0.5)},
         {}},
        {"a stereo split on a stereo board",
         {widener(1), StereoSplitState{{}, {}, StereoRoute::stereo}},
         FuzzmoorError::Kind::stereoWidthExceeded,
         {widener(1)},
         {}},
        {"a merge on a mono board does nothing and records no segment",
         {identity(1, 0.5), MergeToMonoState{}, negate(2, 0.5)},
         std::nullopt,
         {identity(1, 0.5), negate(2, 0.5)},
         {}},
        {"unknown types on the main lane and in a lane are skipped",
         {record("Test Theremin", 1, {1.0, 1.0}),
          ParallelSectionState{{identity(2, 0.5), record("Test Harp", 3, {})}, {negate(4, 1.0)}, SplitMode::b},
          identity(5, 0.25)},
         std::nullopt,
         {ParallelSectionState{{identity(2, 0.5)}, {negate(4, 1.0)}, SplitMode::b}, identity(5, 0.25)},
         {unknownTypeLine + "Test Theremin", unknownTypeLine + "Test Harp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig and log for each row, since a failed build leaves its board partly filled.
        BoardRig rig;
        LogCapture log;
        std::optional<FuzzmoorError::Kind> thrown;
        try {
            buildBoardSegments(c.records, rig.board());
        } catch (const FuzzmoorError& error) {
            // Only the kind is kept, to be compared after the handler, so that a missing error
            // shows up as well as a wrong one. An exception of another type is not caught here and
            // fails the test.
            thrown = error.kind();
        }
        EXPECT_EQ(thrown, c.error);
        EXPECT_EQ(segmentsOf(captureState(rig.board())), c.built);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

/// A board of every kind of segment the in-place apply pairs with a record.
Segments inPlaceBase() {
    // The positions are fixed: the accessors below expect the parallel section at 2, the split at
    // 3 and the unzip at 4. The order also has to build, with the split on a board that is still
    // mono and the unzip on the stereo board the split leaves.
    return {controls(1, 1.5),
            rebuild(2),
            ParallelSectionState{{controls(3, 0.5)}, {rebuild(4)}, SplitMode::both},
            StereoSplitState{{controls(5, 0.75)}, {identity(6, 0.5)}, StereoRoute::stereo},
            StereoUnzipState{{identity(7, 0.25)}, {negate(8, 0.5)}, StereoRoute::leftOnly},
            MergeToMonoState{}};
}

// Returns a reference into the list, so a case edits its records through it. std::get throws
// std::bad_variant_access when the slot holds another kind, so a case must call it before it
// replaces that slot, or call it on a copy.
PedalState& pedalAt(Segments& segments, std::size_t i) { return std::get<PedalState>(segments[i]); }
ParallelSectionState& parallelAt(Segments& segments) { return std::get<ParallelSectionState>(segments[2]); }
StereoSplitState& splitAt(Segments& segments) { return std::get<StereoSplitState>(segments[3]); }
StereoUnzipState& unzipAt(Segments& segments) { return std::get<StereoUnzipState>(segments[4]); }

// Each case edits a copy of the records the board was built from, applies it, and checks two
// separate things: the returned answer, and whether the board now captures as the edited records
// or as the old ones.
TEST_F(BoardCaptureTest, InPlaceApplyWritesMatchingSegmentsAndTellsWhetherTheGraphMustBeRebuilt) {
    using Edit = std::function<void(Segments&)>;
    struct Case {
        const char* what;
        Edit edit;
        // The expected return value. It doesn't hold back the write: the rebuild switch row
        // expects true and also expects the new value on the board.
        bool rebuild;
        bool applies;  // else the board keeps what it had
    };
    const std::vector<Case> cases = {
        {"knob values only",
         [](Segments& s) {
             // The edits touch a lone pedal, a parallel branch, a split lane and an unzip lane, so
             // every place that holds pedals has to be visited.
             pedalAt(s, 0).knobValues[0] = 0.25;
             parallelAt(s).branchA[0].sliderValues = {0.5};
             splitAt(s).left[0].knobValues.back() = 0.2;
             unzipAt(s).right[0].knobValues[0] = 0.1;
         },
         false, true},
        {"a switch that needs no rebuild", [](Segments& s) { pedalAt(s, 1).switchValues[0] = 0.0; }, false, true},
        {"a rebuild switch", [](Segments& s) { pedalAt(s, 1).switchValues[1] = 1.0; }, true, true},
        {"a rebuild selector in a parallel branch", [](Segments& s) { parallelAt(s).branchB[0].selectorValues = {1.0}; },
         true, true},
        {"a parallel record's mode", [](Segments& s) { parallelAt(s).mode = SplitMode::b; }, false, true},
        {"stereo records' routes",
         [](Segments& s) {
             // Both routes move away from what inPlaceBase gave them, stereo to bypass and
             // leftOnly to rightOnly, so a route that was not written would show in the capture.
             splitAt(s).route = StereoRoute::bypass;
             unzipAt(s).route = StereoRoute::rightOnly;
         },
         false, true},
        {"records of other types leave their pedals untouched",
         [](Segments& s) {
             // The new record keeps id 1, the id of the pedal in that slot, so it is the type
             // alone that stops the write.
             s[0] = negate(1, 0.5);
             PedalState changed = controls(2, 0.1);  // in the rebuild pedal's place
             // The second switch is on, which would ask for a rebuild if the values were read
             // against the rebuild pedal. The expected answer is false.
             changed.switchValues = {0.0, 1.0};
             s[1] = changed;
         },
         false, false},
        {"records of other segment kinds change nothing",
         [](Segments& s) {
             // The copy is needed because slots 1, 3 and 4 are overwritten below while their old
             // contents are still to be read.
             Segments base = s;
             s[0] = MergeToMonoState{};
             s[1] = ParallelSectionState{{controls(3, 0.1)}, {rebuild(9)}, SplitMode::a};
             s[2] = pedalAt(base, 1);
             // This pedal record now stands beside the parallel section. Its rebuild switch is on,
             // yet it must not count, because the kinds of segment differ.
             pedalAt(s, 2).switchValues[1] = 1.0;
             // Split and unzip records trade places with their own slots' lanes kept, so the two
             // differ from the board in kind and route but not in pedals.
             s[3] = StereoUnzipState{splitAt(base).left, splitAt(base).right, StereoRoute::bypass};
             s[4] = StereoSplitState{unzipAt(base).left, unzipAt(base).right, StereoRoute::bypass};
             s[5] = controls(10, 0.1);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardRig rig;
        const Segments base = inPlaceBase();
        buildBoardSegments(base, rig.board());
        // The edit works on a copy, because base is still needed as the expected board when
        // nothing applies.
        Segments records = base;
        c.edit(records);
        EXPECT_EQ(applySegmentStatesInPlace(records, rig.board()), c.rebuild);
        EXPECT_EQ(segmentsOf(captureState(rig.board())), c.applies ? records : base);
    }
}

// Two applies run on the same board, first with fewer records than it has segments and then with
// more.
TEST_F(BoardCaptureTest, InPlaceApplyPairsSegmentsUpToTheShorterList) {
    BoardRig rig;
    const Segments base = inPlaceBase();
    buildBoardSegments(base, rig.board());
    Segments changed = base;
    pedalAt(changed, 0).knobValues[0] = 0.25;
    pedalAt(changed, 1).switchValues[1] = 1.0;
    splitAt(changed).route = StereoRoute::bypass;

    // Only slot 0 has a partner, so the rebuild switch changed in slot 1 is not seen and the
    // answer is false. The board takes the new knob value and nothing else.
    EXPECT_FALSE(applySegmentStatesInPlace({changed[0]}, rig.board()));
    Segments expected = base;
    expected[0] = changed[0];
    EXPECT_EQ(segmentsOf(captureState(rig.board())), expected);

    changed.push_back(identity(11, 0.5));  // past the board's end
    // Now slot 1 is paired and its switch asks for the rebuild. The seventh record has no segment
    // beside it and must not become a pedal, so it is popped again before the comparison.
    EXPECT_TRUE(applySegmentStatesInPlace(changed, rig.board()));
    changed.pop_back();
    EXPECT_EQ(segmentsOf(captureState(rig.board())), changed);
}

// Reads the splitter itself instead of a capture, since a capture rounds the enables to a mode and
// would take 0.7 for a full 1.0.
TEST_F(BoardCaptureTest, AParallelRecordSetsTheSplittersEnablesToItsModesValues) {
    struct Case {
        SplitMode mode;
        double a;
        double b;
    };
    for (const Case& c : {Case{SplitMode::a, 1.0, 0.0}, Case{SplitMode::b, 0.0, 1.0}, Case{SplitMode::both, 1.0, 1.0}}) {
        SCOPED_TRACE(rawValue(c.mode));
        BoardRig rig;
        Segments records = inPlaceBase();
        buildBoardSegments(records, rig.board());
        // Index 2 is the parallel section of inPlaceBase. The pointer is taken before the apply,
        // so the checks below also show that the existing splitter was written and not replaced.
        const std::shared_ptr<Splitter> splitter = rig.board().orderedSegments()[2].parallel->splitter;
        splitter->setBranchAEnabled(0.3);  // between the modes' values
        splitter->setBranchBEnabled(0.7);
        // For both this equals the mode the board was built with. The enables must still move from
        // 0.3 and 0.7 to 1.0, so a record that looks unchanged can't be skipped.
        parallelAt(records).mode = c.mode;
        applySegmentStatesInPlace(records, rig.board());
        EXPECT_EQ(splitter->branchAEnabled(), c.a);
        EXPECT_EQ(splitter->branchBEnabled(), c.b);
    }
}

// ---- Live round trip -------------------------------------------------------

double input(std::int64_t n) {
    // The signal depends on the frame number alone, so two engines given the same numbers hear
    // exactly the same input.
    const double t = static_cast<double>(n) / BoardRig::sampleRate;
    // The two sines peak at 0.6 together at most, and their mean square is 0.08 plus 0.02, or
    // about 0.1.
    return 0.4 * std::sin(2.0 * std::numbers::pi * 220.0 * t) + 0.2 * std::sin(2.0 * std::numbers::pi * 1330.0 * t);
}

// Takes one board through records, live board, capture, JSON text and a second live board, then
// compares both the captures and the sound.
TEST_F(BoardCaptureTest, ABoardBuiltFromRecordsCapturesThemAndItsSavedTextPlaysTheSameOnAnotherEngine) {
    PedalState synced = record(SyncTestPedal::typeName, 20, {0.5, 3.0, 0.9, 0.8});
    // One synced and one free entry, so that both forms of a tempo sync pass through the text.
    synced.tempoSync = {{"time", TempoSync::division(NoteDivision::dottedEighth)}, {"rate", TempoSync::free()}};
    PedalState resourced = controls(21, 1.75);
    resourced.resourcePath = "impulses/room.wav";
    PedalState bypassed = negate(22, 0.5);
    bypassed.bypass = 1.0;
    // Mono through the parallel section and the split, stereo through the
    // unzip, mono after the merge, stereo again after the widener.
    const BoardState saved{
        .id = sampleId(30),
        .label = "Live",
        .segments = {resourced,
                     ParallelSectionState{{negate(23, 0.6), identity(24, 0.5)}, {synced}, SplitMode::both},
                     rebuild(25),
                     StereoSplitState{{controls(26, 0.5)}, {identity(27, 0.75)}, StereoRoute::stereo},
                     StereoUnzipState{{bypassed}, {controls(28, 1.25)}, StereoRoute::stereo},
                     MergeToMonoState{},
                     widener(29),
                     record(SwapperTestPedal::typeName, 31, {0.7, 0.6})},
    };

    BoardRig first;
    // buildBoardSegments receives only the segments, so the id and label are set separately;
    // without these lines the captures below would differ in both.
    first.board().setId(saved.id);
    first.board().setLabel(saved.label);
    buildBoardSegments(saved.segments, first.board());
    const BoardState captured = captureState(first.board());
    // Stops the test here on a mismatch, because everything after it starts from this capture.
    ASSERT_EQ(captured, saved);

    // Serialized and parsed as real text, so number formatting and escaping are part of the trip,
    // not just the JSON values in memory.
    const BoardState read = BoardState::fromJson(platform::JsonReader::parse(platform::serializeJson(captured.toJson())));
    BoardRig second;
    second.board().setId(read.id);
    second.board().setLabel(read.label);
    buildBoardSegments(read.segments, second.board());
    EXPECT_EQ(captureState(second.board()), saved);

    constexpr int blocks = 16;
    first.setInput(input);
    second.setInput(input);
    const auto heard = first.renderGuarded(blocks);
    const auto again = second.renderGuarded(blocks);
    for (std::size_t side = 0; side < heard.size(); ++side) {
        double energy = 0.0;
        for (std::size_t n = 0; n < heard[side].size(); ++n) {
            // Compared within a tolerance, and fatal at the first frame that differs, so one
            // divergence doesn't print a failure for each frame after it.
            ASSERT_NEAR(again[side][n], heard[side][n], 1e-6) << "output " << side << ", frame " << n;
            energy += static_cast<double>(heard[side][n]) * heard[side][n];
        }
        // Two silent boards would agree perfectly, so each output must also carry sound. The bound
        // on the mean square is a hundredth of the input's 0.1.
        EXPECT_GT(energy / static_cast<double>(heard[side].size()), 1e-3) << "output " << side << " is all but silent";
    }
}

}  // namespace
}  // namespace fuzzmoor::test
