// The header strip at the top of the main window's content column, on the
// delegate's rig over the stepping device: its rules in tables, its layout at
// the window's size and at its narrowest, the status line following the
// current rig and the library, the switches following the coordinator from
// anywhere, the input pickers with the microphone's answers in any order, the
// engine settings' callback, the input mute's glow by its animation's values,
// "Mute while tuning" heard, and the settings sheet.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/MicrophonePermission.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/MainWindow/InputMuteButton.h"
#include "BrellinFuzzmoorUI/MainWindow/InputPicker.h"
#include "BrellinFuzzmoorUI/MainWindow/SettingsSheet.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QtTest/QTest>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using ui::FuzzmoorBuilderView;
using ui::HeaderStrip;
using ui::InputChoice;
using ui::InputPickerItem;
using ui::RigStatusLine;

// The rule is a pure function of three values: the current rig's id, the library's entries and
// whether the library has loaded. No window is needed, so the table calls it directly.
TEST(HeaderRulesTest, TheStatusLineNamesTheCurrentRigOrSaysWhyItCannot) {
    const RigEntry anthem = sampleEntry("My Anthem", 1);
    const RigEntry other = sampleEntry("Other", 2);
    // The wanted rig stands second, so a lookup that took the first entry instead of matching by
    // id would fail.
    const std::vector<RigEntry> entries{other, anthem};
    const platform::Uuid missing = sampleEntry("Gone", 3).id();
    struct Case {
        std::optional<platform::Uuid> id;
        bool isLoaded;
        RigStatusLine expected;
    };
    // Without an id the loaded flag makes no difference, as the first two rows show. With an id
    // the entries don't hold, the flag decides: "Unknown rig" once loaded, "Loading…" before that.
    // Opacity is 0.5 for an unsaved rig and 0.8 for the rest.
    const Case cases[] = {
        {std::nullopt, true, {"Unsaved rig", "guitars", 0.5, "This rig has not been saved to the library yet"}},
        {std::nullopt, false, {"Unsaved rig", "guitars", 0.5, "This rig has not been saved to the library yet"}},
        {anthem.id(), true, {"My Anthem", "guitars.fill", 0.8, "Loaded rig: My Anthem"}},
        {missing, true, {"Unknown rig", "guitars.fill", 0.8, "Loaded rig: Unknown rig"}},
        {missing, false, {"Loading…", "guitars.fill", 0.8, "Loaded rig: Loading…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.label);
        EXPECT_EQ(ui::rigStatusLine(c.id, entries, c.isLoaded), c.expected);
    }
}

// Beside its title, a picker item carries a number that says what it selects: -1 for the test
// loop, 0 and up for a live channel. The same numbers come back from inputSelection and go into
// inputChoice.
TEST(HeaderRulesTest, PickerItemsSelectionsAndWhatAChoiceAsksFor) {
    EXPECT_EQ(ui::inputPickerItems(0, false), (std::vector<InputPickerItem>{{"Test Loop", -1}}));
    // With no inputs, a true second argument adds one "Live Input" item on channel 0. With two
    // inputs the channels are listed by name and that extra item is absent.
    EXPECT_EQ(ui::inputPickerItems(0, true), (std::vector<InputPickerItem>{{"Test Loop", -1}, {"Live Input", 0}}));
    EXPECT_EQ(ui::inputPickerItems(2, true),
              (std::vector<InputPickerItem>{{"Test Loop", -1}, {"In 0", 0}, {"In 1", 1}}));
    EXPECT_EQ(ui::inputSelection(InputSource::testLoop()), -1);
    EXPECT_EQ(ui::inputSelection(InputSource::liveInput(3)), 3);
    struct Case {
        int selection;
        int inputs;
        InputChoice expected;
    };
    // A selection counts as live when it lies from 0 to inputs - 1. With two inputs 0 and 1 pass,
    // while 2 is one too far and asks to enable live input; so does 0 when there are no inputs,
    // and -2, since just -1 means the test loop.
    const Case cases[] = {
        {-1, 2, InputChoice::testLoop},        {0, 2, InputChoice::liveInput},
        {1, 2, InputChoice::liveInput},        {2, 2, InputChoice::enableLiveInput},
        {0, 0, InputChoice::enableLiveInput},  {-2, 2, InputChoice::enableLiveInput},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::inputChoice(c.selection, c.inputs), c.expected) << c.selection << " of " << c.inputs;
}

TEST(HeaderRulesTest, EachSwitchHasItsTitleSymbolAndTintByState) {
    using ui::HeaderSwitch;
    using ui::SwitchTint;
    struct Case {
        HeaderSwitch which;
        bool on;
        std::string title;
        std::string icon;
        SwitchTint tint;
    };
    const Case cases[] = {
        {HeaderSwitch::rigBypass, false, "Bypass Rig", "power", SwitchTint::gray},
        {HeaderSwitch::rigBypass, true, "Rig Bypassed", "power", SwitchTint::orange},
        {HeaderSwitch::rigMute, false, "Mute Rig", "speaker.wave.2.fill", SwitchTint::gray},
        {HeaderSwitch::rigMute, true, "Rig Muted", "speaker.slash.fill", SwitchTint::red},
        {HeaderSwitch::inputMute, false, "Mute Input", "mic.fill", SwitchTint::gray},
        {HeaderSwitch::inputMute, true, "Input Muted", "mic.slash.fill", SwitchTint::red},
    };
    for (const Case& c : cases) {
        const ui::HeaderSwitchLook look = ui::headerSwitchLook(c.which, c.on);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.icon, c.icon);
        EXPECT_EQ(look.tint, c.tint) << c.title;
        // The look is asked for again with the state flipped. The help describes what the switch
        // does, so it must stay the same while title and tint change.
        EXPECT_EQ(look.help, ui::headerSwitchLook(c.which, !c.on).help) << "one help text either way";
    }
    // The loop compares help texts with each other and would pass if they were all empty, so one
    // is checked by its words.
    EXPECT_EQ(ui::headerSwitchLook(HeaderSwitch::rigMute, true).help, "Mute the entire rig output — silences all sound");
}

/// A live choice's answers held back until the test gives them.
struct LateMicrophone {
    // Kept in the order the requests were made, so an index here names a request. Answering one
    // does not remove it; a test clears the list between cases.
    std::vector<std::function<void(bool)>> pending;
    // The returned function holds a pointer to this object, which must therefore outlive any
    // request made through it. Storing the answer instead of calling it leaves the choice
    // undecided until the test decides.
    FuzzmoorBuilderView::MicrophoneRequest request() {
        return [this](std::function<void(bool)> answer) { pending.push_back(std::move(answer)); };
    }
};

// SetUp builds the delegate and makeView the window over it, separately, so a test can pick the
// window's size. Changes made to the rig reach the strip after rig.main.drain(), which is why the
// tests drain between an action and a look at the controls.
class HeaderStripTest : public UiTest {
protected:
    void SetUp() override { rig.makeDelegate({.folders = foldersUnder(folders.path())}); }

    // Needs the delegate from SetUp and must run before header() or placed(), which use the view
    // without a check. The default width is enough for the strip to stand on one line with its
    // title beside the tempo.
    FuzzmoorBuilderView& makeView(QSize size = {1400, 860}) {
        AppDelegate& delegate = *rig.delegate;
        view = std::make_unique<FuzzmoorBuilderView>(
            delegate.fuzzmoor(), delegate.library(), [] { return std::optional<double>(); }, nullptr,
            delegate.midiController(), delegate.undoCoordinator(), presenter);
        show(*view, size);
        return *view;
    }
    // Looked up anew at each call because an applied input count replaces the whole column. A
    // reference kept across applyInputs would point at a deleted strip.
    HeaderStrip& header() const { return *view->contentColumn()->headerStrip(); }
    std::shared_ptr<Fuzzmoor> fuzzmoor() const { return rig.delegate->fuzzmoor(); }
    // In the window's coordinates, so that widgets with different parents can be compared.
    QRect placed(const QWidget* widget) const { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); }
    /// Applies an input count in the header's engine settings, as a player does, and lets the column rebuild.
    void applyInputs(int inputs) {
        header().engineConfigView()->chooseInputs(inputs);
        rig.main.drain();
        processEvents();
    }
    // Gives the row in the list, not the channel: with two inputs "In 1" is row 2 and selects
    // channel 1. A title that isn't there gives -1, which here means no row and not the test loop.
    int pickerIndex(const std::string& title) const { return header().inputPicker()->findText(QString::fromStdString(title)); }

    TempFolder folders;
    AppRig rig;
    FakePresenter presenter;
    // Declared last, so it is destroyed first, while the presenter and the rig's delegate it was
    // built on still exist.
    std::unique_ptr<FuzzmoorBuilderView> view;
};

/// Every control of the strip shows whole, inside the strip, none over another.
void expectWhole(const HeaderStrip& strip) {
    // The recording indicator is left out because it is hidden unless the rig records; the
    // recording test checks its place itself.
    std::vector<QWidget*> controls{strip.titleLabel(), strip.statusLineView(), strip.tempoView(), strip.tunerView(),
                                   strip.midiIndicator(), strip.helpButton(), strip.bypassButton(), strip.muteButton(),
                                   strip.inputMuteButton(), strip.engineConfigView(), strip.tunerMutesRigToggle(),
                                   strip.inputPicker()};
    std::vector<QRect> rects;
    for (QWidget* control : controls) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(control, nullptr);
        const QRect rect(control->mapTo(&strip, QPoint(0, 0)), control->size());
        EXPECT_TRUE(strip.rect().contains(rect)) << control->metaObject()->className();
        // A control squeezed below its minimum hint would be cut short and still lie inside the
        // strip, so the bounds check alone would miss it.
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->metaObject()->className();
        // Compared with the controls already placed, so each pair is tested once: 66 pairs for the
        // 12 controls.
        for (const QRect& other : rects) EXPECT_FALSE(rect.intersects(other)) << control->metaObject()->className();
        rects.push_back(rect);
    }
}

// Walks one strip through its three arrangements and back: one line at 1400, title over tempo at
// 1300, controls on their own line at the minimum width. The flags isWrapped and isTitleOverTempo
// are both false in the first, and one of them is true in each of the others.
TEST_F(HeaderStripTest, TitleTempoAndTwoRowsOfControlsFromLeftToRightAndWrappedWhenNarrow) {
    FuzzmoorBuilderView& window = makeView();
    HeaderStrip& strip = header();
    EXPECT_EQ(placed(&strip).topLeft(), placed(window.contentColumn()).topLeft()) << "the column's top row";
    EXPECT_FALSE(strip.isWrapped());
    EXPECT_LT(placed(strip.titleLabel()).right(), placed(strip.tempoView()).left());
    EXPECT_EQ(placed(strip.tempoView()).left(), placed(strip.tunerView()).left());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A tempo view at top
    // 0 and 30 high has its bottom at 29; with a spacing of 8 the tuner starts at 38, and 38 - 29
    // - 1 gives 8.
    EXPECT_EQ(placed(strip.tunerView()).top() - placed(strip.tempoView()).bottom() - 1, HeaderStrip::spacing);
    EXPECT_FALSE(strip.recordingIndicator()->isVisible());
    for (const int row : {0, 1}) {
        EXPECT_EQ(strip.controlRow(row)->height(), HeaderStrip::rowHeight);
        EXPECT_EQ(placed(strip.controlRow(row)).right(), placed(&strip).right()) << "at the right edge";
    }
    EXPECT_EQ(placed(strip.controlRow(1)).top() - placed(strip.controlRow(0)).bottom() - 1, HeaderStrip::spacing);
    // Row 1 in its order.
    const std::vector<QWidget*> first{strip.midiIndicator(), strip.helpButton(), strip.bypassButton(),
                                      strip.muteButton(), strip.inputMuteButton(), strip.engineConfigView()};
    // Strictly less, since right() is the last column inside: two neighbours sharing even one
    // column would fail.
    for (size_t i = 1; i < first.size(); ++i) EXPECT_LT(placed(first[i - 1]).right(), placed(first[i]).left()) << i;
    EXPECT_LT(placed(strip.tunerMutesRigToggle()).right(), placed(strip.inputPicker()).left());
    expectWhole(strip);
    EXPECT_TRUE(strip.bypassButton()->text().isEmpty()) << "icon only";
    // With no text on the button, the accessible name is where its title can be read, so the tests
    // use it to tell the switch's state.
    EXPECT_EQ(strip.bypassButton()->accessibleName(), "Bypass Rig");
    EXPECT_EQ(strip.helpButton()->toolTip(), "Open Fuzzmoor Help");
    EXPECT_EQ(strip.inputMuteButton()->toolTip(),
              "Mute the input feeding the pedals — silences the incoming guitar / mic signal");

    const QImage picture = grab(strip, "one-line");
    // The picture starts at the strip's own corner while placed() counts from the window's, so the
    // strip's offset is taken off.
    const QRect title = placed(strip.titleLabel()).translated(-placed(&strip).topLeft());
    EXPECT_GT(countPixels(picture, title, near(Qt::white, 60)), 40) << "the title in white";
    const QRect status = QRect(strip.statusLabel()->mapTo(&strip, QPoint(0, 0)), strip.statusLabel()->size());
    // White at 0.5 over the dark ground: no text pixel brighter than half.
    EXPECT_EQ(countPixels(picture, status, [](const QColor& c) { return c.lightness() > 150; }), 0);
    // The count above would also be zero if nothing were drawn. This one proves that the text is
    // there, dimmed: white at half strength over a ground of lightness 30 comes to about 142,
    // between the two limits.
    EXPECT_GT(countPixels(picture, status, [](const QColor& c) { return c.lightness() > 90; }), 5);

    // Somewhat narrower: the title over the tempo strip, the controls beside them.
    window.resize(1300, 860);
    // The new layout is read after the events have run, here and after the later resizes.
    processEvents();
    EXPECT_TRUE(strip.isTitleOverTempo());
    EXPECT_FALSE(strip.isWrapped());
    EXPECT_LT(placed(strip.statusLineView()).bottom(), placed(strip.tempoView()).top());
    EXPECT_EQ(placed(strip.titleLabel()).left(), placed(strip.tempoView()).left());
    // Stacking the title makes room at the side, so the controls keep the top line instead of
    // moving below.
    EXPECT_EQ(placed(strip.controlRow(0)).top(), placed(&strip).top());
    expectWhole(strip);
    grab(strip, "title-over-tempo");

    // The window at its narrowest width: the controls on a line of their own, all still whole.
    window.resize(FuzzmoorBuilderView::minimumWidth, 860);
    processEvents();
    EXPECT_TRUE(strip.isWrapped());
    EXPECT_FALSE(strip.isTitleOverTempo());
    // The controls now start below the tuner, the lowest part of the left side, and with that line
    // to themselves the title no longer has to stand over the tempo.
    EXPECT_GT(placed(strip.controlRow(0)).top(), placed(strip.tunerView()).bottom());
    EXPECT_EQ(placed(strip.controlRow(0)).right(), placed(&strip).right());
    expectWhole(strip);
    grab(strip, "narrow");
    // Widening again must clear both flags: the arrangement follows from the present width and not
    // from the one before.
    window.resize(1400, 860);
    processEvents();
    EXPECT_FALSE(strip.isWrapped());
    EXPECT_FALSE(strip.isTitleOverTempo());
    expectWhole(strip);
}

TEST_F(HeaderStripTest, TheStatusLineFollowsTheCurrentRigAndTheLibrary) {
    makeView();
    RigLibraryStore& library = rig.delegate->library();
    const auto line = [&] { return header().statusLine(); };
    EXPECT_EQ(line().label, "Unsaved rig");
    EXPECT_EQ(header().statusLabel()->text(), "Unsaved rig");
    EXPECT_EQ(header().statusLineView()->toolTip(), "This rig has not been saved to the library yet");

    const RigEntry anthem = sampleEntry("My Anthem", 7);
    // Assigned before the library has started, so the id can't be looked up yet and the line must
    // say so without calling the rig unknown.
    fuzzmoor()->assignCurrentRigID(anthem.id());
    rig.main.drain();
    EXPECT_EQ(line().label, "Loading…") << "before the library's first load";
    library.start();
    settle(library, rig.main);
    // The library has now loaded and holds no such entry, so the same id moves from "Loading…" to
    // "Unknown rig".
    EXPECT_EQ(line().label, "Unknown rig");
    // Saving the entry is enough to name the line; the rig's id isn't assigned again.
    library.save(anthem);
    rig.main.drain();
    EXPECT_EQ(line(), (RigStatusLine{"My Anthem", "guitars.fill", 0.8, "Loaded rig: My Anthem"}));
    EXPECT_EQ(header().statusLabel()->text(), "My Anthem");
    // Compared as a float, because 0.8f and the double 0.8 are not equal. QColor keeps alpha in 16
    // bits, and 0.8 of 65535 is exactly 52428, so nothing is lost to rounding.
    EXPECT_EQ(header().statusLabel()->palette().color(QPalette::WindowText).alphaF(), 0.8f);
    grab(header(), "named");

    // A name too long for the line gives way, whole in the help text.
    const std::string longName(120, 'x');
    // A renamed copy of the same entry still matches the rig's current id, so the line has to
    // follow the new name.
    library.save(anthem.renamed(longName, dateAt(1700000100.0)));
    rig.main.drain();
    EXPECT_TRUE(header().statusLabel()->text().endsWith(QString::fromUtf8("…")));
    EXPECT_EQ(header().statusLineView()->toolTip().toStdString(), "Loaded rig: " + longName);
    // The long name must be shortened in its own place and not push the other controls out or over
    // one another.
    expectWhole(header());

    fuzzmoor()->assignCurrentRigID(std::nullopt);
    rig.main.drain();
    EXPECT_EQ(line().label, "Unsaved rig");
    EXPECT_EQ(line().opacity, 0.5);
}

TEST_F(HeaderStripTest, TheSwitchesActOnTheRigAndFollowItFromAnywhere) {
    makeView();
    HeaderStrip& strip = header();
    QTest::mouseClick(strip.bypassButton(), Qt::LeftButton);
    // Read before the drain: the click changes the rig at once, and the button's own look follows
    // with the drain.
    EXPECT_TRUE(fuzzmoor()->rigBypassed.get());
    rig.main.drain();
    EXPECT_EQ(strip.bypassButton()->accessibleName(), "Rig Bypassed");
    // Counts the pixels of a button's picture whose hue is close to the color, so shades of it
    // count too. The limits below grow with the button: more than four times its width, so over
    // 120 pixels at a width of 30.
    const auto count = [&](QWidget* button, const QColor& color) {
        const QImage picture = grab(*button, button->accessibleName().toStdString());
        return countPixels(picture, picture.rect(), hueOf(color, 0.04));
    };
    EXPECT_GT(count(strip.bypassButton(), brellin::ui::KitColors::orange()), strip.bypassButton()->width() * 4)
        << "orange";
    EXPECT_EQ(count(strip.muteButton(), brellin::ui::KitColors::red()), 0) << "gray while off";

    // A key bound to the rig mute, as a binding plays it.
    MIDIMap map;
    map.keys.push_back({"m", {}, MIDIMap::RigMute{}, std::nullopt});
    fuzzmoor()->assignMidiMap(map);
    // This route goes through the MIDI controller and doesn't touch the button, so the red that
    // follows can come just from the rig's state.
    ASSERT_TRUE(rig.delegate->midiController()->ingestKey("m", {}));
    rig.main.drain();
    EXPECT_TRUE(fuzzmoor()->rigMuted.get());
    EXPECT_EQ(strip.muteButton()->accessibleName(), "Rig Muted");
    EXPECT_EQ(strip.muteButton()->look().icon, "speaker.slash.fill");
    EXPECT_GT(count(strip.muteButton(), brellin::ui::KitColors::red()), strip.muteButton()->width() * 4) << "red";

    // The mute was set by key and is cleared by a click, which shows that the button toggles the
    // rig's current value and not one of its own.
    QTest::mouseClick(strip.muteButton(), Qt::LeftButton);
    QTest::mouseClick(strip.bypassButton(), Qt::LeftButton);
    rig.main.drain();
    EXPECT_FALSE(fuzzmoor()->rigMuted.get());
    EXPECT_FALSE(fuzzmoor()->rigBypassed.get());
    EXPECT_EQ(strip.muteButton()->accessibleName(), "Mute Rig");
    EXPECT_EQ(strip.bypassButton()->accessibleName(), "Bypass Rig");

    // Help and the MIDI indicator open their sheets through the window's state.
    QTest::mouseClick(strip.helpButton(), Qt::LeftButton);
    EXPECT_TRUE(view->state().showHelpSheet);
    // Closes the help again before the indicator is clicked, so the two sheets aren't asked for
    // together.
    view->changeState([](ui::MainWindowState& s) { s.showHelpSheet = false; });
    QTest::mouseClick(strip.midiIndicator(), Qt::LeftButton);
    EXPECT_TRUE(view->state().showMIDISheet);
    view->changeState([](ui::MainWindowState& s) { s.showMIDISheet = false; });
    processEvents();
}

TEST_F(HeaderStripTest, RecShowsExactlyWhileTheRigRecords) {
    makeView();
    const TempFolder recordings;
    // Set before recording starts, so that what is recorded goes to a temporary folder, removed
    // when the test ends.
    fuzzmoor()->assignRecordingFolder(recordings.path());
    // The engine has to run before the recording is begun; the check on isRecording then stops the
    // test early if it didn't take.
    ASSERT_TRUE(rig.delegate->start());
    fuzzmoor()->startRecording();
    ASSERT_TRUE(fuzzmoor()->isRecording.get());
    rig.main.drain();
    processEvents();
    EXPECT_TRUE(header().recordingIndicator()->isVisible());
    EXPECT_FALSE(header().isWrapped()) << "room for it at the window's size";
    expectWhole(header());
    const QRect status(header().statusLineView()->mapTo(&header(), QPoint(0, 0)), header().statusLineView()->size());
    // expectWhole doesn't know the indicator, so its distance from the status line is checked
    // here.
    EXPECT_FALSE(status.intersects(QRect(header().recordingIndicator()->mapTo(&header(), QPoint(0, 0)),
                                         header().recordingIndicator()->size())));
    const QImage picture = grab(header(), "recording");
    const QRect rec(header().recordingIndicator()->mapTo(&header(), QPoint(0, 0)), header().recordingIndicator()->size());
    EXPECT_GE(countPixels(picture, rec, near(brellin::ui::KitColors::red(), 30)), 40) << "the red dot and REC";
    // The recording ends first, then the engine, both before the temporary folder goes out of
    // scope.
    fuzzmoor()->stopRecording();
    rig.main.drain();
    EXPECT_FALSE(header().recordingIndicator()->isVisible());
    rig.delegate->engine()->stop();
}

TEST_F(HeaderStripTest, AppliedChannelCountsRebuildTheColumnOnceAndAutosave) {
    makeView();
    // A QPointer turns null when its object is deleted, so it can show later that the old column
    // is really gone and not just hidden.
    const QPointer<ui::ContentColumn> old = view->contentColumn();
    EXPECT_EQ(header().inputPicker()->count(), 2) << "Test Loop and In 0";
    applyInputs(2);
    EXPECT_EQ(rig.delegate->engine()->numInputChannels(), 2);
    // A second round after the one in applyInputs, for work the first round may have queued
    // itself, before the deletion and the saved file are checked.
    rig.main.drain();
    processEvents();
    EXPECT_TRUE(old.isNull());
    // Exactly one column in the window: the new one, with no copy left from a second rebuild.
    EXPECT_EQ(view->findChildren<ui::ContentColumn*>().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(rig.autosave.autosave()));
    EXPECT_EQ(header().inputPicker()->items(), ui::inputPickerItems(2, false));
}

TEST_F(HeaderStripTest, ALiveChannelIsChosenOnceGrantedAndTheTestLoopWhenRefused) {
    makeView();
    applyInputs(2);
    rig.main.drain();
    processEvents();
    fuzzmoor()->setInputSource(InputSource::testLoop());
    ASSERT_TRUE(rig.delegate->start());
    // The earlier input count already caused a save. Removing that file means the one found below
    // was written by the choice of "In 1".
    std::filesystem::remove(rig.autosave.autosave());
    header().inputPicker()->choose(pickerIndex("In 1"));
    // Choosing a live channel starts a question about the microphone. Until the drain brings the
    // answer, the source and the picker both stay on the test loop.
    EXPECT_TRUE(fuzzmoor()->inputSource.get().isTestLoop()) << "after the answer";
    EXPECT_EQ(header().inputPicker()->shownSelection(), -1) << "the picker shows the source meanwhile";
    rig.main.drain();
    processEvents();
    EXPECT_EQ(fuzzmoor()->inputSource.get(), InputSource::liveInput(1));
    EXPECT_TRUE(rig.delegate->engine()->isRunning()) << "restarted after the switch";
    EXPECT_TRUE(std::filesystem::exists(rig.autosave.autosave()));
    EXPECT_EQ(header().inputPicker()->shownSelection(), 1);

    MicrophonePermission::setStatusForTesting(MicrophonePermission::Status::denied);
    // Chosen while "In 1" is live. A refusal goes to the test loop and doesn't keep the channel
    // that was playing.
    header().inputPicker()->choose(pickerIndex("In 0"));
    rig.main.drain();
    processEvents();
    // The status is set for the whole process, so it is put back before the ASSERT below, which
    // could leave the test early and pass the refusal on to later tests.
    MicrophonePermission::setStatusForTesting(std::nullopt);
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Microphone Access Needed");
    EXPECT_TRUE(fuzzmoor()->inputSource.get().isTestLoop());
    EXPECT_EQ(header().inputPicker()->currentText(), "Test Loop");
    presenter.press("OK");
    rig.delegate->engine()->stop();
}

TEST_F(HeaderStripTest, OnlyTheNewestChoiceCountsWhateverOrderTheAnswersComeIn) {
    makeView();
    applyInputs(2);
    rig.main.drain();
    processEvents();
    LateMicrophone microphone;
    view->setMicrophoneRequestForTesting(microphone.request());
    struct Case {
        // Selection numbers as the picker items carry them, not rows: -1 is the test loop, 0 and 1
        // are channels.
        std::vector<int> choices;
        std::vector<size_t> answerOrder;
        InputSource expected;
    };
    // Live choices wait for an answer and the test loop needs none, so {0, -1} has a single answer
    // to give. In {0, 1} answered {1, 0}, channel 1 is granted first, and the late yes for channel
    // 0 must not take its place. In the last row both answers come after the test loop was chosen
    // and change nothing.
    const Case cases[] = {
        {{0, -1}, {0}, InputSource::testLoop()},
        {{0, 1}, {1, 0}, InputSource::liveInput(1)},
        {{0, 1}, {0, 1}, InputSource::liveInput(1)},
        {{1, 0, -1}, {1, 0}, InputSource::testLoop()},
    };
    for (const Case& c : cases) {
        // Starts from a source that no row expects, so a row in which nothing happened would fail.
        fuzzmoor()->setInputSource(InputSource::liveInput(0));
        microphone.pending.clear();
        for (const int choice : c.choices) view->chooseInput(choice);
        // With at(), an answer to a request that was never made throws instead of reading past the
        // list.
        for (const size_t answer : c.answerOrder) microphone.pending.at(answer)(true);
        rig.main.drain();
        processEvents();
        EXPECT_EQ(fuzzmoor()->inputSource.get(), c.expected) << c.choices.size() << " choices";
    }
}

TEST_F(HeaderStripTest, TheInputMuteBreathesWhileMutedAndFadesOutWhenLetThrough) {
    makeView();
    ui::InputMuteButton& button = *header().inputMuteButton();
    ASSERT_FALSE(fuzzmoor()->inputMuted.get());
    EXPECT_EQ(button.glowOpacity(), 0.0);
    EXPECT_EQ(button.glowAnimation()->state(), QAbstractAnimation::Stopped);
    const QRect glow(button.glow()->mapTo(&header(), QPoint(0, 0)), button.glow()->size());
    // The glow is a widget of its own, larger than the button by the margin on all four sides.
    EXPECT_EQ(glow, QRect(button.mapTo(&header(), QPoint(0, 0)), button.size())
                        .adjusted(-ui::InputMuteButton::glowMargin, -ui::InputMuteButton::glowMargin,
                                  ui::InputMuteButton::glowMargin, ui::InputMuteButton::glowMargin));
    EXPECT_TRUE(button.glow()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(fuzzmoor()->inputMuted.get());
    rig.main.drain();
    EXPECT_EQ(button.accessibleName(), "Input Muted");
    EXPECT_EQ(button.look().icon, "mic.slash.fill");
    // One animation object serves both the breathing and the fade, so this reference stays good
    // after the button is let through, when its duration and end value change.
    QVariantAnimation& breath = *button.glowAnimation();
    EXPECT_EQ(breath.state(), QAbstractAnimation::Running);
    EXPECT_EQ(breath.duration(), 850);
    EXPECT_EQ(breath.easingCurve().type(), QEasingCurve::InOutSine);
    EXPECT_EQ(breath.startValue().toDouble(), 0.35);
    EXPECT_EQ(breath.endValue().toDouble(), 0.95);
    // Sets the time by hand instead of waiting. At 850 the forward pass is over, with the glow at
    // its strongest: opacity 0.95, radius 9. The animation turns round there and doesn't stop.
    breath.setCurrentTime(850);
    EXPECT_EQ(button.glowOpacity(), 0.95);
    EXPECT_EQ(button.glowRadius(), 9.0);
    EXPECT_EQ(breath.state(), QAbstractAnimation::Running) << "and back again";
    EXPECT_EQ(breath.direction(), QAbstractAnimation::Backward);
    const QImage bright = grab(header(), "input-muted");
    EXPECT_GT(countPixels(bright, glow, hueOf(brellin::ui::KitColors::red(), 0.04)), 2 * button.width())
        << "the red outline and its glow";
    // Back at 0 the backward pass ends at the weakest glow, opacity 0.35 and radius 2, and the
    // direction turns forward again.
    breath.setCurrentTime(0);
    EXPECT_EQ(button.glowOpacity(), 0.35);
    EXPECT_EQ(button.glowRadius(), 2.0);
    EXPECT_EQ(breath.direction(), QAbstractAnimation::Forward);
    EXPECT_EQ(breath.state(), QAbstractAnimation::Running);

    // The glow over the button takes no click.
    EXPECT_EQ(header().childAt(button.mapTo(&header(), button.rect().center())), &button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(fuzzmoor()->inputMuted.get());
    rig.main.drain();
    EXPECT_EQ(button.accessibleName(), "Mute Input");
    EXPECT_EQ(breath.duration(), 200);
    EXPECT_EQ(breath.endValue().toDouble(), 0.0);
    EXPECT_EQ(breath.easingCurve().type(), QEasingCurve::OutCubic);
    // Unlike the breathing, the fade has an end: at 200 the opacity is 0 and the animation stops.
    breath.setCurrentTime(200);
    EXPECT_EQ(button.glowOpacity(), 0.0);
    EXPECT_EQ(breath.state(), QAbstractAnimation::Stopped) << "no breath once let through";
    const QImage quiet = grab(header(), "input-heard");
    // Looks at the band above the button: the bottom edge is moved up until glowMargin - 1 rows
    // remain, so a margin of 12 leaves 11. That keeps the button's own pixels out of the count.
    EXPECT_EQ(countPixels(quiet, glow.adjusted(0, 0, 0, -glow.height() + ui::InputMuteButton::glowMargin - 1),
                          hueOf(brellin::ui::KitColors::red(), 0.04)),
              0);
}

TEST_F(HeaderStripTest, UntickingMuteWhileTuningLeavesTheRigAudibleWithTheTunerEngaged) {
    makeView();
    const std::vector<float> tone = guitarTone(48000);
    // Lives outside the lambda so that each measurement goes on in the tone where the last one
    // stopped.
    std::size_t position = 0;
    // Plays 120 blocks of 512 samples and returns the RMS of the first output channel. The first
    // 40 blocks are left out, so that a change made just before, such as a tuner engaged or a
    // mute, has settled.
    const auto level = [&] {
        std::vector<float> heard;
        AllocationGuard guard;
        // The vector grows inside the loop, so this thread needs the guard paused.
        const AllocationGuard::Pause testThread;
        for (int b = 0; b < 120; ++b, ++position) {
            // The modulo keeps to whole blocks. A tone of 48000 samples has 93 of them, so block
            // 93 starts over at 0 and the last one used ends at 47616, inside the tone.
            const auto out = rig.step(512, std::span<const float>(tone).subspan((position % (tone.size() / 512)) * 512, 512));
            if (b >= 40) heard.insert(heard.end(), out[0].begin(), out[0].end());
        }
        return rms(std::span<const float>(heard));
    };
    ASSERT_TRUE(rig.delegate->start());
    fuzzmoor()->setInputMuted(false);
    const double open = level();
    // The later levels are judged against this one. Near zero it would make the ratio meaningless,
    // and silence would match silence.
    ASSERT_GT(open, 0.01);
    QCheckBox& toggle = *header().tunerMutesRigToggle();
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_FALSE(fuzzmoor()->tunerMutesRig.get());
    fuzzmoor()->engageTuner();
    const double tuning = level();
    // In decibels: 0.1 either way allows a ratio from about 0.989 to 1.012.
    EXPECT_NEAR(20.0 * std::log10(tuning / open), 0.0, 0.1) << "audible while tuning";
    fuzzmoor()->disengageTuner();

    // This time the rig is changed and not the checkbox, to test the other direction.
    fuzzmoor()->assignTunerMutesRig(true);
    rig.main.drain();
    EXPECT_TRUE(toggle.isChecked()) << "follows the rig";
    fuzzmoor()->engageTuner();
    const double muted = level();
    // A thousandth of the open level is 60 dB down.
    EXPECT_LT(muted, open * 0.001) << "ticked, the tuner mutes the rig";
    fuzzmoor()->disengageTuner();
    rig.delegate->engine()->stop();
}

TEST_F(HeaderStripTest, TheSettingsSheetHoldsTheEngineSettingsAndTheSameInputPicker) {
    FuzzmoorBuilderView& window = makeView();
    window.changeState([](ui::MainWindowState& s) { s.showSettingsSheet = true; });
    processEvents();
    ui::SettingsSheet* sheet = window.settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Settings");
    std::vector<QString> headings;
    // The sheet has other labels too, so just these two texts are kept, in the order they are
    // found; "Engine" has to come before "Input".
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == "Engine" || label->text() == "Input") headings.push_back(label->text());
    EXPECT_EQ(headings, (std::vector<QString>{"Engine", "Input"}));
    EXPECT_EQ(sheet->inputPicker()->items(), header().inputPicker()->items());
    EXPECT_EQ(sheet->engineConfigView()->pendingInputs(), rig.delegate->engine()->numInputChannels());
    grab(*sheet, "settings");

    // A new input count there: the picker offers it at once, the rig is saved.
    sheet->engineConfigView()->chooseInputs(2);
    rig.main.drain();
    EXPECT_EQ(sheet->inputPicker()->items(), ui::inputPickerItems(2, false));
    EXPECT_TRUE(std::filesystem::exists(rig.autosave.autosave()));
    sheet->inputPicker()->choose(sheet->inputPicker()->findText("Test Loop"));
    // No drain first: the test loop asks nothing of the microphone, so the source changes within
    // the call.
    EXPECT_TRUE(fuzzmoor()->inputSource.get().isTestLoop());
    sheet->doneButton()->click();
    processEvents();
    // "Done" closes the sheet through the window's state. The sheet pointer must not be used from
    // here on.
    EXPECT_FALSE(window.state().showSettingsSheet);
    EXPECT_EQ(window.settingsSheet(), nullptr);
}

}  // namespace
}  // namespace fuzzmoor::test

