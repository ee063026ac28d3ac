// The message banner and the log over a centre of their own: which lines
// the banner shows and when it answers a click, the log's filter, counts,
// placeholders, rows, following and trimming, and a selection in a row.
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/BrellinMessageBanner.h"
#include "BrellinUI/BrellinMessageView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "Platform/WallClock.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <ctime>
#include <memory>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::BrellinMessageCenter;
using brellin::BrellinMessageTier;

// Posts messages to a centre and compares what the banner and the log make of them: text lists,
// counts, row rectangles and pixels. Posts come from the main thread, and the views reflect them
// by the next line, with no pump or clock step in between. The shared centre is a fixture member,
// so it outlives the views, which are locals of the tests. Tests that need a capacity or a clock
// of their own build a separate centre and declare it before its view for the same reason.
class MessageViewTest : public UiTest {
protected:
    // Numbering starts at 1, so "message 1" is the oldest, and each message has a source.
    void postNumbered(int count, BrellinMessageTier tier = BrellinMessageTier::info) {
        for (int i = 1; i <= count; ++i) center.post(tier, "message " + std::to_string(i), "Engine");
    }
    // Reads the rows from top to bottom. Messages hidden by the filter have no row, so they are
    // missing from the result.
    std::vector<QString> rowTexts(const BrellinMessageView& view) {
        std::vector<QString> texts;
        for (int i = 0; i < view.rowCount(); ++i) texts.push_back(view.row(i).text);
        return texts;
    }

    BrellinMessageCenter center;
};

TEST_F(MessageViewTest, TheBannerShowsTheNewestLinesNewestAtTheBottom) {
    postNumbered(5);
    // Five messages against fewer lines, more lines and none: the newest three, all five, and the
    // placeholder.
    const struct {
        int lineCount;
        QStringList lines;
    } cases[] = {
        {3, {"message 3", "message 4", "message 5"}},
        {8, {"message 1", "message 2", "message 3", "message 4", "message 5"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        int opened = 0;
        BrellinMessageBanner banner(center, c.lineCount, [&] { ++opened; });
        // Shown at the height the banner asks for, which depends on its lines, so none is cut off.
        show(banner, {300, banner.sizeHint().height()});
        EXPECT_EQ(banner.lineTexts(), c.lines) << c.lineCount;
        EXPECT_EQ(banner.showsPlaceholder(), c.lines.isEmpty());
        grab(banner, "lines-" + std::to_string(c.lineCount));
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(40, banner.height() / 2));
        // With room for no lines the banner shows its placeholder although the centre holds five
        // messages, and the click must not reach the callback.
        EXPECT_EQ(opened, c.lines.isEmpty() ? 0 : 1) << "the placeholder takes no clicks";
    }

    // A new message moves the lines up; the strip grows to its lines.
    BrellinMessageBanner banner(center, 3, [] {});
    center.warning("six");
    // This banner was never shown, yet its lines are up to date: they follow the centre and not
    // the painting.
    EXPECT_EQ(banner.lineTexts(), (QStringList{"message 4", "message 5", "six"}));
    BrellinMessageCenter empty;
    BrellinMessageBanner none(empty, 3, [] {});
    EXPECT_LT(none.sizeHint().height(), banner.sizeHint().height());
}

TEST_F(MessageViewTest, WithoutACallbackTheBannerIsDisabledAndAClickDoesNothing) {
    postNumbered(2, BrellinMessageTier::error);
    // The empty callback is what disables the banner; the messages are there as usual.
    BrellinMessageBanner banner(center, 3, {});
    show(banner, {300, banner.sizeHint().height()});
    EXPECT_FALSE(banner.isEnabled());
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(40, banner.height() / 2));
    EXPECT_EQ(banner.lineTexts(), (QStringList{"message 1", "message 2"}));
    // Its capsules still show the tier, dimmed.
    const QImage picture = grab(banner, "disabled");
    const QRect line = banner.lineRect(0);
    // Looks only at the 3 px at the line's left edge, where the capsule is, so red elsewhere in
    // the line does not count.
    EXPECT_GT(countPixels(picture, QRect(line.left(), line.top(), 3, line.height()), hueOf(KitColors::red())), 3);
}

TEST_F(MessageViewTest, FilterCountsAndPlaceholders) {
    center.info("an info");
    center.warning("a warning", "Engine");
    center.error("an error", "");
    BrellinMessageView view(center);
    show(view, {420, 300});
    EXPECT_EQ(view.countText(), "3");
    EXPECT_EQ(rowTexts(view), (std::vector<QString>{"an info", "a warning", "an error"}));
    grab(view, "three-tiers");

    // All tiers start out shown, so one click on each chip hides them all.
    for (const BrellinMessageTier tier : brellin::allBrellinMessageTiers) QTest::mouseClick(view.chip(tier), Qt::LeftButton);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(view.placeholderText(), "No messages match the current filter.");
    // Counts are over every message, shown or not.
    EXPECT_EQ(view.countText(), "3");
    // One message was posted per tier, so each chip counts 1 even while its rows are hidden.
    for (const BrellinMessageTier tier : brellin::allBrellinMessageTiers) EXPECT_EQ(view.chipCount(tier), 1);
    grab(view, "all-filtered");

    // A second click on the same chip shows its tier again; the other tiers stay hidden.
    QTest::mouseClick(view.chip(BrellinMessageTier::warning), Qt::LeftButton);
    EXPECT_EQ(rowTexts(view), (std::vector<QString>{"a warning"}));
    EXPECT_TRUE(view.placeholderText().isEmpty());
    center.warning("another");
    center.info("hidden");
    EXPECT_EQ(rowTexts(view), (std::vector<QString>{"a warning", "another"}));
    // The hidden info message is still counted: one from the start and one posted just now.
    EXPECT_EQ(view.chipCount(BrellinMessageTier::info), 2);
    EXPECT_EQ(view.countText(), "5");

    EXPECT_TRUE(view.clearButton()->isEnabled());
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    // The button empties the centre itself, not only this view's list.
    EXPECT_TRUE(center.messages().empty());
    // Info and error are still filtered out here, but an empty centre takes precedence over the
    // filter's wording.
    EXPECT_EQ(view.placeholderText(), "No messages.");
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.countText(), "0");
    grab(view, "cleared");
}

TEST_F(MessageViewTest, RowsShowTheSourceOnlyWhenThereIsOneAndTheLocalTime) {
    std::tm nine{};
    const std::time_t now = std::time(nullptr);
    // Starts from today's local date, so that only the time of day has to be replaced below.
    localtime_r(&now, &nine);
    nine.tm_hour = 9;
    nine.tm_min = 5;
    nine.tm_sec = 3;
    // -1 lets mktime work out whether daylight saving applies at 09:05, which may differ from the
    // moment the test runs.
    nine.tm_isdst = -1;
    // mktime turns the local fields into seconds since the epoch and the view turns them back, so
    // 09:05:03 is expected in any time zone. The added 0.007 s becomes the .007 of the text.
    const auto clock = std::make_shared<platform::FixedWallClock>(
        platform::WallTime{static_cast<double>(std::mktime(&nine)) + 0.007, 0});
    BrellinMessageCenter stamped(200, clock);
    stamped.info("without a source");
    stamped.info("with an empty source", "");
    stamped.warning("with a source", "Looper.reset");
    BrellinMessageView view(stamped);
    show(view, {420, 300});
    ASSERT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.row(0).time, "09:05:03.007");
    EXPECT_TRUE(view.row(0).source.isEmpty());
    // An empty source counts as none, so the row is laid out like the first one.
    EXPECT_TRUE(view.row(1).source.isEmpty());
    EXPECT_EQ(view.row(2).source, "Looper.reset");
    // One text line for both source-less rows; the source adds a line above.
    EXPECT_EQ(view.rowRect(0).height(), view.rowRect(1).height());
    EXPECT_GT(view.rowRect(2).height(), view.rowRect(0).height() + 8);
    // QRect::bottom() is the last row of pixels inside the rectangle, so + 1 gives the first pixel
    // below it and + 4 is the gap.
    EXPECT_EQ(view.rowRect(1).top(), view.rowRect(0).bottom() + 1 + 4) << "rows 4 apart";
    const QImage picture = grab(view, "rows");
    // Each row's capsule in its tier's colour, right of the 80-wide time column.
    const QPoint listOrigin = view.scrollArea()->viewport()->mapTo(&view, QPoint(0, 0));
    const QRect sourced = view.rowRect(2).translated(listOrigin);
    // Covers x from 90 to 97 of the list over the row's full height, a strip that holds the
    // capsule but not the time.
    EXPECT_GT(countPixels(picture, QRect(listOrigin.x() + 90, sourced.top(), 8, sourced.height()),
                          hueOf(KitColors::orange())),
              10);

    // A long text wraps within the row instead of running off.
    stamped.error(std::string(40, 'w') + " " + std::string(60, 'x') + " the end");
    // Wrapping shows in the height: the row must come within 4 px of twice a one-line row, or be
    // taller.
    EXPECT_GT(view.rowRect(3).height(), 2 * view.rowRect(0).height() - 4);
}

TEST_F(MessageViewTest, TheListFollowsNewMessagesOfShownTiersOnly) {
    postNumbered(30);
    BrellinMessageView view(center);
    show(view, {380, 240});
    QScrollBar* bar = view.scrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more rows than fit";
    EXPECT_EQ(bar->value(), 0) << "nothing scrolls when the list appears";
    EXPECT_EQ(view.followAnimation()->state(), QAbstractAnimation::Stopped);

    center.info("newest");
    QPropertyAnimation* glide = view.followAnimation();
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide->duration(), 120);
    // Jumps to the end of the 120 ms glide, so the scroll bar has its final value without any
    // waiting.
    glide->setCurrentTime(120);
    const int viewport = view.scrollArea()->viewport()->height();
    const QRect newest = view.rowRect(view.rowCount() - 1);
    // The row's foot in list coordinates less the scroll value is its place in the viewport, which
    // must equal the viewport's height.
    EXPECT_EQ(newest.bottom() + 1 - bar->value(), viewport) << "the newest row's foot on the bottom edge";
    grab(view, "followed");

    // Back at the top by hand, so that any following would show as a value other than 0.
    bar->setValue(0);
    QTest::mouseClick(view.chip(BrellinMessageTier::error), Qt::LeftButton);
    center.error("hidden error");
    EXPECT_EQ(view.followAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(bar->value(), 0) << "a hidden tier's message does not scroll";
    // The hidden error still reached the view and was counted; only the scrolling was left out.
    EXPECT_EQ(view.chipCount(BrellinMessageTier::error), 1);
}

TEST_F(MessageViewTest, ACapacityTrimDropsTheOldestRow) {
    BrellinMessageCenter small(3);
    // Fills the centre exactly to its capacity, so the next message has to push out the first.
    for (int i = 1; i <= 3; ++i) small.info("message " + std::to_string(i));
    BrellinMessageView view(small);
    show(view, {380, 240});
    small.warning("message 4");
    EXPECT_EQ(rowTexts(view), (std::vector<QString>{"message 2", "message 3", "message 4"}));
    // Lowering the capacity trims at once, without waiting for a new message, and drops two rows
    // together.
    small.setCapacity(1);
    EXPECT_EQ(rowTexts(view), (std::vector<QString>{"message 4"}));
    EXPECT_EQ(view.rowRect(0).top(), 4) << "the remaining row moves up to the top";
}

TEST_F(MessageViewTest, TextInARowCanBeSelected) {
    center.info("select me please");
    BrellinMessageView view(center);
    show(view, {420, 240});
    // The rows live in the list widget inside the scroll area, so events go there, in the same
    // coordinates as rowRect.
    QWidget* list = view.scrollArea()->widget();
    const QRect row = view.rowRect(0);
    // 4 px above the row's foot is within its last line of text; the source stands on a line above
    // it.
    const int y = row.bottom() - 4;
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(103, y));
    // x = 400 is past the end of the text, so the drag takes in everything up to the last letter.
    QTest::mouseMove(list, QPoint(400, y));
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(400, y));
    EXPECT_EQ(view.selectedText(), "select me please");
    // x = 20 lies in the time column, left of the text.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, y));
    EXPECT_TRUE(view.selectedText().isEmpty()) << "a click beside the text drops the selection";
}

}  // namespace
}  // namespace fuzzmoor::test
