// The drag texts and what a drop means: the payload grammar, the decision
// per target kind, and the hover highlight, all apart from Qt.
#include "BrellinFuzzmoorUI/Board/FlowDrop.h"
#include "BrellinFuzzmoorUI/Board/FlowPayload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {


// Compares whole payload values with ==, so a row fails if the kind, the name, the side or an
// index differs from what its factory builds.
TEST(FlowPayloadTest, ParsesEachFormAndRefusesEverythingElse) {
    struct Case {
        std::string text;
        FlowPayload expected;
    };
    const auto add = &FlowPayload::add;
    const auto main = &FlowPayload::moveMain;
    const auto branch = &FlowPayload::moveBranch;
    // Refused text must equal a default-constructed payload, so a half-read move that kept some of
    // its fields would fail here.
    const FlowPayload invalid;
    // For an add, what follows the first colon is the name, further colons and trailing spaces
    // included, and an empty name still parses. An index may have one sign and must use up its
    // whole piece: "+3" reads as 3, while "3 " and "+-3" are refused, as is a number past 64 bits.
    // Empty pieces between colons of a branch move are skipped, so "3::L::1" still has its three
    // pieces, but "movebranch::L:1" is left with two and is refused. A side other than a capital L
    // counts as right. Prefixes are case-sensitive.
    const std::vector<Case> cases = {
        {"add:Overdrive", add("Overdrive")},
        {"add:", add("")},
        {"add:Wah:x ", add("Wah:x ")},
        {"movemain:3", main(3)},
        {"movemain:+3", main(3)},
        {"movemain:-1", main(-1)},
        {"movemain:9223372036854775807", main(9223372036854775807)},
        {"movemain:3 ", invalid},
        {"movemain: 3", invalid},
        {"movemain:+-3", invalid},
        {"movemain:-", invalid},
        {"movemain:99999999999999999999", invalid},
        {"movemain:", invalid},
        {"movebranch:3:R:0", branch(3, false, 0)},
        {"movebranch:3:L:1", branch(3, true, 1)},
        {"movebranch:3:X:1", branch(3, false, 1)},
        {"movebranch:3:l:1", branch(3, false, 1)},
        {"movebranch:3::L::1", branch(3, true, 1)},
        {"movebranch::L:1", invalid},
        {"movebranch:3:L:1:9", invalid},
        {"movebranch:x:L:1", invalid},
        {"MOVEMAIN:1", invalid},
        {"Add:Fuzz", invalid},
        {"", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFlowPayload(c.text), c.expected);
    }
}

// The literal strings pin the text format that the cards and the parser share. The last check
// feeds a written payload straight back to the parser, so a change to one side alone shows up
// here.
TEST(FlowPayloadTest, CardsWriteWhatTheParserReadsBack) {
    EXPECT_EQ(addPayload("Fuzz"), "add:Fuzz");
    EXPECT_EQ(mainPayload(4), "movemain:4");
    EXPECT_EQ(branchPayload(3, false, 0), "movebranch:3:R:0");
    EXPECT_EQ(laneIdentity(2, true), "lane:2:L");
    EXPECT_EQ(parseFlowPayload(branchPayload(5, true, 2)),
              FlowPayload::moveBranch(5, true, 2));
}

TEST(FlowDropTest, EachTargetKindDecidesOneEditOrRefuses) {
    using D = FlowDropDecision;
    using T = FlowDropTarget;
    const PedalLane main = PedalLane::main();
    const PedalLane l3 = PedalLane::left(3);
    const PedalLane r3 = PedalLane::right(3);
    struct Case {
        std::string name;
        T target;
        std::string text;
        D expected;
        // Defaults to a drag begun in this editor, so the rows that name a source are the ones
        // about drags from elsewhere.
        FlowDragSource source = FlowDragSource::thisEditor;
    };
    // The last argument of D::move is a gap counted before the pedal is taken out. Pedal 0 dropped
    // on card 2 gets gap 3, behind card 2, and lands at index 2 once its old place closes up.
    // Pedal 3 dropped on card 1 gets gap 1 with no correction. An index too large for int is held
    // at 2147483647, since wrapping could turn it into a valid one.
    const std::vector<Case> cases = {
        {"add on a main card inserts before it", T::mainCard(0), "add:Overdrive",
         D::insert("Overdrive", main, 0)},
        {"0 onto 2 lands at 2", T::mainCard(2), "movemain:0", D::move(main, 0, 3)},
        {"3 onto 1 lands at 1", T::mainCard(1), "movemain:3", D::move(main, 3, 1)},
        {"a card onto itself needs nothing", T::mainCard(2), "movemain:2", D::nothingToDo()},
        {"a stale index reaches the coordinator", T::mainCard(1), "movemain:7",
         D::move(main, 7, 1)},
        {"an index past int stays out of range", T::mainCard(1), "movemain:9223372036854775807",
         D::move(main, 2147483647, 1)},
        {"a lane pedal on a main card goes to the main chain's end", T::mainCard(0), "movebranch:3:L:1",
         D::moveAcross(l3, 1, main)},
        {"junk on a main card is refused", T::mainCard(0), "movemain:x", D::refused()},
        {"add on a lane row appends", T::laneRow(r3), "add:Overdrive",
         D::append("Overdrive", r3)},
        {"a main pedal on a lane row", T::laneRow(r3), "movemain:2",
         D::moveAcross(main, 2, r3)},
        {"a lane's own pedal on its row goes to its end", T::laneRow(r3), "movebranch:3:R:0",
         D::moveAcross(r3, 0, r3)},
        {"a malformed move on a row is refused", T::laneRow(r3), "movebranch::L:1", D::refused()},
        {"add on a lane card inserts before it", T::laneCard(r3, 1), "add:Overdrive",
         D::insert("Overdrive", r3, 1)},
        {"the other lane's pedal is moved across", T::laneCard(l3, 0), "movebranch:3:R:0",
         D::moveAcross(r3, 0, l3)},
        {"the same lane's pedal is moved within", T::laneCard(r3, 2), "movebranch:3:R:0",
         D::move(r3, 0, 3)},
        {"another section's lane is moved across", T::laneCard(r3, 0), "movebranch:5:R:0",
         D::moveAcross(PedalLane::right(5), 0, r3)},
        {"a main pedal on a lane card goes to the lane's end", T::laneCard(r3, 0), "movemain:1",
         D::moveAcross(main, 1, r3)},
        {"a lane card past the segments refuses even an add", T::laneCard(PedalLane::right(4), 0), "add:Fuzz", D::refused()},
        {"a move from another window is refused", T::mainCard(0), "movemain:1", D::refused(), FlowDragSource::elsewhere},
        {"a lane move from another window is refused", T::laneRow(r3), "movebranch:3:L:0", D::refused(),
         FlowDragSource::elsewhere},
        {"an add from another window is taken", T::laneRow(l3), "add:Fuzz",
         D::append("Fuzz", l3), FlowDragSource::elsewhere},
        {"empty text is refused", T::laneRow(l3), "", D::refused()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 is the board's segment count, so lane sections 0 to 3 are accepted as targets and
        // the card in section 4 is refused.
        EXPECT_EQ(decideDrop(c.target, parseFlowPayload(c.text), c.source, 4), c.expected);
    }
    // Without a board nothing is known of its segments; the edit runner refuses instead.
    EXPECT_EQ(decideDrop(T::laneCard(PedalLane::right(9), 0), parseFlowPayload("add:Fuzz"), FlowDragSource::thisEditor,
                         std::nullopt)
                  .kind,
              D::Kind::insert);
}

// Enters two cards before leaving the first. A highlight cleared by just any leave would vanish
// from the second card while the drag is still over it.
TEST(FlowDropTest, OnlyTheTargetLeftClearsTheHighlightAndADropClearsAny) {
    FlowHover hover;
    hover.enter("movemain:0");
    hover.enter("movemain:1");
    hover.leave("movemain:0");
    EXPECT_EQ(hover.current(), "movemain:1");
    hover.leave("movemain:1");
    EXPECT_EQ(hover.current(), std::nullopt);
    hover.enter("lane:3:L");
    // A drop names no target, so it must clear the highlight whichever one is lit.
    hover.dropped();
    EXPECT_EQ(hover.current(), std::nullopt);
}

}  // namespace
}  // namespace fuzzmoor::ui
