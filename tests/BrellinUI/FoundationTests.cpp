// The Qt layer under every view: the main executor run from the Qt loop,
// notifications that reach a widget on the main thread only (and never after
// it has gone), polling on the main executor's clock, and the house style.
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/Foundation/QtMainExecutorDriver.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterKnob.h"
#include "Platform/MainExecutor.h"
#include "Platform/Observation.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontInfo>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace brellin::ui;

/// The real clock and the real loop: the application's arrangement.
class QtDriverTest : public testing::Test {
protected:
    // Installs a fresh executor on the system clock and keeps what install returned, so that the
    // destructor can put it back. Members are initialised in the order they are declared, so
    // _executor must stay above _previous, whose initialiser uses it.
    QtDriverTest()
        : _executor(std::make_shared<platform::MainExecutor>(platform::SystemClock::shared())),
          _previous(platform::MainExecutor::install(_executor)) {
        // Event loops and timers need an application object, so this comes before any test body
        // runs.
        uiApplication();
    }
    ~QtDriverTest() override {
        // Pumps until a pump reports nothing done, so work posted by other work is run too. An
        // item that always posted another would keep this loop going for good.
        while (_executor->pump() != 0) {
        }
        // If nothing was installed before, a default executor goes in, so that the slot is not
        // left holding this test's one.
        platform::MainExecutor::install(_previous ? _previous : std::make_shared<platform::MainExecutor>());
    }

    /// Runs the Qt loop until `done` holds; a hang ends it after a minute.
    static bool runUntil(const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer check;
        // The condition is checked on the GUI thread between events, so it may read state that
        // posted work changes there without a lock. It runs many times and must have no side
        // effects that matter.
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        check.start(1);
        // The loop is the receiver, so a timeout left over from a call that ended early is dropped
        // by Qt once the loop is gone.
        QTimer::singleShot(60s, &loop, &QEventLoop::quit);
        loop.exec();
        // Asked once more, so that a timeout comes back as false while a condition met at the last
        // moment still counts.
        return done();
    }

    std::shared_ptr<platform::MainExecutor> _executor;
    std::shared_ptr<platform::MainExecutor> _previous;
};

TEST_F(QtDriverTest, PostsFromFourThreadsRunInOrderPerThreadOnTheGuiThread) {
    QtMainExecutorDriver driver(*_executor);
    constexpr int perThread = 200;
    // One list per posting thread. They need no lock because the posted work alone appends to
    // them, and that runs on one thread; offMain tells if this ever fails to hold.
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> offMain{0};
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            // The inner lambda takes t and i by value: the items run after the loop, and perhaps
            // the posting thread, has ended.
            for (int i = 0; i < perThread; ++i)
                _executor->post([&, t, i] {
                    // Both ideas of the main thread have to agree, the executor's own and Qt's.
                    if (!_executor->isMainThread() || QThread::currentThread() != qApp->thread()) ++offMain;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++ran;
                });
        });
    // The GUI thread is blocked here and turns no loop, so posting must not wait for it. All 800
    // items are posted before the loop starts.
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(runUntil([&] { return ran.load() == 4 * perThread; }));
    EXPECT_EQ(offMain.load(), 0);
    // Order is checked within each thread only; how the four streams interleave is left open.
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(QtDriverTest, ATimerFiresNoEarlierThanItsDelayAndAnIdleLoopNeverWakes) {
    QtMainExecutorDriver driver(*_executor);
    // Taken before the timer is set, so the measured time includes the setting up and cannot come
    // out shorter than the timer's own wait.
    const auto posted = _executor->clock()->now();
    // Empty until the timer fires, which tells "not yet" apart from a measured time of zero.
    std::optional<platform::Nanoseconds> firedAfter;
    const auto timer = _executor->postAfter(50ms, [&] { firedAfter = _executor->clock()->now() - posted; });
    ASSERT_TRUE(runUntil([&] { return firedAfter.has_value(); }));
    EXPECT_GE(*firedAfter, 50ms);

    // Nothing posted, no timer: the loop turns for 200 ms and pumps nothing.
    const std::size_t before = driver.pumpCount();
    QEventLoop idle;
    QTimer::singleShot(200ms, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(driver.pumpCount(), before);
}

TEST_F(QtDriverTest, APumpNeverRunsInsideAnotherAndTheLoopsHandlerComesBack) {
    int handed = 0;
    // Installed before the driver, so that the driver has a handler to replace and later to put
    // back.
    _executor->setWakeHandler([&] { ++handed; });
    {
        // The driver lives only in this block; its destruction is what has to bring the counting
        // handler back.
        QtMainExecutorDriver driver(*_executor);
        std::vector<int> order;
        // The outer item records 1, posts the item for 3, turns the loop and then records 2. A
        // pump nested in processEvents would give 1, 3, 2 instead.
        _executor->post([&] {
            order.push_back(1);
            _executor->post([&] { order.push_back(3); });
            // Work that turns the loop again (a toolkit call might) must not
            // run the item posted above inside this one.
            QCoreApplication::processEvents();
            order.push_back(2);
        });
        ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    }
    // A fresh baseline, since calls to the handler before or during the driver's life are not what
    // is checked.
    const int before = handed;
    _executor->post([] {});
    EXPECT_EQ(handed, before + 1) << "the handler the driver replaced is back";
}

// Posted notifications wait here until a test calls main().pump(), so the state between a publish
// and its delivery can be examined.
class ObservationTest : public UiTest {};

TEST_F(ObservationTest, AKnobHearsAWriteFromAnotherThreadOnlyWhenTheMainThreadPumps) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.5);
    ParameterKnob knob("Level", node, {0, 1});
    show(knob, knob.sizeHint());
    const QRect face = knob.faceRect();
    const QPoint centre = face.center();
    // Where the pointer stands: straight up at 0.5, to the lower right at 1.0.
    const QRect up(centre.x() - 3, face.top() + 3, 7, 14);
    // Starts 6 px right of and below the centre, as y grows downwards, so that an upright pointer
    // leaves no accent pixels in it.
    const QRect lowerRight(centre.x() + 6, centre.y() + 6, 12, 12);
    const auto pointer = hueOf(KitColors::accent());
    const QImage before = grab(knob, "before");
    EXPECT_GT(countPixels(before, up, pointer), 10);
    // Each area is checked both before and after the write, which shows that the pointer moved and
    // not just that a second mark appeared.
    EXPECT_EQ(countPixels(before, lowerRight, pointer), 0);

    // Joining first means the write is over when the next line looks, so an unchanged knob is down
    // to the delivery still waiting and not to a race.
    std::thread([&] { node->update(1.0); }).join();
    EXPECT_EQ(knob.shownValue(), 0.5) << "nothing reaches the knob off the main thread";
    main().pump();
    EXPECT_EQ(knob.shownValue(), 1.0);
    const QImage after = grab(knob, "after");
    EXPECT_EQ(countPixels(after, up, pointer), 0);
    EXPECT_GT(countPixels(after, lowerRight, pointer), 10);
}

TEST_F(ObservationTest, ANotificationPostedForAWidgetThatIsGoneIsDropped) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.5);
    auto knob = std::make_unique<ParameterKnob>("Level", node, ParameterRange{0, 1});
    // Written while the knob lives, so a notification is already queued when the knob goes on the
    // next line. The pump then meets an item whose target no longer exists.
    std::thread([&] { node->update(0.75); }).join();
    knob.reset();
    EXPECT_NO_FATAL_FAILURE(main().pump());  // under the sanitizers: no use after free

    // The same for a model that tells its subscribers on the publishing thread.
    platform::Observable<int> tree;
    struct Watcher {
        ViewSubscriptions subscriptions;
        std::vector<int> heard;
        // Atomic because a callback on the wrong thread would write it from there.
        std::atomic<bool> offMain{false};
    };
    auto watcher = std::make_unique<Watcher>();
    // The callback holds a plain pointer to the watcher. That works because the subscriptions
    // belong to the same watcher, so the callback ends with the object it points to.
    watcher->subscriptions.observeOnPublishingThread(tree, [w = watcher.get()](const int& value) {
        if (!platform::isMainThread()) w->offMain = true;
        w->heard.push_back(value);
    });
    std::thread([&] { tree.notify(1); }).join();
    // The read needs no lock: the publishing thread has been joined, and the callback waits for
    // the pump.
    EXPECT_TRUE(watcher->heard.empty());
    main().pump();
    EXPECT_EQ(watcher->heard, std::vector<int>{1});
    EXPECT_FALSE(watcher->offMain.load());
    // The second value is queued and its watcher destroyed before the pump, the same order as with
    // the knob above.
    std::thread([&] { tree.notify(2); }).join();
    watcher.reset();
    EXPECT_NO_FATAL_FAILURE(main().pump());
    // The watcher's end removed the subscription from the observable too, and did not merely
    // silence it.
    EXPECT_EQ(tree.subscriberCount(), 0u);
}

TEST_F(ObservationTest, ClearingEndsSubscriptionsAndDropsWhatWasAlreadyPosted) {
    platform::Observable<int> source;
    ViewSubscriptions subscriptions;
    std::vector<int> heard;
    subscriptions.observeOnPublishingThread(source, [&](const int& v) { heard.push_back(v); });
    std::thread([&] { source.notify(7); }).join();
    // The item for 7 is already in the executor's queue, so clearing has to make it do nothing
    // when the pump reaches it, besides ending later notifications.
    subscriptions.clear();
    main().pump();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(subscriptions.empty());
}

class PollerTest : public UiTest {};

TEST_F(PollerTest, ReadsAtOnceThenEveryPeriodUntilStopped) {
    int reads = 0;
    Poller poller;
    // The first read happens inside start itself: the count is 1 before the clock has moved.
    poller.start(100ms, [&] { ++reads; });
    EXPECT_EQ(reads, 1);
    main().advance(99ms);
    EXPECT_EQ(reads, 1);
    // Completes the 100 ms, so the second read falls exactly on the period.
    main().advance(1ms);
    EXPECT_EQ(reads, 2);
    // Restart takes no arguments: it goes on with the period and the callback given to start.
    poller.restart();
    EXPECT_EQ(reads, 3) << "a restart reads at once";
    poller.stop();
    main().advance(1s);
    EXPECT_EQ(reads, 3);
    // Restart acts only on a running poller. After stop it neither reads nor starts the period
    // again.
    poller.restart();
    EXPECT_EQ(reads, 3) << "a stopped poller stays stopped";
    {
        Poller brief;
        // The one read made by start takes the count to 4. The second that follows would hold a
        // hundred more periods if the poller outlived its block.
        brief.start(10ms, [&] { ++reads; });
    }
    main().advance(1s);
    EXPECT_EQ(reads, 4) << "a poller that goes stops";
}

class HouseStyleTest : public UiTest {};

TEST_F(HouseStyleTest, FusionDarkPaletteAndTheHouseFonts) {
    QApplication& application = uiApplication();
    // Lowered first, so the check does not hang on how Qt capitalises the style's name.
    EXPECT_EQ(application.style()->name().toLower(), "fusion");
    EXPECT_EQ(application.palette().color(QPalette::Window), KitColors::window());
    // Lightness runs from 0 to 255. Equality with the kit colour would also hold for a light one,
    // so darkness is checked by itself.
    EXPECT_LT(application.palette().color(QPalette::Window).lightness(), 60);
    // QFontInfo names the font Qt really found, while QFont would repeat the family asked for. The
    // check therefore fails where the DejaVu fonts cannot be loaded.
    EXPECT_EQ(QFontInfo(houseFont(TextStyle::body)).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(houseFont(TextStyle::caption, true)).family(), "DejaVu Sans Mono");
    EXPECT_EQ(houseFont(TextStyle::caption).pixelSize(), 11);
    EXPECT_TRUE(houseFont(TextStyle::headline).bold());
    // Lanes 0 to 3 are compared with themselves; the repeat shows in 4 to 7, for example lane 5
    // against lane 1.
    for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(KitColors::lane(lane), KitColors::lane(lane % 4));
}

TEST_F(HouseStyleTest, TheSymbolsViewsAskForArePaintedAndUnknownOnesAreNull) {
    for (const char* name : {"chevron.down", "chevron.right", "tray", "circle.fill", "checkmark",
                             "exclamationmark.triangle.fill", "music.note", "trash.circle.fill",
                             "line.3.horizontal.decrease.circle", "pianokeys", "pianokeys.inverse",
                             "speaker.slash.fill", "speaker.wave.2.fill", "plus", "clock.arrow.circlepath"}) {
        EXPECT_TRUE(IconRegistry::has(name)) << name;
        // A name can be registered and still paint nothing, so the icon is rendered and its pixels
        // are looked at.
        const QImage picture = IconRegistry::icon(name).pixmap(32, 32).toImage();
        EXPECT_FALSE(isBlank(picture)) << name;
    }
    EXPECT_FALSE(IconRegistry::has("no.such.symbol"));
    EXPECT_TRUE(IconRegistry::icon("no.such.symbol").isNull());
}

TEST_F(HouseStyleTest, ASegmentedControlSelectsOneSegmentAndReportsOnlyTheUsersChoice) {
    SegmentedControl control({"Low", "Mid", "High"});
    std::vector<int> chosen;
    control.onSelectionChanged([&](int index) { chosen.push_back(index); });
    show(control, {240, 28});
    // -1 stands for no selection, the state before anyone chooses.
    EXPECT_EQ(control.selectedIndex(), -1);
    control.setSelectedIndex(1);
    EXPECT_EQ(control.selectedIndex(), 1);
    EXPECT_TRUE(chosen.empty()) << "a selection the model sets is no choice";
    // The index relies on the buttons being created in the order of the labels, which makes 2
    // "High".
    auto* high = control.findChildren<QAbstractButton*>().at(2);
    QTest::mouseClick(high, Qt::LeftButton);
    EXPECT_EQ(control.selectedIndex(), 2);
    EXPECT_EQ(chosen, std::vector<int>{2});
    // The selection stands out in the accent, the others do not.
    const QImage picture = grab(control, "high");
    const auto accentAt = [&](int segment) {
        // Drawing in 4 px leaves the borders out. A button's geometry is in its parent's
        // coordinates, so it fits the picture as long as the control is the direct parent.
        const QRect area = control.findChildren<QAbstractButton*>().at(segment)->geometry().adjusted(4, 4, -4, -4);
        // More than half of the area must be accent, so an accent label or outline alone does not
        // pass for a selection.
        return countPixels(picture, area, hueOf(KitColors::accent(), 0.04)) > area.width() * area.height() / 2;
    };
    EXPECT_TRUE(accentAt(2));
    EXPECT_FALSE(accentAt(1));
    // The valid indices are 0 to 2. A 7 ends with 2 selected and does not clear the selection.
    control.setSelectedIndex(7);
    EXPECT_EQ(control.selectedIndex(), 2);
}

// Needs no fixture: the presenter only stores the requests, and a handler runs when the test
// presses a button or answers a prompt.
TEST(FakePresenterTest, AnswersTheOldestRequestWithTheButtonPressed) {
    FakePresenter presenter;
    std::vector<std::string> pressed;
    presenter.alert({.title = "Delete Rig?",
                     .text = "It cannot be restored.",
                     .buttons = {{"Delete", AlertButton::Role::destructive, [&] { pressed.push_back("Delete"); }},
                                 {"Cancel", AlertButton::Role::reject, [&] { pressed.push_back("Cancel"); }}}});
    std::optional<std::string> named;
    // Asked while the alert is still open. Alerts and prompts are answered separately, so pressing
    // "Delete" leaves this one waiting.
    presenter.promptForName({.title = "Save Rig", .text = "Name:", .done = [&](auto name) { named = name; }});
    ASSERT_EQ(presenter.alerts().size(), 1u);
    presenter.press("Delete");
    // Only the pressed button's handler ran, and the alert left the list with it.
    EXPECT_EQ(pressed, std::vector<std::string>{"Delete"});
    EXPECT_TRUE(presenter.alerts().empty());
    presenter.answerPrompt("Clean");
    EXPECT_EQ(named, "Clean");
}

}  // namespace
}  // namespace fuzzmoor::test
