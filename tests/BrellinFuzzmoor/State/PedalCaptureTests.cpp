// Pedals to saved records and back: what a capture lists and in which order,
// applying by position as stored, the older high-gain records' migration,
// making pedals from records (older names, unknown types), and writing
// records into pedals in place with the rebuild answer.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using SyncMap = std::map<std::string, TempoSync>;

// The log line up to the type name, trailing space included. The unknown-type test appends the
// stored name and compares the whole line, so a changed wording fails there.
const std::string unknownTypeLine = "[Fuzzmoor] preset: skipping unknown pedal type ";

// GoogleTest builds this fixture anew for each test, so registrations and executor state held in
// the members do not carry over from one test to the next.
class PedalCaptureTest : public testing::Test {
protected:
    // Declared before the registrations, so it is constructed first and destroyed last; the pedals
    // a test makes in its body are gone before either.
    DrainedMainExecutor main;
    ScopedTestPedalRegistrations kinds;
};

TEST_F(PedalCaptureTest, ACaptureListsEachControlListInOrderWithMixAndLevelAfterTheKindsKnobs) {
    ControlsTestPedal controls;
    controls.drive.set(1.5);
    controls.tone.set(0.25);
    controls.presence.set(-0.5);
    controls.trim.set(1.75);
    controls.setMix(0.6);
    controls.setLevel(0.9);
    controls.setBypass(1.0);
    // Drive 1.5 and tone 0.25 lead the knob list, then Mix 0.6 and Level 0.9 follow. Presence
    // lands in the sliders and trim in the advanced list, so a value put into the wrong list shows
    // up as two differences. No sync or resource was set, hence the two nullopt members.
    EXPECT_EQ(captureState(controls), (PedalState{.id = controls.id(),
                                                  .type = "Test Controls",
                                                  .knobValues = {1.5, 0.25, 0.6, 0.9},
                                                  .switchValues = {},
                                                  .sliderValues = {-0.5},
                                                  .selectorValues = {},
                                                  .advancedValues = {1.75},
                                                  .bypass = 1.0,
                                                  .tempoSync = std::nullopt,
                                                  .resourcePath = std::nullopt}));

    RebuildTestPedal rebuild;
    rebuild.bright.set(1.0);
    rebuild.voicing.set(0.0);
    rebuild.stages.set(3.0);
    const PedalState switched = captureState(rebuild);
    // Bright comes before voicing. Their values differ here, so a swapped order would be noticed.
    EXPECT_EQ(switched.switchValues, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(switched.selectorValues, (std::vector<double>{3.0}));
    EXPECT_EQ(switched.knobValues, (std::vector<double>{1.0, 1.0})) << "Mix and Level of a kind without knobs";

    // An amplifier's face hides Mix; the record keeps it all the same.
    StandInTestPedal amp("Test Amp");
    // If this kind showed its Mix control, the checks below would say nothing about a hidden one,
    // so the test stops here.
    ASSERT_FALSE(amp.showsMixControl());
    amp.setMix(0.125);
    amp.setLevel(0.375);
    const PedalState amplified = captureState(amp);
    // Checked with ASSERT because the index below must exist: the kind's own knobs take positions
    // 0 to effectKnobCount - 1, Mix sits at effectKnobCount and Level is last.
    ASSERT_EQ(amplified.knobValues.size(), StandInTestPedal::effectKnobCount + 2u);
    EXPECT_EQ(amplified.knobValues[StandInTestPedal::effectKnobCount], 0.125);
    EXPECT_EQ(amplified.knobValues.back(), 0.375);
    EXPECT_EQ(amplified.advancedValues, (std::vector<double>{StandInTestPedal::advancedDefault}));
}

TEST_F(PedalCaptureTest, ACaptureCopiesTheTempoSyncMapOnlyWhenItHoldsSettingsAndTheResourcePath) {
    SyncTestPedal pedal;
    // A pedal without sync settings is captured with no map at all, not with an empty one. The two
    // compare as different records.
    EXPECT_EQ(captureState(pedal).tempoSync, std::nullopt);

    // A setting of "free" is an entry like any other: the map is not empty because of it, and the
    // capture has to keep it beside the division.
    const SyncMap synced{{"time", TempoSync::division(NoteDivision::dottedEighth)}, {"rate", TempoSync::free()}};
    pedal.setTempoSync(synced);
    pedal.setResourcePath("impulses/room.wav");
    const PedalState record = captureState(pedal);
    EXPECT_EQ(record.tempoSync, synced);
    EXPECT_EQ(record.resourcePath, "impulses/room.wav");
}

TEST_F(PedalCaptureTest, ACaptureIntoAUsedRecordLeavesNothingOfWhatItHeld) {
    SyncTestPedal synced;
    synced.setTempoSync({{"time", TempoSync::division(NoteDivision::quarter)}});
    synced.setResourcePath("impulses/room.wav");
    PedalState record = captureState(synced);
    // Twelve knob values are more than the four a controls pedal writes (drive, tone, Mix, Level),
    // so a capture that only overwrote the leading values would leave eight behind. The second
    // slider value serves the same end, as that kind has one slider.
    record.knobValues.assign(12, 0.5);
    record.sliderValues = {0.25, 0.75};

    ControlsTestPedal plain;
    plain.drive.set(1.5);
    captureStateInto(plain, record);
    // The reference is a capture into a new record, so leftovers in any member, including the sync
    // map and the resource path, make the two differ.
    EXPECT_EQ(record, captureState(plain));
}

TEST_F(PedalCaptureTest, ARecordIsAppliedByPositionAsStored) {
    // Every pedal starts with a sync setting and a resource, so a record
    // without them shows that it clears them.
    const SyncMap before{{"time", TempoSync::division(NoteDivision::quarter)}};
    // Uses another key than the earlier map, so merging the two instead of replacing the first
    // would leave "time" behind and fail the comparison.
    const SyncMap after{{"rate", TempoSync::division(NoteDivision::eighth)}};
    // Cases hold a factory, not a pedal, so each one starts from the kind's defaults and no value
    // carries over from the case before.
    const std::function<std::shared_ptr<Pedal>()> controls = [] { return std::make_shared<ControlsTestPedal>(); };
    const std::function<std::shared_ptr<Pedal>()> rebuild = [] { return std::make_shared<RebuildTestPedal>(); };
    // The expected captures carry this id too: applying a record gives the pedal the record's id.
    const platform::Uuid id = sampleId(7);

    // One record, the kind of pedal it is applied to, and what a capture of that pedal must give
    // afterwards.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Pedal>()> make;
        PedalState record;
        PedalState captured;  // the pedal's capture afterwards
    };
    // Where a record has no value for a position, the expected capture shows the default. In the
    // first case 1.5 and 0.25 reach drive and tone, while Mix and Level stay at 1.0, presence at
    // 0.0 and trim at 1.0. In the second, the fifth knob value 9.0 has no control to go to, nor do
    // the switch value 4.0 and the selector value 5.0.
    const std::vector<Case> cases = {
        {"a shorter list sets the leading controls only", controls,
         {id, "Test Controls", {1.5, 0.25}, {}, {}, {}, {}, 0.0, std::nullopt, std::nullopt},
         {id, "Test Controls", {1.5, 0.25, 1.0, 1.0}, {}, {0.0}, {}, {1.0}, 0.0, std::nullopt, std::nullopt}},
        {"surplus values are ignored", controls,
         {id, "Test Controls", {1.5, 0.25, 0.5, 0.75, 9.0}, {4.0}, {0.3, 9.0}, {5.0}, {1.25, 9.0}, 0.0, after,
          "amp.nam"},
         {id, "Test Controls", {1.5, 0.25, 0.5, 0.75}, {}, {0.3}, {}, {1.25}, 0.0, after, "amp.nam"}},
        {"nothing is clamped: a Level of 7 stays 7", controls,
         {id, "Test Controls", {-3.0, 2.5, -0.5, 7.0}, {}, {12.0}, {}, {}, 1.0, std::nullopt, std::nullopt},
         {id, "Test Controls", {-3.0, 2.5, -0.5, 7.0}, {}, {12.0}, {}, {1.0}, 1.0, std::nullopt, std::nullopt}},
        {"nothing is rounded to a switch option or a selector stop", rebuild,
         {id, "Test Rebuild", {}, {0.5, 0.25, 1.0}, {}, {2.5}, {}, 0.0, std::nullopt, std::nullopt},
         {id, "Test Rebuild", {1.0, 1.0}, {0.5, 0.25}, {}, {2.5}, {}, 0.0, std::nullopt, std::nullopt}},
        {"another type's record is applied all the same: the type is not checked here", rebuild,
         {id, "Test Controls", {0.5}, {1.0}, {}, {}, {}, 0.0, std::nullopt, std::nullopt},
         {id, "Test Rebuild", {0.5, 1.0}, {1.0, 1.0}, {}, {2.0}, {}, 0.0, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Pedal> pedal = c.make();
        pedal->setTempoSync(before);
        pedal->setResourcePath("before.wav");
        // Read after the setup has set its own map, so the difference checked below counts only
        // what applyState does.
        const std::int64_t revision = pedal->tempoSyncRevision().value.get();

        applyState(*pedal, c.record);
        EXPECT_EQ(captureState(*pedal), c.captured);
        // Exactly one step per applied record, whether it brings a new map or clears the old one.
        EXPECT_EQ(pedal->tempoSyncRevision().value.get(), revision + 1);
    }
}

// Migration needs three things at once: the modern high-gain type, eleven knob values and an empty
// advanced list. The cases below drop one condition at a time and expect plain application by
// position.
TEST_F(PedalCaptureTest, OlderHighGainRecordsMoveTheirNinthKnobValueToTheFirstAdvancedControl) {
    const ScopedPedalRegistration highGain(PedalType::modernHighGain,
                                           StandInTestPedal::kind(PedalType::modernHighGain.rawValue()));
    const ScopedPedalRegistration other(PedalType("Test Amp"), StandInTestPedal::kind("Test Amp"));
    const std::vector<double> eleven{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.05};
    // The ninth value, 0.9, has left the list for the first advanced control, and 0.95 and 0.05
    // have each moved down one place to become the ninth and tenth.
    const std::vector<double> tenAfterMigration{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.95, 0.05};
    // What the ten knobs hold without migration: 0.9 stays ninth, 0.95 is tenth, and the eleventh
    // value, 0.05, has no control.
    const std::vector<double> firstTen(eleven.begin(), eleven.begin() + 10);
    const std::string& modern = PedalType::modernHighGain.rawValue();

    // The lists put into the record, followed by the lists a capture of the finished pedal must
    // show.
    struct Case {
        const char* what;
        std::string type;
        std::vector<double> knobs;
        std::vector<double> advanced;
        std::vector<double> appliedKnobs;
        std::vector<double> appliedAdvanced;
    };
    const std::vector<Case> cases = {
        {"eleven knob values and no advanced values", modern, eleven, {}, tenAfterMigration, {0.9}},
        {"a non-empty advanced list: unchanged, the eleventh value ignored", modern, eleven, {0.42}, firstTen, {0.42}},
        {"ten knob values are current already", modern, firstTen, {}, firstTen, {StandInTestPedal::advancedDefault}},
        {"another type of the same shape is never migrated", "Test Amp", eleven, {}, firstTen,
         {StandInTestPedal::advancedDefault}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PedalState record = samplePedal(c.type, 3, 0.0);
        record.knobValues = c.knobs;
        record.advancedValues = c.advanced;
        // The migration is tested through makePedal, so the registrations above have to be alive
        // at this point.
        const std::shared_ptr<Pedal> pedal = makePedal(record);
        ASSERT_NE(pedal, nullptr);
        const PedalState applied = captureState(*pedal);
        EXPECT_EQ(applied.knobValues, c.appliedKnobs);
        EXPECT_EQ(applied.advancedValues, c.appliedAdvanced);
    }
}

TEST_F(PedalCaptureTest, ARecordOfAnOlderKindNameMakesTheKindThatReplacedItWithTheRecordApplied) {
    // The kind is registered under the type's present raw value, while the record below carries
    // the older name, so makePedal has to map one to the other to find it.
    const ScopedPedalRegistration ivyLeague(PedalType::fullertonPrinceton,
                                            StandInTestPedal::kind(PedalType::fullertonPrinceton.rawValue()));
    PedalState record = samplePedal("Fullerton Princeton", 9, 0.0);
    record.knobValues = {0.9, 0.8, 0.7};

    const std::shared_ptr<Pedal> pedal = makePedal(record);
    ASSERT_NE(pedal, nullptr);
    const PedalState captured = captureState(*pedal);
    // The pedal reports the present name, so capturing it again stores that and no longer the
    // older one.
    EXPECT_EQ(captured.type, "Fullerton Ivy League");
    EXPECT_EQ(captured.id, record.id);
    EXPECT_EQ(std::vector<double>(captured.knobValues.begin(), captured.knobValues.begin() + 3), record.knobValues);
}

TEST_F(PedalCaptureTest, AnUnknownTypeMakesNoPedalAndIsLoggedOnceUnderItsStoredName) {
    LogCapture log;
    EXPECT_EQ(makePedal(samplePedal("Test Theremin", 1, 0.0)), nullptr);
    // Comparing the whole list of lines also rules out a second report of the same pedal.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{unknownTypeLine + "Test Theremin"}));

    // Cleared so that the check below sees only what the silent call logs.
    log.clear();
    EXPECT_EQ(makePedal(samplePedal("Test Theremin", 1, 0.0), UnknownPedalTypeReport::silent), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PedalCaptureTest, InPlaceApplyFlagsARebuildOnlyWhenAControlThatShapesTheGraphChanged) {
    // Makes a record from a new pedal with the given controls changed, so everything else in it
    // matches the defaults of the pedal it is later applied to.
    auto capturedWith = [](const std::function<void(RebuildTestPedal&)>& set) {
        RebuildTestPedal pedal;
        set(pedal);
        return captureState(pedal);
    };
    struct Case {
        const char* what;
        PedalState record;
        bool rebuild;
    };
    // A new pedal holds voicing 1.0 and stages 2.0. Writing 0.0 or 3.0 therefore changes a control
    // that shapes the graph, while writing 2.0 to stages changes nothing and must answer false:
    // the answer depends on a change in value, not on the control being written.
    const std::vector<Case> cases = {
        {"knobs only", capturedWith([](auto& p) { p.setLevel(0.25);
                                    p.setMix(0.5); }), false},
        {"a switch that needs no rebuild", capturedWith([](auto& p) { p.bright.set(1.0); }), false},
        {"a rebuild switch", capturedWith([](auto& p) { p.voicing.set(0.0); }), true},
        {"a rebuild selector", capturedWith([](auto& p) { p.stages.set(3.0); }), true},
        {"a rebuild selector written with the value it holds", capturedWith([](auto& p) { p.stages.set(2.0); }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pedal = std::make_shared<RebuildTestPedal>();
        EXPECT_EQ(applyStateInPlace(*pedal, c.record), c.rebuild);
        // The values must arrive in either case; the answer only says whether a rebuild is needed
        // on top.
        EXPECT_EQ(captureState(*pedal), c.record);
    }

    // A pedal of another type is left as it is and needs nothing.
    auto controls = std::make_shared<ControlsTestPedal>();
    const PedalState untouched = captureState(*controls);
    // Voicing 0.0 would call for a rebuild on its own kind, so false shows that the record was
    // skipped. This differs from applyState, which does not look at the type.
    EXPECT_FALSE(applyStateInPlace(*controls, capturedWith([](auto& p) { p.voicing.set(0.0); })));
    EXPECT_EQ(captureState(*controls), untouched);
}

TEST_F(PedalCaptureTest, PedalListsPairByPositionUpToTheShorterListAndSkipPedalsOfAnotherType) {
    // Makes new pedals on each call, so the second pass does not start from values the first one
    // wrote.
    auto makeList = [] {
        return std::vector<std::shared_ptr<Pedal>>{std::make_shared<RebuildTestPedal>(),
                                                   std::make_shared<ControlsTestPedal>(),
                                                   std::make_shared<RebuildTestPedal>()};
    };
    PedalState rebuilt = captureState(RebuildTestPedal());
    rebuilt.id = sampleId(1);
    rebuilt.switchValues = {1.0, 0.0};  // the voicing switch rebuilds
    // A rebuild-kind record in second place, where the list has a controls pedal. Pairing by type
    // instead of by position would hand it to the third pedal.
    PedalState wrongType = rebuilt;
    wrongType.id = sampleId(2);
    const std::vector<PedalState> records{rebuilt, wrongType};

    // Both functions must pair records and pedals alike; only applyPedalStatesInPlace is also
    // asked for its answer, which is true because the first pair changes voicing.
    for (bool testing : {true, false}) {
        SCOPED_TRACE(testing ? "applyPedalStatesInPlace" : "applyPedalValues");
        const std::vector<std::shared_ptr<Pedal>> pedals = makeList();
        const PedalState second = captureState(*pedals[1]);
        const PedalState third = captureState(*pedals[2]);
        if (testing)
            EXPECT_TRUE(applyPedalStatesInPlace(records, pedals));
        else
            applyPedalValues(records, pedals);
        EXPECT_EQ(captureState(*pedals[0]), rebuilt);
        EXPECT_EQ(captureState(*pedals[1]), second) << "a record of another type";
        EXPECT_EQ(captureState(*pedals[2]), third) << "past the end of the records";
    }

    auto knobsOnly = makeList();
    // Starts from the pedal's own capture so that type and id fit, then changes only Mix to 0.5
    // and Level to 0.25, neither of which asks for a rebuild.
    PedalState levelled = captureState(*knobsOnly[0]);
    levelled.knobValues = {0.5, 0.25};
    EXPECT_FALSE(applyPedalStatesInPlace({levelled}, knobsOnly));
    EXPECT_EQ(captureState(*knobsOnly[0]), levelled);
}

}  // namespace
}  // namespace fuzzmoor::test
