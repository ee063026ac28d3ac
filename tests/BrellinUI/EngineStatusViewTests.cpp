// The engine status panel on an engine of a stepping driver: the volume as
// shown and sent, typed and slid, the tiles, the start and its failure, the
// configuration while stopped and running and a refused change, the two
// sections and their windows, all polled on the manual clock.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/BrellinEngineStatusView.h"
#include "BrellinUI/BrellinMessageBanner.h"
#include "BrellinUI/BrellinMessageView.h"
#include "BrellinUI/BrellinNodeTreeView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/CPURow.h"
#include "BrellinUI/Foundation/Stepper.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QTest>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace brellin::ui;

// The panel is driven as a user would, by keys, clicks and slider moves, and each step is checked
// on both sides: what the view shows and what the engine holds. What the user does in the panel
// reaches the engine at once, while a change made on the engine directly is picked up by a poll,
// so those tests advance the rig's clock by 100 ms before they look. Each test makes its own
// EngineRig first and then the view on its engine.
constexpr QSize panelSize{400, 1000};

class EngineStatusViewTest : public UiTest {
protected:
    // The message centre outlives each test. It is emptied before, so that the log test finds
    // exactly one row, and again afterwards, so that nothing is left for the tests that follow.
    EngineStatusViewTest() { brellin::BrellinMessageCenter::shared().clear(); }
    ~EngineStatusViewTest() override { brellin::BrellinMessageCenter::shared().clear(); }

    /// Types `text` into the volume field and presses Return.
    static void typeVolume(BrellinEngineStatusView& view, const QString& text) {
        // Without this the keys would go into the text the view already shows.
        view.volumeField()->clear();
        QTest::keyClicks(view.volumeField(), text);
        QTest::keyClick(view.volumeField(), Qt::Key_Return);
    }
    // Counts visible windows only, since a closed window can stay in Qt's list until its deletion
    // has been processed.
    static int visibleWindowsTitled(const QString& title) {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == title) ++count;
        return count;
    }
};

TEST_F(EngineStatusViewTest, TheVolumeShownForTheEnginesGain) {
    // The slider counts hundredths of a decibel above -90, so 0 dB is (0 + 90) * 100 = 9000. A
    // gain of 10 is +20 dB and is shown as the upper limit, +12, or 10200. Zero and negative gains
    // have no decibel value and are shown as the lower limit.
    const struct {
        double gain;
        const char* text;
        int slider;
    } cases[] = {{1.0, "+0.0", 9000}, {0.0, "-90.0", 0}, {10.0, "+12.0", 10200}, {-1.0, "-90.0", 0}};
    for (const auto& c : cases) {
        EngineRig rig;
        rig.engine->setMasterGain(c.gain);
        BrellinEngineStatusView view(rig.engine);
        show(view, panelSize);
        EXPECT_EQ(view.volumeField()->text(), c.text) << c.gain;
        EXPECT_EQ(view.volumeSlider()->value(), c.slider) << c.gain;
        EXPECT_EQ(rig.engine->masterGain(), c.gain) << "showing the gain sends nothing back";
    }
}

TEST_F(EngineStatusViewTest, TypedAndSlidVolumes) {
    EngineRig rig;
    rig.engine->setMasterGain(0.3);
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    grab(view, "stopped");
    // 0.3 is about -10.46 dB, which one decimal cannot hold. Had the view sent its rounded text
    // back, the gain would now be about 0.2985.
    EXPECT_EQ(rig.engine->masterGain(), 0.3);

    // Spaces around the number are accepted, and the field rewrites the entry in its own form. The
    // slider follows to (3.5 + 90) * 100 = 9350.
    typeVolume(view, " +3.5 ");
    EXPECT_EQ(view.volumeField()->text(), "+3.5");
    EXPECT_DOUBLE_EQ(rig.engine->masterGain(), std::pow(10.0, 3.5 / 20.0));
    EXPECT_EQ(view.volumeSlider()->value(), 9350);
    typeVolume(view, "50");
    EXPECT_EQ(view.volumeField()->text(), "+12.0");
    typeVolume(view, "-120");
    EXPECT_EQ(view.volumeField()->text(), "-90.0");
    // Exactly zero, not the 0.00003 that -90 dB would come to by the formula.
    EXPECT_EQ(rig.engine->masterGain(), 0.0) << "the bottom of the range is silence";
    // "nan" and "inf" are words a number parser may accept, so they are tried beside plain text.
    // An "inf" that was merely limited to the range would show +12.0.
    for (const char* word : {"nan", "inf", "abc"}) {
        typeVolume(view, word);
        EXPECT_EQ(view.volumeField()->text(), "-90.0") << word;
        EXPECT_EQ(rig.engine->masterGain(), 0.0) << word;
    }
    // Moves the slider away from 0 first: QSlider reports no change when it is set to the value it
    // already has, and the next line would then test nothing.
    typeVolume(view, "-6");
    view.volumeSlider()->setValue(0);
    EXPECT_EQ(rig.engine->masterGain(), 0.0);
    EXPECT_EQ(view.volumeField()->text(), "-90.0");
    view.volumeSlider()->setValue(9000);
    EXPECT_EQ(rig.engine->masterGain(), 1.0);
    EXPECT_EQ(view.volumeField()->text(), "+0.0");
}

TEST_F(EngineStatusViewTest, MovingTheSliderWhileTheFieldHasFocusLeavesTheTypedTextAlone) {
    EngineRig rig;
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    // The event is sent by hand, so the test does not depend on the platform giving the window
    // real focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(view.volumeField(), &focusIn);
    // Sets the text without committing it, as if the user were still typing.
    view.volumeField()->setText("-12");
    view.volumeSlider()->setValue(7000);
    // 7000 / 100 - 90 = -20 dB, a gain of 0.1.
    EXPECT_DOUBLE_EQ(rig.engine->masterGain(), 0.1) << "the slider still sets the volume: -20 dB";
    EXPECT_EQ(view.volumeField()->text(), "-12");
    // Leaving the field commits it.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(view.volumeField(), &focusOut);
    EXPECT_EQ(view.volumeField()->text(), "-12.0");
    // The typed -12 dB wins over the slider's earlier -20 dB: (-12 + 90) * 100 = 7800.
    EXPECT_EQ(view.volumeSlider()->value(), 7800);
    EXPECT_DOUBLE_EQ(rig.engine->masterGain(), std::pow(10.0, -12.0 / 20.0));
}

TEST_F(EngineStatusViewTest, StartStopTilesAndAFailedStart) {
    EngineRig rig;
    int started = 0;
    BrellinEngineStatusView view(rig.engine, [&] { ++started; });
    show(view, panelSize);
    EXPECT_EQ(view.stateText(), "Stopped");
    EXPECT_EQ(view.startStopButton()->text(), "Start");
    // An engine with nothing added already has these two groups, so the tile starts at 2 and not
    // at 0.
    EXPECT_EQ(view.groupsShown(), 2) << "rootGroup and mainGroup";
    EXPECT_EQ(view.groupsSubtitle(), "incl. rootGroup, mainGroup");
    EXPECT_EQ(view.synthsShown(), 0);
    EXPECT_EQ(view.averageRow()->text(), "0.0%");

    // Only one start fails. The second click goes through on the same driver and must also clear
    // the error text.
    rig.driver->failNextStart(std::make_exception_ptr(std::runtime_error("no device")));
    QTest::mouseClick(view.startStopButton(), Qt::LeftButton);
    EXPECT_EQ(view.startErrorText(), "Start failed: no device");
    EXPECT_EQ(started, 0);
    EXPECT_EQ(view.stateText(), "Stopped");
    grab(view, "start-failed");

    QTest::mouseClick(view.startStopButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.engine->isRunning());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(view.startErrorText().isEmpty());
    EXPECT_EQ(view.stateText(), "Running");
    EXPECT_EQ(view.startStopButton()->text(), "Stop");
    grab(view, "running");

    // A stop by someone else shows within one poll.
    rig.engine->stop();
    main().advance(100ms);
    rig.main.advance(100ms);
    EXPECT_EQ(view.stateText(), "Stopped");
}

TEST_F(EngineStatusViewTest, ARateOutsideTheListJoinsItInItsPlace) {
    EngineRig rig([](brellin::SynthesisEngineConfig& config) { config.sampleRate = 22050; });
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    QComboBox* menu = view.sampleRateMenu();
    // The engine's own rate is added to the usual six and sorted in, here at the top, which moves
    // 48000 Hz to index 2.
    ASSERT_EQ(menu->count(), 7);
    EXPECT_EQ(menu->itemText(0), "22050 Hz");
    EXPECT_EQ(menu->currentIndex(), 0);
    EXPECT_EQ(menu->itemText(2), "48000 Hz");

    // Chosen by hand: the engine takes it, and the extra rate leaves the list.
    menu->activated(2);
    EXPECT_EQ(rig.engine->sampleRate(), 48000);
    EXPECT_EQ(menu->count(), 6);
    EXPECT_EQ(menu->currentText(), "48000 Hz");

    // Changed outside the panel: mirrored within one poll, nothing sent back.
    rig.engine->setSampleRate(96000);
    rig.main.advance(100ms);
    EXPECT_EQ(menu->currentText(), "96000 Hz");
    EXPECT_TRUE(view.configErrorText().isEmpty());
}

TEST_F(EngineStatusViewTest, WhileRunningTheConfigurationIsDisabledAndNeverCallsTheEngine) {
    EngineRig rig;
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    EXPECT_TRUE(view.configurationSection()->isEnabled());
    EXPECT_DOUBLE_EQ(view.configurationOpacity(), 1.0);
    rig.engine->start();
    rig.main.advance(100ms);
    EXPECT_FALSE(view.configurationSection()->isEnabled());
    EXPECT_DOUBLE_EQ(view.configurationOpacity(), 0.5);
    QTest::mouseClick(view.outputStepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(rig.engine->numOutputChannels(), 2);

    // Even a control that could be reached would not reach the engine.
    view.configurationSection()->setEnabled(true);
    view.outputStepper()->upButton()->click();
    EXPECT_EQ(view.outputStepper()->value(), 3);
    EXPECT_EQ(rig.engine->numOutputChannels(), 2);
    EXPECT_TRUE(view.configErrorText().isEmpty()) << "the engine was not asked, so it refused nothing";
    rig.engine->stop();
}

TEST_F(EngineStatusViewTest, ARefusedOutputCountShowsTheEnginesErrorUntilTheNextPoll) {
    // Four buses: two outputs and one input leave room for one more channel.
    EngineRig rig([](brellin::SynthesisEngineConfig& config) { config.numAudioBuses = 4; });
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    Stepper* outputs = view.outputStepper();
    outputs->upButton()->click();
    EXPECT_EQ(rig.engine->numOutputChannels(), 3);
    EXPECT_TRUE(view.configErrorText().isEmpty());
    // Four outputs and one input would need five buses, one more than there are.
    outputs->upButton()->click();
    EXPECT_EQ(rig.engine->numOutputChannels(), 3);
    EXPECT_EQ(outputs->value(), 4) << "the refused value until the next poll";
    const QString error = view.configErrorText();
    // Only the frame of the message is checked; the words between the quotes are left to the
    // engine.
    EXPECT_TRUE(error.startsWith("Config: invalidValue(\"")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("\")")) << error.toStdString();
    grab(view, "refused");
    rig.main.advance(100ms);
    EXPECT_EQ(outputs->value(), 3);
    EXPECT_EQ(outputs->caption(), "Output Channels: 3");
    EXPECT_TRUE(view.configErrorText().isEmpty());
}

TEST_F(EngineStatusViewTest, MuteAndTheSectionsWithTheirWindows) {
    EngineRig rig;
    // Set before the view exists, so the toggle has to take its state from the engine, and must
    // not send it back while doing so.
    rig.engine->setMuted(true);
    BrellinEngineStatusView view(rig.engine);
    show(view, panelSize);
    EXPECT_TRUE(view.muteToggle()->isChecked());
    EXPECT_TRUE(rig.engine->isMuted());
    // Clicks near the left edge, on the box itself. A QCheckBox reacts only over its box and
    // label, and the middle of a wide one can miss both.
    QTest::mouseClick(view.muteToggle(), Qt::LeftButton, {}, QPoint(8, view.muteToggle()->height() / 2));
    EXPECT_FALSE(rig.engine->isMuted());

    // The numbers in brackets are direct children: rootGroup holds mainGroup, and mainGroup is
    // still empty.
    EXPECT_EQ(view.nodeTreeSummary(), "rootGroup (1) \u25B8 mainGroup (0)");
    rig.engine->add(std::make_shared<brellin::Group>("pad"));
    // Delivers the tree change as a task; the clock does not have to move for it.
    rig.main.pump();
    EXPECT_EQ(view.nodeTreeSummary(), "rootGroup (1) \u25B8 mainGroup (1)");
    // The tree view does not exist until its section is opened.
    EXPECT_EQ(view.nodeTreeView(), nullptr);
    QTest::mouseClick(view.nodeTreeDisclosure(), Qt::LeftButton);
    processEvents();
    ASSERT_NE(view.nodeTreeView(), nullptr);
    // One row each for rootGroup, mainGroup and the added group.
    EXPECT_EQ(view.nodeTreeView()->rowCount(), 3);

    // Clicking the collapsed banner opens the full log in its place.
    brellin::BrellinMessageCenter::shared().warning("check the cable", "Engine");
    ASSERT_NE(view.messageBanner(), nullptr);
    EXPECT_EQ(view.messageBanner()->lineTexts(), QStringList{"check the cable"});
    processEvents();
    grab(view, "sections");
    QTest::mouseClick(view.messageBanner(), Qt::LeftButton, {}, QPoint(30, 8));
    processEvents();
    EXPECT_EQ(view.messageBanner(), nullptr);
    ASSERT_NE(view.messageView(), nullptr);
    EXPECT_TRUE(view.messagesDisclosure()->isChecked());
    EXPECT_EQ(view.messageView()->rowCount(), 1);
    grab(view, "expanded");

    // "Open Window" twice: one window, the second.
    QTest::mouseClick(view.nodeTreeWindowButton(), Qt::LeftButton);
    // Kept only to compare addresses. The second click replaces this window, so the pointer must
    // not be followed after that.
    QWidget* first = view.nodeTreeWindow()->window();
    QTest::mouseClick(view.nodeTreeWindowButton(), Qt::LeftButton);
    processEvents();
    ASSERT_NE(view.nodeTreeWindow()->window(), nullptr);
    EXPECT_NE(view.nodeTreeWindow()->window(), first);
    EXPECT_EQ(visibleWindowsTitled("Node Tree"), 1);
    EXPECT_EQ(view.nodeTreeWindow()->window()->size(), QSize(420, 420));
    QTest::mouseClick(view.messagesWindowButton(), Qt::LeftButton);
    EXPECT_EQ(view.messageWindow()->window()->size(), QSize(460, 360));
    EXPECT_EQ(view.messageWindow()->window()->windowTitle(), "Messages");
    // A BrellinWindow that goes while open leaves its window on the screen, so both are closed
    // here, before the view is destroyed, and cannot turn up in a later count.
    view.nodeTreeWindow()->close();
    view.messageWindow()->close();
}

}  // namespace
}  // namespace fuzzmoor::test
