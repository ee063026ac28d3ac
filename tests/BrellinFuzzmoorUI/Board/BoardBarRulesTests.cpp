// The board bar's and the boards sheet's rules apart from any widget, in
// tables: titles, the crossfade clamp and its text, the editing index kept
// in range, lamp clicks per play mode, row moves and multi-row deletes.
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

// A board's own label wins over its position; an empty label falls back to the zero-based index
// counted from one, so index 2 reads "Board 3".
TEST(BoardBarRulesTest, TitlesAndCrossfades) {
    EXPECT_EQ(boardTitle("Rhythm", 2), "Rhythm");
    EXPECT_EQ(boardTitle("", 2), "Board 3");
    EXPECT_EQ(boardTitle("", 0), "Board 1");

    // The range is 0 to 10 seconds, both ends included. NaN has a row of its own because
    // comparisons with it are false, so a plain min and max could let it through; it has to come
    // out as 0. The value 0.05 is in range and stays as it is, while its text rounds to one
    // decimal, "0.1s".
    const struct {
        double seconds;
        double clamped;
        const char* text;
    } crossfades[] = {
        {12.5, 10.0, "10.0s"},
        {-1.0, 0.0, "0.0s"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, "0.0s"},
        {std::numeric_limits<double>::infinity(), 10.0, "10.0s"},
        {0.3, 0.3, "0.3s"},
        {0.05, 0.05, "0.1s"},
    };
    for (const auto& c : crossfades) {
        EXPECT_EQ(clampedCrossfade(c.seconds), c.clamped) << c.seconds;
        // The text is made from the raw seconds, so it has to clamp for itself: 12.5 must read
        // "10.0s".
        EXPECT_EQ(crossfadeText(c.seconds), c.text) << c.seconds;
    }
}

// The kept index is the current one limited to count - 1 and then to no less than 0, so 4 with
// three boards gives 2, and no boards give 0.
TEST(BoardBarRulesTest, TheEditingIndexStaysInRangeButDoesNotFollowItsBoard) {
    const struct {
        int count;
        int current;
        int kept;
    } cases[] = {
        {0, 0, 0}, {0, 3, 0},  // no board left
        {3, 4, 2},             // past the end: the last
        {3, 1, 1},             // a board in front went: the index stays
        {1, -2, 0},            // never negative
    };
    for (const auto& c : cases) EXPECT_EQ(keptEditingIndex(c.count, c.current), c.kept) << c.count << " " << c.current;
}

TEST(BoardBarRulesTest, LampClicksAndHelpTextsFollowThePlayMode) {
    // In solo mode the audible flag makes no difference; in blend mode it decides between
    // silencing and enabling.
    EXPECT_EQ(lampAction(PlayMode::solo, false), LampAction::solo);
    EXPECT_EQ(lampAction(PlayMode::solo, true), LampAction::solo) << "the soloed board is soloed again";
    EXPECT_EQ(lampAction(PlayMode::blend, true), LampAction::silence);
    EXPECT_EQ(lampAction(PlayMode::blend, false), LampAction::enable);
    EXPECT_EQ(lampHelp(PlayMode::solo, true), "Solo this board");
    EXPECT_EQ(lampHelp(PlayMode::blend, true), "Silence this board");
    EXPECT_EQ(lampHelp(PlayMode::blend, false), "Add this board to the mix");
    EXPECT_EQ(bypassBadgeHelp(true), "Board bypassed \u2014 tap to re-engage the pedals");
    EXPECT_EQ(bypassBadgeHelp(false), "Bypass this board (dry passthrough)");
    EXPECT_EQ(muteHelp(true), "Unmute the rig output");
    EXPECT_EQ(muteSymbol(true), "speaker.slash.fill");
    EXPECT_EQ(muteSymbol(false), "speaker.wave.2.fill");
    EXPECT_EQ(audibleMenuText(false), "Enable");
    EXPECT_EQ(audibleMenuText(true), "Silence");
}

TEST(BoardBarRulesTest, RowDragsAndDeletesBecomePositions) {
    // The target row is a gap counted while the dragged row is still in place. Moving down, the
    // row's own removal shifts that gap by one, so row 0 to gap 3 ends at position 2; moving up,
    // the gap is already the position.
    EXPECT_EQ(sheetMovePosition({0}, 3), (BoardMove{0, 2})) << "the first of three to the end";
    EXPECT_EQ(sheetMovePosition({0}, 2), (BoardMove{0, 1})) << "below the second";
    EXPECT_EQ(sheetMovePosition({2}, 0), (BoardMove{2, 0})) << "the third to the top";
    EXPECT_EQ(sheetMovePosition({0, 1}, 3), std::nullopt) << "several rows: nothing";
    EXPECT_EQ(sheetMovePosition({}, 1), std::nullopt);

    // Highest first, so that taking one board out doesn't shift the positions still to be deleted.
    EXPECT_EQ(deleteOrder({1, 3}, 4), (std::vector<int>{3, 1}));
    EXPECT_EQ(deleteOrder({1, 4, 7}, 4), (std::vector<int>{1})) << "positions past the end are skipped";
    // The repeated 0 is deleted once and -1 is dropped, which leaves 2 and then 0.
    EXPECT_EQ(deleteOrder({0, 2, 0, -1}, 3), (std::vector<int>{2, 0}));
    EXPECT_TRUE(deleteOrder({0}, 0).empty());
}

}  // namespace
}  // namespace fuzzmoor::ui
