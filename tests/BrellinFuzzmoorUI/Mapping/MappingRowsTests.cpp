// The mapping strip's rows built from the rig's map, one table over maps;
// the strip and legend drawn, checked by their pixels.
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Mapping/ControlMappingLegend.h"
#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Checks how a pedal's MIDI bindings become mapping rows, and how those rows and the legend are
// then drawn. Small builders make bindings, actions and expected badges, so a table case can pair
// one map with the exact rows it must give. Rows are compared whole, by id, label and badges in
// order, which makes a change in any of them show. The drawing tests first give a widget its size
// with show(), then read its rectangles and count pixels in the grabbed picture, because positions
// depend on that size.
MIDIMap::KeyBinding keyBinding(std::string key, KeyModifiers modifiers, MIDIMap::Action action) {
    return MIDIMap::KeyBinding{std::move(key), modifiers, std::move(action), std::nullopt};
}

MIDIMap::Action bypassOf(const Pedal& pedal) { return MIDIMap::PedalBypass{pedal.id()}; }

MIDIMap::Action actionOf(const Pedal& pedal, MIDIMap::PedalActionKind kind) {
    return MIDIMap::PedalAction{pedal.id(), std::move(kind)};
}

// A badge's id is fixed by its kind, not by its number: PC12 and PC0 both have the id "pc". A row
// in these tests therefore holds at most one badge of each kind.
PedalMappingBadge pc(int program) { return {"pc", MappingBadgeKind::programChange, "PC" + std::to_string(program)}; }
PedalMappingBadge cc(int controller) {
    return {"cc", MappingBadgeKind::controlChange, "CC" + std::to_string(controller)};
}
// The text is expected as drawn, upper-cased and with its modifier symbols in front; the binding
// itself stores a lower-case letter.
PedalMappingBadge key(std::string text) { return {"key", MappingBadgeKind::key, std::move(text)}; }

TEST(MappingRowsTest, RowsFollowTheMapForEachPedal) {
    const auto overdrive = PedalRegistry::makePedal("Overdrive");  // Drive, Tone, Mix, Level
    const auto other = PedalRegistry::makePedal("Overdrive");
    const auto transport = std::make_shared<TransportTestPedal>();
    const auto tape = std::make_shared<TapeLooperPedal>(0, 0);
    // Control 1 is Tone. Both hints are overwritten with names that fit neither the pedal nor the
    // control, so a row can still come out as "Tone" only if the pedal id and the control index
    // decide the match.
    MIDIMap::CCTarget hinted = pedalControl(*overdrive, 1);
    std::get<MIDIMap::PedalControl>(hinted).pedalNameHint = "Another Name";
    std::get<MIDIMap::PedalControl>(hinted).controlLabelHint = "Not Tone";

    // The map is optional so that a missing map and an empty one are separate cases; both must
    // give no rows.
    const struct {
        const char* what;
        std::shared_ptr<Pedal> pedal;
        std::optional<MIDIMap> map;
        std::vector<PedalMappingRow> rows;
    } cases[] = {
        {"no map", overdrive, std::nullopt, {}},
        {"an empty map", overdrive, MIDIMap::empty, {}},
        {"another pedal's bindings", overdrive, mapOf({programBinding(3, bypassOf(*other))}, {controllerBinding(7, pedalControl(*other, 0))}), {}},
        {"a control bound twice: the first binding",
         overdrive,
         mapOf({}, {controllerBinding(74, pedalControl(*overdrive, 0)), controllerBinding(11, pedalControl(*overdrive, 0))}),
         {{"cc-0", "Drive", {cc(74)}}}},
        {"Mix and Level count after the kind's knobs",
         overdrive,
         mapOf({}, {controllerBinding(9, pedalControl(*overdrive, 3)), controllerBinding(8, pedalControl(*overdrive, 2))}),
         {{"cc-2", "Mix", {cc(8)}}, {"cc-3", "Level", {cc(9)}}}},
        {"hints that differ still mark the control", overdrive, mapOf({}, {controllerBinding(20, hinted)}),
         {{"cc-1", "Tone", {cc(20)}}}},
        {"a program change and a key on the bypass: one row, the program first",
         overdrive,
         [&] {
             // Two programs reach the same bypass, and only the first in the map, 12, gets a
             // badge. The key joins that row instead of opening a second one, and its modifiers,
             // given as shift then option, are drawn as option then shift.
             MIDIMap map = mapOf({programBinding(12, bypassOf(*overdrive)), programBinding(13, bypassOf(*overdrive))});
             map.keys = {keyBinding("q", {KeyModifiers::shift, KeyModifiers::option}, bypassOf(*overdrive))};
             return map;
         }(),
         {{"bypass", "Bypass", {pc(12), key("\u2325\u21e7Q")}}}},
        {"program 0 on channel 5 as stored", overdrive, mapOf({programBinding(0, bypassOf(*overdrive), 5)}),
         {{"bypass", "Bypass", {pc(0)}}}},
        {"a key alone, modifiers in their fixed order",
         overdrive,
         [&] {
             MIDIMap map;
             // Shift is given before control, yet the badge must show control first: the order of
             // drawing does not follow the order in the binding.
             map.keys = {keyBinding("7", {KeyModifiers::shift, KeyModifiers::control}, bypassOf(*overdrive))};
             return map;
         }(),
         {{"bypass", "Bypass", {key("\u2303\u21e77")}}}},
        {"a transport pedal's row is named after its action", transport,
         mapOf({programBinding(4, actionOf(*transport, MIDIMap::PedalPrimaryTransport{}))}),
         {{"transport", "Hold", {pc(4)}}}},
        {"the transport action on a pedal without one", overdrive,
         mapOf({programBinding(4, actionOf(*overdrive, MIDIMap::PedalPrimaryTransport{}))}), {}},
        {"looper actions on the tape looper give no rows", tape,
         mapOf({programBinding(1, actionOf(*tape, MIDIMap::LooperRecordStop{})),
                programBinding(2, actionOf(*tape, MIDIMap::LooperTrack{0}))}),
         {}},
    };
    // EXPECT lets the loop run on after a mismatch, so one run reports each failing case by its
    // text.
    for (const auto& c : cases) EXPECT_EQ(makeMappingRows(*c.pedal, c.map), c.rows) << c.what;
}

TEST(MappingRowsTest, TheLoopersRowsKeepTheLoopersOrderWhateverTheMapsOrder) {
    // A bare random id is enough here: looperMappingRows() takes the id and the map, and no pedal
    // has to exist.
    const platform::Uuid looper = platform::Uuid::random();
    // The map names Track C before Overdub, and the rows must come out the other way round. The
    // Reset binding belongs to another id, so it must leave no row.
    MIDIMap map = mapOf({programBinding(40, MIDIMap::PedalAction{looper, MIDIMap::LooperTrack{2}}),
                         programBinding(41, MIDIMap::PedalAction{looper, MIDIMap::LooperOverdubToggle{}}),
                         programBinding(42, MIDIMap::PedalAction{platform::Uuid::random(), MIDIMap::LooperReset{}})});
    // A key binding alone is enough to give a looper action its row; Cue Stop has no program
    // change and so shows a single key badge.
    map.keys = {keyBinding("c", {}, MIDIMap::PedalAction{looper, MIDIMap::LooperCueStop{}})};
    EXPECT_EQ(looperMappingRows(looper, map), (std::vector<PedalMappingRow>{{"la-Overdub", "Overdub", {pc(41)}},
                                                                             {"la-Cue Stop", "Cue Stop", {key("C")}},
                                                                             {"la-Track C", "Track C", {pc(40)}}}));
    // Track letters count from A at index 0, so 2 gives C and 7 gives H, the last one. An index on
    // either side of 0 to 7, such as 8 or -1, gives a question mark instead of a character outside
    // the letters.
    EXPECT_EQ(actionLabel(MIDIMap::LooperTrack{7}), "Track H");
    EXPECT_EQ(actionLabel(MIDIMap::LooperTrack{8}), "Track ?");
    EXPECT_EQ(actionLabel(MIDIMap::LooperTrack{-1}), "Track ?");
    // With no pedal to ask, the label is the general word; makeMappingRows() has the pedal and
    // uses its own name for the action, "Hold" in the table above.
    EXPECT_EQ(actionLabel(MIDIMap::PedalPrimaryTransport{}), "Transport");
}

class MappingViewTest : public UiTest {};

TEST_F(MappingViewTest, WithoutRowsTheStripTakesNoSpaceAndDrawsNothing) {
    PedalMappingStrip strip;
    EXPECT_EQ(strip.sizeHint().height(), 0);
    EXPECT_EQ(strip.height(), 0);
    EXPECT_TRUE(strip.isHidden());
}

TEST_F(MappingViewTest, TheStripPutsBadgesAtTheTrailingEdgeInTheirColoursAndCutsALabelThatWouldMeetThem) {
    // The second row has two badges and a label too long for 180 pixels, so it is the row where
    // label and badges compete for space.
    PedalMappingStrip strip({{"cc-0", "Drive", {cc(74)}},
                             {"bypass", "A label far too long to stand beside its badges", {pc(0), key("\u2325\u21e7Q")}}});
    show(strip, {180, strip.sizeHint().height()});
    const QImage picture = grab(strip, "strip");
    // Six pixels above the divider, one for the divider itself, then for each of the two rows a
    // gap of 3 and the height of a label. With labels 14 high that makes 7 + 2 * 17 = 41.
    EXPECT_EQ(strip.height(), 6 + 1 + 2 * (3 + strip.labelRect(0).height()));
    // QRect::right() is the last column inside the rectangle, so a badge flush with the edge of a
    // strip 180 wide ends at 179.
    EXPECT_EQ(strip.badgeRect(0, 0).right(), 179) << "at the trailing edge";
    EXPECT_EQ(strip.badgeRect(1, 1).right(), 179);
    EXPECT_LT(strip.badgeRect(1, 0).right(), strip.badgeRect(1, 1).left()) << "the program change first";
    // Counts the pixels close to the kind's colour inside one badge. Text and smoothed edges have
    // other colours, so the checks below ask for more than 20 matches, not for a filled rectangle.
    const auto colourOf = [&](MappingBadgeKind kind, const QRect& badge) {
        return countPixels(picture, badge, near(MappingBadge::color(kind), 3));
    };
    EXPECT_GT(colourOf(MappingBadgeKind::controlChange, strip.badgeRect(0, 0)), 20);
    EXPECT_GT(colourOf(MappingBadgeKind::programChange, strip.badgeRect(1, 0)), 20);
    EXPECT_GT(colourOf(MappingBadgeKind::key, strip.badgeRect(1, 1)), 20);
    EXPECT_EQ(strip.shownLabel(0), "Drive");
    EXPECT_TRUE(strip.shownLabel(1).endsWith(QChar(0x2026))) << strip.shownLabel(1).toStdString();
    // Both edges are inclusive, so a badge starting at column 100 lets the label end at 96 at the
    // latest, leaving three free columns between them.
    EXPECT_LE(strip.labelRect(1).right(), strip.badgeRect(1, 0).left() - 4);
    // The divider, white at 0.18 over the window.
    EXPECT_GT(picture.pixelColor(90, 6).value(), picture.pixelColor(90, 3).value());
}

TEST_F(MappingViewTest, TheLegendNamesTheThreeKinds) {
    ControlMappingLegend legend;
    // The legend must be laid out at its own preferred size before the positions of its badges and
    // captions can be compared.
    show(legend, legend.sizeHint());
    grab(legend, "legend");
    const char* badges[] = {"PC", "CC", "KEY"};
    const char* captions[] = {"footswitch", "expression", "letter key"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(legend.badge(i)->text(), badges[i]);
        EXPECT_EQ(legend.caption(i)->text(), captions[i]);
        // The colour stores its alpha rounded to an integer step, so 0.55 cannot be compared
        // exactly.
        EXPECT_NEAR(legend.caption(i)->palette().color(QPalette::WindowText).alphaF(), 0.55, 1e-3);
        // Each badge after the first must start to the right of the previous caption, which keeps
        // the three pairs in one line without overlap.
        if (i > 0) {
            EXPECT_LT(legend.caption(i - 1)->geometry().right(), legend.badge(i)->geometry().left());
        }
    }
    EXPECT_FALSE(legend.caption(2)->toolTip().isEmpty()) << "what the key symbols stand for";
    EXPECT_EQ(MappingBadge::color(MappingBadgeKind::programChange), QColor::fromRgbF(0.11f, 0.37f, 0.65f));
}

}  // namespace
}  // namespace fuzzmoor::test
