// The performance panels on event lists and processes of a stepping-driver
// engine (the event-list tests' pad and bass, writing 0.1 and 0.2): the
// transport panel's rows, buttons and stop latch, the process panel's
// states and slider, the columns of sounding processes, all polled on the
// manual clock.
#include "BrellinUI/BrellinEventListPerformanceView.h"
#include "BrellinUI/BrellinEventListView.h"
#include "BrellinUI/BrellinRunningProcessesView.h"
#include "BrellinUI/BrellinProcessView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceControls.h"
#include "BrellinUI/ProcessPanelColumn.h"
#include "tests/BrellinSynth/Performance/EventListRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest/QTest>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace brellin::ui;
using brellin::BrellinEventList;

// Drives the performance panels with real clicks and slider moves, then checks three sides of the
// result: the list or process, the texts and buttons, and now and then the rendered samples or
// grabbed pixels. Nothing moves by itself: queued main-thread work runs in settle(), the panels'
// timed readings come from poll(), and sound advances by performBlock(). Where a test checks
// between these steps, it pins down whether a change shows at once or only at the next reading. A
// test that leaves something sounding kills it and settles before its list and views go out of
// scope.
constexpr QSize transportSize{360, 340};

/// The secondary colour at opacity 0.4 over the panel.
QColor dimDot() {
    // The cast to int cuts off the fraction, so 0.5 is added to round. A channel of 200 over 100
    // gives 80 + 60 + 0.5, which becomes 140.
    const QColor over = KitColors::secondary(), under = KitColors::controlBackground();
    const auto mix = [](int a, int b) { return static_cast<int>(0.4 * a + 0.6 * b + 0.5); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

/// Whether the centre of the panel's first status dot is drawn in `color`.
testing::AssertionResult dotDrawnIn(QWidget& panel, const QImage& picture, const QColor& color) {
    // The dot's rectangle is in the header's coordinates and the picture is of the whole panel, so
    // the centre is mapped before its pixel is read.
    const auto* header = panel.findChild<PanelHeader*>();
    const QPoint centre = header->mapTo(&panel, header->dotRect().center());
    if (pixelNear(picture, centre.x(), centre.y(), color)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the dot is " << describe(picture.pixelColor(centre)) << ", not "
                                       << describe(color);
}

// The fixture is used under three alias names, which group the tests by panel while they share
// these helpers. GoogleTest builds a new fixture, and so a new rig, for each test.
class PerformanceViewTest : public UiTest {
protected:
    /// Lets the list's own work on the main thread run (the bodies' adds).
    void settle() { r.rig.main.drain(); }
    // 100 ms is the panels' reading period, so one call brings one reading of a panel that is
    // shown.
    void poll() { r.rig.main.advance(100ms); }
    /// Next pressed, the list's work run, and the poll that shows it.
    void pressNext(BrellinEventListView& view) {
        // The order matters: the click fires the event, settle() lets the list finish its work,
        // and only then does the poll read the outcome.
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        settle();
        poll();
    }
    /// Renders blocks until `done` holds (at most `limit` blocks).
    bool performUntil(const std::function<bool()>& done, int limit = 200) {
        // The condition is tested before each block, so nothing is rendered if it holds already.
        // The return tests it once more, so a condition met by the very last block still counts as
        // success. Callers must assert the result, since running out of blocks only returns false.
        for (int block = 0; block < limit && !done(); ++block) r.performBlock();
        return done();
    }

    // Holds the engine, the main-thread queue with its clock, and the rendered output that the
    // tests read through r.left.
    EventListRig r;
};

using EventListViewTest = PerformanceViewTest;

TEST_F(EventListViewTest, AFreshListAndAnEmptyOne) {
    // With no events there is neither a current nor a next one, so both rows show dashes.
    const auto empty = BrellinEventList::make(r.parameters("nothing", {}));
    BrellinEventListView bare(empty);
    show(bare, transportSize);
    EXPECT_EQ(bare.countText(), "0 events");
    for (const QString& text : {bare.nowIndexText(), bare.nowDescription(), bare.nextIndexText(), bare.nextDescription()})
        EXPECT_EQ(text, "\u2014");
    // Even a typed 0 must leave Apply disabled, because a list of no events has no index 0.
    bare.setNextField()->setText("0");
    for (const QPushButton* button : {bare.nextButton(), bare.backButton(), bare.skipButton(), bare.applyButton(),
                                      bare.resetButton(), bare.releaseAllButton(), bare.killAllButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    grab(bare, "empty");

    auto parameters = r.parameters("set1", r.fiveEvents());
    // Half amplitude is -6.02 dB, which is expected below as the text "-6.0 dB" and the slider
    // position -60.
    parameters.amp = 0.5;
    const auto list = BrellinEventList::make(std::move(parameters));
    BrellinEventListView view(list);
    show(view, transportSize);
    const QImage picture = grab(view, "fresh");
    EXPECT_EQ(view.titleText(), "set1");
    EXPECT_EQ(view.countText(), "5 events");
    EXPECT_EQ(view.nowIndexText(), "\u2014");
    EXPECT_EQ(view.nowDescription(), "\u2014");
    // A fresh list has event 0 queued but none fired, so Next and Skip are open. Back has nowhere
    // to go, and the other three have nothing to stop or reset.
    EXPECT_EQ(view.nextIndexText(), "#0");
    EXPECT_EQ(view.nextDescription(), "\u25B6 pad");
    EXPECT_TRUE(view.nextButton()->isEnabled());
    EXPECT_TRUE(view.skipButton()->isEnabled());
    for (const QPushButton* button : {view.backButton(), view.resetButton(), view.releaseAllButton(), view.killAllButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(dotDrawnIn(view, picture, dimDot()));
    EXPECT_EQ(view.ampText(), "-6.0 dB");
    // The slider counts tenths of a decibel, so its range of -900 to 120 means -90 dB to the
    // list's ceiling of +12 dB.
    EXPECT_EQ(view.ampSlider()->value(), -60);
    EXPECT_EQ(view.ampSlider()->minimum(), -900);
    EXPECT_EQ(view.ampSlider()->maximum(), 120);
    EXPECT_LE(view.setNextField()->width(), 80);
    EXPECT_EQ(view.setNextField()->placeholderText(), "index");
}

TEST_F(EventListViewTest, TheRowsGlyphsAreDrawnFromTheHouseFont) {
    const QFont caption = houseFont(TextStyle::caption);
    const QFontMetrics metrics(caption);
    // The text goes through drawableEventText() first, as the raw description holds symbols that
    // the font need not have.
    const QString drawn = drawableEventText(QStringLiteral("\u25B6 pad   \u23F9 bass \u2014"));
    for (const QChar c : drawn) {
        // Each remaining character has to be in the house font itself and take up width; otherwise
        // it would come from a fallback font or not be seen at all.
        if (c == ' ') continue;
        EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << static_cast<int>(c.unicode());
        EXPECT_GT(metrics.horizontalAdvance(c), 0) << static_cast<int>(c.unicode());
    }
    // The dash is measured in the second form of the caption font as well, since a glyph in one
    // font does not promise it in another.
    EXPECT_GT(QFontMetrics(houseFont(TextStyle::caption, true)).horizontalAdvance(QChar(0x2014)), 0);
}

TEST_F(EventListViewTest, ALongDescriptionTakesTwoLinesAtMost) {
    std::vector<std::shared_ptr<brellin::BrellinProcess>> many;
    // Twelve names of this length need far more than two lines at a width of 360, so the limit is
    // really put to use.
    for (int i = 0; i < 12; ++i) many.push_back(r.pad("a-rather-long-process-name-" + std::to_string(i)));
    const auto shortList = BrellinEventList::make(r.parameters("short", {{.starts = {r.pad()}}}));
    const auto longList = BrellinEventList::make(r.parameters("long", {{.starts = many}}));
    BrellinEventListView shortView(shortList), longView(longList);
    show(shortView, transportSize);
    show(longView, transportSize);
    grab(longView, "long");
    // The slider lies under the description rows, so its top moves down by exactly the height
    // those rows gain. Comparing it between a short and a long list measures the growth without
    // knowing the layout.
    const auto sliderTop = [](BrellinEventListView& view) { return view.ampSlider()->mapTo(&view, QPoint()).y(); };
    EXPECT_EQ(sliderTop(longView) - sliderTop(shortView), QFontMetrics(houseFont(TextStyle::caption)).lineSpacing())
        << "one more line, and no more";
}

TEST_F(EventListViewTest, ApplyBackAndSkipMoveOnlyTheQueue) {
    const auto list = BrellinEventList::make(r.parameters("set1", r.fiveEvents()));
    BrellinEventListView view(list);
    show(view, transportSize);
    // One event is fired first, so that "nothing fired" can be told later from a current event
    // that stays 0 and a synthesizer count that stays the same.
    pressNext(view);
    ASSERT_EQ(view.nowIndexText(), "#0");
    // Taken after event 0 has added its synthesizers, as the baseline for the count at the end.
    const int synths = r.rig.engine->synthesizerCount();

    // The blanks around the number are typed on purpose: the field must take them.
    QTest::keyClicks(view.setNextField(), " 3 ");
    EXPECT_TRUE(view.applyButton()->isEnabled());
    QTest::mouseClick(view.applyButton(), Qt::LeftButton);
    EXPECT_EQ(list->index(), 3);
    EXPECT_EQ(view.setNextField()->text(), "");
    EXPECT_EQ(view.nextIndexText(), "#3") << "shown at once, before any poll";
    EXPECT_EQ(view.nextDescription(), "\u23F9 bass");
    EXPECT_FALSE(view.applyButton()->isEnabled()) << "an empty field";
    // Five events end at index 4, so 5 is the first number refused.
    QTest::keyClicks(view.setNextField(), "5");
    EXPECT_FALSE(view.applyButton()->isEnabled());
    view.setNextField()->clear();

    QTest::mouseClick(view.skipButton(), Qt::LeftButton);
    EXPECT_EQ(list->index(), 4);
    // Skip may move the queue one past the last event. Index 5 of five events means that nothing
    // is queued, so the row shows a dash and both Next and Skip close.
    QTest::mouseClick(view.skipButton(), Qt::LeftButton);
    EXPECT_EQ(list->index(), 5);
    EXPECT_EQ(view.nextIndexText(), "\u2014");
    EXPECT_FALSE(view.nextButton()->isEnabled());
    EXPECT_FALSE(view.skipButton()->isEnabled());
    // Back also works from the end position: 5 to 4, then 4 to 3.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(list->index(), 3);
    EXPECT_EQ(view.nextIndexText(), "#3");
    // The queue work and a reading are run before the checks, so an event fired by mistake would
    // have had its chance to show.
    settle();
    poll();
    EXPECT_EQ(r.rig.engine->synthesizerCount(), synths) << "nothing fired";
    EXPECT_EQ(list->currentEvent(), 0);
    EXPECT_EQ(view.nowIndexText(), "#0");
    grab(view, "queued");

    // A Back pressed on a copy the list has moved away from does nothing.
    list->setIndex(0);
    // The view has not polled yet, so it still shows #3 with Back enabled. The press therefore
    // arrives at a list already at 0, which must stay there and not go below.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(list->index(), 0);
    poll();
    EXPECT_FALSE(view.backButton()->isEnabled());
    list->killAll();
    settle();
}

TEST_F(EventListViewTest, AnAmpMoveBeforeTheMasterExistsSnapsBackAtTheNextPoll) {
    auto parameters = r.parameters("set1", r.fiveEvents());
    parameters.amp = 0.5;
    const auto list = BrellinEventList::make(std::move(parameters));
    BrellinEventListView view(list);
    show(view, transportSize);
    // The label follows the slider at once, before it is known whether the list takes the value.
    // The next reading then puts both back to what the list really holds.
    view.ampSlider()->setValue(0);
    EXPECT_EQ(view.ampText(), "+0.0 dB");
    EXPECT_EQ(list->amp(), 0.5) << "a list at rest ignores it";
    poll();
    EXPECT_EQ(view.ampSlider()->value(), -60);
    EXPECT_EQ(view.ampText(), "-6.0 dB");

    pressNext(view);
    // Once an event has been fired the list accepts the move: -30 is -3.0 dB, an amplitude of
    // about 0.708.
    view.ampSlider()->setValue(-30);
    EXPECT_DOUBLE_EQ(list->amp(), std::pow(10.0, -3.0 / 20.0));
    view.ampSlider()->setValue(view.ampSlider()->minimum());
    EXPECT_EQ(list->amp(), 0.0) << "the left end is silence";
    EXPECT_EQ(view.ampText(), "-inf dB");
    // An amplitude of 0 has no finite decibel value. Reading it back must still land on -900, or
    // the handle would jump away from where it was put.
    poll();
    EXPECT_EQ(view.ampSlider()->value(), -900);
    EXPECT_EQ(view.ampText(), "-inf dB");
    list->killAll();
    settle();
}

TEST_F(EventListViewTest, StoppingLatchesUntilReset) {
    const auto list = BrellinEventList::make(r.parameters("set1", r.fiveEvents()));
    BrellinEventListView view(list);
    show(view, transportSize);
    pressNext(view);
    const QImage running = grab(view, "running");
    EXPECT_TRUE(dotDrawnIn(view, running, KitColors::green()));
    EXPECT_EQ(view.nowDescription(), "\u25B6 pad");
    EXPECT_TRUE(view.releaseAllButton()->isEnabled());
    EXPECT_TRUE(view.killAllButton()->isEnabled());
    EXPECT_FALSE(view.resetButton()->isEnabled());
    EXPECT_TRUE(view.backButton()->isEnabled());

    // The latch belongs to the view and does not simply mirror isRunning(): the list goes on
    // running through its release while both stop buttons close and Reset opens.
    QTest::mouseClick(view.releaseAllButton(), Qt::LeftButton);
    EXPECT_TRUE(list->isRunning()) << "a release leaves the run going";
    poll();
    EXPECT_FALSE(view.releaseAllButton()->isEnabled());
    EXPECT_FALSE(view.killAllButton()->isEnabled());
    EXPECT_TRUE(view.resetButton()->isEnabled());

    // Reset ends the run and clears the latch together. No poll lies between the click and these
    // checks, so the view must refresh itself.
    QTest::mouseClick(view.resetButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(list->isRunning());
    EXPECT_FALSE(view.hasBeenStopped());
    EXPECT_FALSE(view.resetButton()->isEnabled());
    EXPECT_EQ(view.nowIndexText(), "\u2014");
    EXPECT_EQ(view.nextIndexText(), "#0");

    // A kill keeps the latch even when the list runs again, until Reset.
    pressNext(view);
    QTest::mouseClick(view.killAllButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(list->isRunning());
    // The list is started directly, not with the view's button. It runs again, yet the view keeps
    // the stop buttons closed, because only Reset may lift the latch.
    list->next();
    settle();
    poll();
    EXPECT_TRUE(list->isRunning());
    EXPECT_FALSE(view.releaseAllButton()->isEnabled());
    EXPECT_FALSE(view.killAllButton()->isEnabled());
    EXPECT_TRUE(view.resetButton()->isEnabled());
    grab(view, "latched");

    // A kill made elsewhere latches at the poll that finds it.
    QTest::mouseClick(view.resetButton(), Qt::LeftButton);
    settle();
    // After the Reset the latch is open, and the poll that follows shows the view a running list.
    // Without that step the kill below would not be a change from running to stopped in the view's
    // eyes.
    list->next();
    settle();
    poll();
    EXPECT_TRUE(view.killAllButton()->isEnabled());
    // The kill goes past the view, which learns of it only by reading the list.
    list->killAll();
    settle();
    poll();
    EXPECT_TRUE(view.hasBeenStopped());
    EXPECT_TRUE(view.resetButton()->isEnabled());
}

TEST_F(EventListViewTest, ReadsOnShowThenEveryTenthOfASecondWhileShown) {
    const auto list = BrellinEventList::make(r.parameters("set1", r.fiveEvents()));
    BrellinEventListView view(list);
    show(view, transportSize);
    // Changed just after the reading made on show, so the view is out of date until a full period
    // has passed: 99 ms are not enough, one more is.
    list->setIndex(2);
    r.rig.main.advance(99ms);
    EXPECT_EQ(view.nextIndexText(), "#0");
    r.rig.main.advance(1ms);
    EXPECT_EQ(view.nextIndexText(), "#2");
    list->setIndex(3);
    r.rig.main.advance(100ms);
    EXPECT_EQ(view.nextIndexText(), "#3");

    view.hide();
    list->setIndex(4);
    // A second would hold ten readings if the timer still ran while hidden.
    r.rig.main.advance(1s);
    EXPECT_EQ(view.nextIndexText(), "#3") << "no reading while hidden";
    // The clock does not move between show() and the check, so the new text can only come from a
    // reading made by showing.
    view.show();
    EXPECT_EQ(view.nextIndexText(), "#4") << "read at once when shown again";
}

using ProcessViewTest = PerformanceViewTest;
constexpr QSize processSize{300, 150};

TEST_F(ProcessViewTest, StartReleaseAndTheEndOfTheRelease) {
    const auto pad = r.pad();
    BrellinProcessView view(pad, r.rig.engine);
    show(view, processSize);
    EXPECT_EQ(view.titleText(), "pad");
    EXPECT_EQ(view.stateText(), "Idle");
    EXPECT_TRUE(dotDrawnIn(view, grab(view, "idle"), dimDot()));
    EXPECT_TRUE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.releaseButton()->isEnabled());

    // No poll follows the click. The panel reads the state again itself, so that a second press on
    // Start is not possible in the meantime.
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    EXPECT_EQ(view.stateText(), "Running") << "shown at once";
    EXPECT_FALSE(view.startButton()->isEnabled());
    EXPECT_TRUE(view.releaseButton()->isEnabled());
    for (int block = 0; block < 3; ++block) r.performBlock();
    // The sample shows that the process really plays and that the panel does not merely say so.
    EXPECT_FLOAT_EQ(r.left.back(), 0.1f);
    EXPECT_TRUE(dotDrawnIn(view, grab(view, "running"), KitColors::green()));

    // Releasing is a state of its own: both buttons are closed, as the process can be neither
    // started again nor released twice, and the dot turns yellow.
    QTest::mouseClick(view.releaseButton(), Qt::LeftButton);
    EXPECT_EQ(view.stateText(), "Releasing");
    EXPECT_FALSE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.releaseButton()->isEnabled());
    EXPECT_TRUE(dotDrawnIn(view, grab(view, "releasing"), KitColors::meterYellow()));

    // The release ends in the rendering, where no one tells the panel. The state is idle first and
    // the panel catches up at its next reading.
    ASSERT_TRUE(performUntil([&] { return pad->state() == brellin::BrellinProcess::State::idle; }));
    EXPECT_EQ(view.stateText(), "Releasing") << "until the next poll";
    poll();
    EXPECT_EQ(view.stateText(), "Idle");
    EXPECT_TRUE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.releaseButton()->isEnabled());
}

TEST_F(ProcessViewTest, AReleaseAPercussiveProcessIgnoresLeavesItRunning) {
    const auto hit = r.hit();
    BrellinProcessView view(hit, r.rig.engine);
    show(view, processSize);
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    r.performBlock();
    // The panel must show the state it reads back and not the one a release usually leads to. Were
    // it to assume "Releasing", both buttons would close while the process plays on.
    QTest::mouseClick(view.releaseButton(), Qt::LeftButton);
    EXPECT_EQ(view.stateText(), "Running");
    EXPECT_TRUE(view.releaseButton()->isEnabled());
    EXPECT_FALSE(view.startButton()->isEnabled());
    // A release has no effect on this process, so the test has to kill it.
    hit->kill();
    settle();
}

TEST_F(ProcessViewTest, ASliderMovedWhileIdleSetsTheNextPlaysAmplitude) {
    const auto pad = r.pad();
    BrellinProcessView view(pad, r.rig.engine);
    show(view, processSize);
    EXPECT_EQ(view.ampSlider()->minimum(), -900);
    EXPECT_EQ(view.ampSlider()->maximum(), 60) << "the process's own ceiling, +6 dB";
    // -200 is -20.0 dB, an amplitude of 10^(-20/20) = 0.1. Unlike a list at rest, an idle process
    // keeps the value.
    view.ampSlider()->setValue(-200);
    EXPECT_DOUBLE_EQ(pad->amp(), 0.1);
    EXPECT_EQ(view.ampText(), "-20.0 dB");
    poll();
    EXPECT_EQ(view.ampSlider()->value(), -200) << "read back, it stays where it was put";
    EXPECT_EQ(view.ampText(), "-20.0 dB");

    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    for (int block = 0; block < 3; ++block) r.performBlock();
    // The pad writes 0.1 and its amplitude is 0.1, so the output is 0.01. The small tolerance
    // allows for float rounding.
    EXPECT_NEAR(r.left.back(), 0.01f, 1e-7) << "the play starts at the amplitude set";
    pad->kill();
    settle();
}

TEST_F(ProcessViewTest, TheSliderRangeForAnyCeiling) {
    // The top and the position are in tenths of a decibel. An amplitude of 4.0 is +12.04 dB, held
    // to the ceiling of +6, and so gives 60 for both; 0.001 is -60 dB and gives -600.
    const struct {
        double maxDb;
        double amp;
        int top;
        int position;
        const char* label;
    } cases[] = {
        {6.0, 4.0, 60, 60, "+6.0 dB"},
        {6.0, 0.001, 60, -600, "-60.0 dB"},
        {6.0, 0.0, 60, -900, "-inf dB"},
        {-120.0, 1.0, -900, -900, "-inf dB"},  // a ceiling under the floor: one point
        {std::numeric_limits<double>::quiet_NaN(), 1.0, -900, -900, "-inf dB"},
    };
    for (const auto& c : cases) {
        const auto process = std::make_shared<brellin::BrellinProcess>(
            brellin::BrellinProcess::Parameters{.id = "p", .amp = c.amp, .maxUIAmpDb = c.maxDb});
        BrellinProcessView view(process, r.rig.engine);
        show(view, processSize);
        EXPECT_EQ(view.ampSlider()->maximum(), c.top) << c.maxDb;
        // A range whose top lay under its bottom would leave the slider no valid position; with a
        // ceiling of -120 or NaN both ends meet at -900.
        EXPECT_LE(view.ampSlider()->minimum(), view.ampSlider()->maximum()) << c.maxDb;
        EXPECT_EQ(view.ampSlider()->value(), c.position) << c.maxDb << " / " << c.amp;
        EXPECT_EQ(view.ampText(), c.label) << c.maxDb << " / " << c.amp;
    }
    // Without a title the window takes the process's id.
    const auto window = BrellinProcessView::presentInWindow(r.pad("drone"), r.rig.engine, std::nullopt, 300, 150);
    EXPECT_EQ(window->title(), "drone");
    EXPECT_EQ(window->window()->windowTitle(), "drone");
    window->close();
}

using ColumnViewTest = PerformanceViewTest;

// True only when each process of the list is at rest; one that is still releasing counts as not
// idle. An empty list gives true.
bool allIdle(const BrellinEventList& list) {
    for (const auto& process : list.allProcesses())
        if (process->state() != brellin::BrellinProcess::State::idle) return false;
    return true;
}

TEST_F(ColumnViewTest, PlayingAListFromItsPerformanceView) {
    const auto list = BrellinEventList::make(r.parameters("set1", {{.starts = {r.pad()}}, {.starts = {r.bass()}}}));
    BrellinEventListPerformanceView view(list, r.rig.engine);
    show(view, {600, 500});
    BrellinEventListView& transport = *view.transport();
    EXPECT_EQ(transport.nowIndexText(), "\u2014");
    EXPECT_EQ(transport.nowDescription(), "\u2014");
    EXPECT_EQ(transport.nextIndexText(), "#0");
    EXPECT_EQ(transport.nextDescription(), "\u25B6 pad");
    for (const QPushButton* button :
         {transport.backButton(), transport.resetButton(), transport.releaseAllButton(), transport.killAllButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // The hints and the scroll area take turns: with no process sounding the hints stand alone,
    // and the first panel swaps them.
    ASSERT_TRUE(view.hints()->isVisible());
    EXPECT_FALSE(view.scrollArea()->isVisible());
    const auto hints = view.hints()->findChildren<QLabel*>();
    ASSERT_EQ(hints.size(), 2);
    EXPECT_EQ(hints[0]->text(), "No processes running");
    EXPECT_EQ(hints[1]->text(), "Press Next to fire the queued event.");
    EXPECT_LT(hints[0]->y(), hints[1]->y());
    grab(view, "before");

    QTest::mouseClick(transport.nextButton(), Qt::LeftButton);
    // The transport and the column are both checked after this one step, so a single reading
    // period is enough to bring both up to date.
    poll();
    EXPECT_EQ(transport.nowIndexText(), "#0");
    EXPECT_EQ(transport.nowDescription(), "\u25B6 pad");
    ASSERT_EQ(view.column()->count(), 1);
    // The pointer is kept to check later that this very panel, and not a new one with the same
    // title, stays in the column.
    BrellinProcessView* padPanel = view.column()->panel(0);
    EXPECT_EQ(padPanel->titleText(), "pad");
    EXPECT_EQ(padPanel->stateText(), "Running");
    EXPECT_FALSE(view.hints()->isVisible());
    EXPECT_TRUE(view.scrollArea()->isVisible());
    EXPECT_TRUE(padPanel->isVisible());
    EXPECT_TRUE(dotDrawnIn(view, grab(view, "pad"), KitColors::green()));
    for (int block = 0; block < 3; ++block) r.performBlock();
    EXPECT_FLOAT_EQ(r.left.back(), 0.1f);

    QTest::mouseClick(transport.nextButton(), Qt::LeftButton);
    poll();
    ASSERT_EQ(view.column()->count(), 2);
    // The column adds a panel for bass and leaves the present one in place. Building it anew would
    // replace a slider that may be in use.
    EXPECT_EQ(view.column()->panel(0), padPanel) << "pad keeps its panel";
    EXPECT_EQ(view.column()->panel(1)->titleText(), "bass");
    EXPECT_LT(padPanel->mapTo(&view, QPoint()).y(), view.column()->panel(1)->mapTo(&view, QPoint()).y());
    EXPECT_TRUE(view.column()->panel(1)->isVisible());

    // Pad's slider to its left end: pad falls silent, bass sounds alone.
    padPanel->ampSlider()->setValue(padPanel->ampSlider()->minimum());
    EXPECT_EQ(list->allProcesses()[0]->amp(), 0.0);
    EXPECT_EQ(padPanel->ampText(), "-inf dB");
    // With pad at amplitude 0 the sum is 0 + 0.2. Had the move not reached the process, it would
    // be 0.1 + 0.2.
    for (int block = 0; block < 3; ++block) r.performBlock();
    EXPECT_FLOAT_EQ(r.left.back(), 0.2f);
    grab(view, "pad and bass");

    QTest::mouseClick(transport.killAllButton(), Qt::LeftButton);
    // A kill needs rendered blocks before each process reports idle, so the test renders until
    // they all do.
    ASSERT_TRUE(performUntil([&] { return allIdle(*list); }));
    // Marked only once everything is idle. The loop below checks all of r.left, which must hold no
    // sample from the time when the processes still sounded.
    r.markOutput();
    for (int block = 0; block < 3; ++block) r.performBlock();
    for (const float sample : r.left) ASSERT_EQ(sample, 0.0f);
    poll();
    EXPECT_EQ(view.column()->count(), 0);
    EXPECT_TRUE(view.hints()->isVisible());
    EXPECT_FALSE(view.scrollArea()->isVisible());
    // The kill came from the transport's own button, so its latch is set: only Reset is left to
    // press.
    EXPECT_FALSE(transport.releaseAllButton()->isEnabled());
    EXPECT_FALSE(transport.killAllButton()->isEnabled());
    EXPECT_TRUE(transport.resetButton()->isEnabled());
    grab(view, "killed");
}

TEST_F(ColumnViewTest, ARunningProcessThatStopsTakesOnlyItsOwnPanel) {
    const auto pad = r.pad(), bass = r.bass();
    const auto list = BrellinEventList::make(r.parameters("set1", {{.starts = {pad}}, {.starts = {bass}}}));
    BrellinRunningProcessesView view(list, r.rig.engine);
    show(view, {340, 400});
    EXPECT_EQ(view.countText(), "0");
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->text(), "No running processes");
    grab(view, "none");

    // Two events are fired with no reading in between, so one poll has to add both panels, in the
    // order in which their processes were started.
    list->next();
    list->next();
    poll();
    EXPECT_EQ(view.countText(), "2");
    EXPECT_FALSE(view.emptyLabel()->isVisible());
    ASSERT_EQ(view.column()->count(), 2);
    BrellinProcessView* padPanel = view.column()->panel(0);
    EXPECT_EQ(padPanel->titleText(), "pad");
    EXPECT_EQ(view.column()->panel(1)->titleText(), "bass");
    grab(view, "two");

    // The process is released on its own and not through the list, so the list runs on and pad is
    // untouched.
    bass->release();
    ASSERT_TRUE(performUntil([&] { return bass->state() == brellin::BrellinProcess::State::idle; }));
    poll();
    EXPECT_EQ(view.countText(), "1");
    ASSERT_EQ(view.column()->count(), 1);
    // Taking out bass must leave pad's panel the same object, still showing its state.
    EXPECT_EQ(view.column()->panel(0), padPanel);
    EXPECT_EQ(padPanel->stateText(), "Running");
    list->killAll();
    settle();
}

TEST_F(ColumnViewTest, WindowTitlesFallBackToTheListsId) {
    // Without a title both windows use the list's id, and the running-processes window adds a
    // suffix, so the two can be told apart when open together. A title that is given replaces the
    // id.
    const auto list = BrellinEventList::make(r.parameters("set1", {{.starts = {r.pad()}}}));
    const auto running = BrellinRunningProcessesView::presentInWindow(list, r.rig.engine, std::nullopt, 340, 300);
    EXPECT_EQ(running->window()->windowTitle(), "set1 \u2014 Running");
    const auto performance = BrellinEventListPerformanceView::presentInWindow(list, r.rig.engine, std::nullopt, 480, 600);
    EXPECT_EQ(performance->window()->windowTitle(), "set1");
    const auto named = BrellinEventListPerformanceView::presentInWindow(list, r.rig.engine, "Performance", 480, 600);
    EXPECT_EQ(named->window()->windowTitle(), "Performance");
    // The three windows are closed here, while the engine they were given still exists.
    for (const auto* window : {running.get(), performance.get(), named.get()}) window->window()->close();
}

}  // namespace
}  // namespace fuzzmoor::test
