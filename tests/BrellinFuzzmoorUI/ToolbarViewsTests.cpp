// The tempo strip, the tuner and the engine configuration row on the
// delegate's rig (the stepping device unless said), driven as a user drives
// them and checked by the rig's numbers and the pictures' pixels.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerCentsMeter.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Stepper.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace fuzzmoor::ui;

/// A pedal that counts the engine stops it is told of.
class StopProbePedal final : public Pedal {
public:
    // Both buses and the name go straight to the base class, and a mix of 1.0 is where the pedal
    // starts.
    StopProbePedal(int inputBus, int outputBus)
        : Pedal({.name = "Stop Probe", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}
    std::string summary() const override { return "Counts engine stops."; }
    // The input is handed back unchanged, so the probe adds nothing to the signal and only listens
    // for stops.
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override { return input; }
    void engineDidStop() override { ++stops; }
    // Static because the board builds the pedal from its type and the test never holds the
    // instance. The count therefore outlives each pedal, and a test must set it to 0 before the
    // part it measures.
    static inline int stops = 0;
};

/// `frames` of a sine at `hertz`, -12 dBFS, starting at phase `from`.
std::vector<float> sine(double hertz, std::size_t frames, std::size_t from = 0) {
    // `from` is counted in frames, not in radians: sine(hertz, 512, 512) goes on exactly where
    // sine(hertz, 512, 0) ended, so tones made block by block join without a click.
    std::vector<float> tone(frames);
    for (std::size_t n = 0; n < frames; ++n)
        tone[n] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(from + n) / 48000.0));
    return tone;
}

// Gives each test its own rig and a way to feed it a steady tone. The rig is driven by hand:
// step() renders audio blocks, and main moves the test's time and runs its loop, so nothing here
// waits on real time.
class ToolbarTest : public UiTest {
protected:
    /// Plays `hertz` into the input for `seconds`, the tuner polling every 250 ms.
    void playInto(double hertz, double seconds) {
        // The cast rounds down to whole blocks: 1.0 s is 48000 / 512 = 93.75, so 93 blocks are
        // played.
        const std::size_t blocks = static_cast<std::size_t>(seconds * 48000 / 512);
        AllocationGuard guard;
        // Declared after the guard, so the pause ends before the guard does.
        const AllocationGuard::Pause testThread;
        for (std::size_t b = 0; b < blocks; ++b) {
            // The offset runs on from one block to the next, and from one call to the next, so the
            // pitch is not broken at block edges.
            rig.step(512, sine(hertz, 512, _played));
            _played += 512;
            // 23 blocks are 11776 frames, about 245 ms of sound, so the test's time keeps close to
            // the audio. In 93 blocks this falls after blocks 22, 45, 68 and 91, which makes four
            // polls per second played.
            if (b % 23 == 22) rig.main.advance(250ms);
        }
    }

    AppRig rig;

private:
    // Frames played so far in this test, over all calls of playInto().
    std::size_t _played = 0;
};

// ---- Tempo ------------------------------------------------------------------------

TEST_F(ToolbarTest, TheBpmFieldSetsAHeldTempoAndSnapsBackFromText) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    TempoView view(fuzzmoor);
    show(view, {640, 34});
    QApplication::setActiveWindow(&view);  // focus moves only within the active window
    QLineEdit* field = view.bpmField();
    // Types key by key instead of calling setText(), so the field's own filtering of input takes
    // part, and commits with Return. The focus comes first because the commit rules depend on it.
    const auto type = [&](const char* text) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // Out-of-range entries are pulled to the nearest limit: 999 becomes 300 here, and 0 becomes 30
    // below. The field must show the tempo that was really set, not the one typed.
    type("999");
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 300.0);
    EXPECT_EQ(field->text(), "300");
    type("0");
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 30.0);
    // The letter is refused while the digits around it are kept, so 1, 2 and 3 arrive as 123.
    type("12a3");
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 123.0);
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "123") << "an empty field snaps back";
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 123.0);
    QTest::keyClicks(field, "4");
    EXPECT_EQ(field->text(), "123") << "a fourth digit is dropped as it is typed";
    field->clear();
    QTest::keyClicks(field, "95");
    ASSERT_TRUE(field->hasFocus());
    view.tapButton()->setFocus();  // the field loses the focus: a commit
    processEvents();
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 95.0);
    // One step is one bpm, counted from the tempo just committed: 95 becomes 96.
    view.stepper()->stepUp();
    EXPECT_EQ(fuzzmoor->clock()->bpm(), 96.0);
    grab(view, "tempo-on");
}

TEST_F(ToolbarTest, FourTapsHalfASecondApartSetOneHundredTwentyAndTheFieldFollowsAtTheNextPoll) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    TempoView view(fuzzmoor);
    show(view, {640, 34});
    for (int tap = 0; tap < 4; ++tap) {
        // The time moves only between taps, so four taps enclose three gaps of 500 ms, and 60 s /
        // 0.5 s gives 120 bpm.
        if (tap > 0) rig.main.clock().advance(500ms);
        QTest::mouseClick(view.tapButton(), Qt::LeftButton);
    }
    EXPECT_NEAR(fuzzmoor->clock()->bpm(), 120.0, 1e-9);
    EXPECT_NEAR(view.displayedBpm(), 120.0, 1e-9) << "the stepper at once";
    // The text field is refreshed by the view's poll, unlike the stepper checked above, so time
    // has to pass on the loop first. 34 ms is enough for one poll to come due.
    rig.main.advance(34ms);
    EXPECT_EQ(view.bpmField()->text(), "120");

    // A focused field keeps what is typed while the stepper follows the clock.
    view.bpmField()->setFocus();
    // A half-typed entry, not committed. The poll after setBpm() must not overwrite it with 90, or
    // a user could not finish typing while the tempo changes.
    view.bpmField()->setText("9");
    fuzzmoor->setBpm(90.0);
    rig.main.advance(34ms);
    EXPECT_EQ(view.bpmField()->text(), "9");
    EXPECT_EQ(view.displayedBpm(), 90.0);
}

TEST_F(ToolbarTest, TempoOffShowsTheSwitchAloneAndStopsThePolling) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    TempoView view(fuzzmoor);
    show(view, {640, 34});
    // Polling is checked first so that the later false shows a change made by the switch.
    EXPECT_TRUE(view.isPolling());
    EXPECT_EQ(view.tempoSwitch()->text(), "Tempo: On");
    QTest::mouseClick(view.tempoSwitch(), Qt::LeftButton);
    rig.main.pump();
    EXPECT_FALSE(fuzzmoor->tempoEnabled.get());
    EXPECT_EQ(view.tempoSwitch()->text(), "Tempo: Off");
    EXPECT_FALSE(view.indicator()->isVisible());
    EXPECT_FALSE(view.bpmField()->isVisible());
    EXPECT_FALSE(view.isPolling());
    grab(view, "tempo-off");
    // The view has to follow the session's flag and not just its own button, so the strip comes
    // back and polls again without a click.
    fuzzmoor->setTempoEnabled(true);  // from elsewhere: a loaded rig, say
    rig.main.pump();
    EXPECT_TRUE(view.isPolling());
    EXPECT_TRUE(view.indicator()->isVisible());
}

TEST_F(ToolbarTest, TheBeatMarkerSwingsWithTheRenderedBeat) {
    AppDelegate& delegate = rig.makeDelegate();
    TempoView view(delegate.fuzzmoor());
    show(view, {640, 34});
    // The marker follows the beat the engine has rendered, so the engine must run and be stepped;
    // moving the loop's time alone would not carry the beat forward.
    ASSERT_TRUE(delegate.start());
    delegate.fuzzmoor()->setBpm(120.0);
    // Half a beat at 120 bpm is 12 000 frames.
    const std::vector<float> silence(512, 0.0f);
    std::vector<double> lefts;
    for (int step = 0; step < 3; ++step) {
        // The division rounds down to 23 blocks, 11776 frames or about 0.49 of a beat. Readings
        // are thus nearly half a beat apart, which should put the marker far from where it last
        // was each time.
        for (int b = 0; b < 12000 / 512; ++b) rig.step(512, silence);
        rig.main.advance(34ms);
        lefts.push_back(view.indicator()->markerLeft());
    }
    EXPECT_GT(std::abs(lefts[1] - lefts[0]), 50.0) << testing::PrintToString(lefts);
    EXPECT_GT(std::abs(lefts[2] - lefts[1]), 50.0) << testing::PrintToString(lefts);
    const QImage picture = grab(*view.indicator(), "marker");
    // One pixel in from the left edge, to read the marker's body and not its border. The clamp
    // keeps the column inside the picture when the marker stands at either end.
    const int bar = std::clamp(static_cast<int>(view.indicator()->markerLeft()) + 1, 0, picture.width() - 1);
    const QColor marker = picture.pixelColor(bar, 8);
    // Compares two channels instead of an exact colour, so it asks only that the marker is clearly
    // reddish.
    EXPECT_GT(marker.red() - marker.green(), 40) << describe(marker);
}

// ---- Tuner ------------------------------------------------------------------------

/// The centre of the needle's red, yellow or green column on the meter.
std::optional<double> needleCentre(const QImage& meter, const QColor& band) {
    // The colour is part of the question: a needle drawn in another band's colour gives no span
    // and so nullopt, which lets callers check colour and place together.
    const auto span = horizontalSpan(meter, 4, near(band, 40));
    if (!span) return std::nullopt;
    // Both ends of the span are pixels of the needle, hence the + 1: columns 68 to 71 cover 68.0
    // to 72.0, with the centre at 70.0.
    return (span->first + span->last + 1) / 2.0;
}

TEST_F(ToolbarTest, TheTunerNamesThePlayedNoteAndShowsHowFarOffItIs) {
    AppDelegate& delegate = rig.makeDelegate();
    TunerView view(delegate.fuzzmoor());
    show(view, {480, 34});
    EXPECT_FALSE(view.readingArea()->isVisible());
    ASSERT_TRUE(delegate.start());
    // Engaging the tuner shows the reading area, but no note has been heard yet, so a dash and a
    // prompt stand in for the reading.
    QTest::mouseClick(view.tunerButton(), Qt::LeftButton);
    rig.main.pump();
    ASSERT_TRUE(delegate.fuzzmoor()->tunerEngaged.get());
    EXPECT_EQ(view.tunerButton()->text(), "Tuner: On");
    EXPECT_EQ(view.noteLabel()->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(view.statusLabel()->text(), "play a note");

    // 445 Hz is 1200 * log2(445 / 440), about 19.6 cents above A4: still nearest to A4, but far
    // enough off for the red band.
    playInto(445.0, 1.0);
    ASSERT_TRUE(view.latchedReading().has_value());
    EXPECT_EQ(view.noteLabel()->text(), "A4");
    EXPECT_TRUE(view.isTracking());
    EXPECT_EQ(view.statusLabel()->text(), "TRACKING");
    const QImage sharp = grab(*view.meter(), "445-hz");
    const auto sharpNeedle = needleCentre(sharp, brellin::ui::KitColors::meterRed());
    ASSERT_TRUE(sharpNeedle.has_value()) << "the needle is red beyond 15 cents";
    // The meter maps -50 to +50 cents onto 140 pixels, so 19.6 cents belongs at 69.6 / 100 * 140 =
    // 97.4. The 3 pixels allowed are about 2.1 cents.
    EXPECT_NEAR(*sharpNeedle, (19.6 + 50.0) / 100.0 * 140.0, 3.0);
    grab(view, "tuner-445");

    // Same note, now in tune, without restarting the tuner: the needle must leave its old place
    // and turn green. 0 cents falls at 50 / 100 * 140 = 70, the middle.
    playInto(440.0, 1.0);
    EXPECT_EQ(view.noteLabel()->text(), "A4");
    const QImage inTune = grab(*view.meter(), "440-hz");
    const auto middle = needleCentre(inTune, brellin::ui::KitColors::meterGreen());
    ASSERT_TRUE(middle.has_value());
    EXPECT_NEAR(*middle, 70.0, 3.0) << "within the tracker's few cents";

    // Silence: the last reading holds, dimmed.
    const std::vector<float> silence(512, 0.0f);
    // 60 blocks are 30720 frames, 640 ms of silence, rendered before the one poll that looks at
    // the result.
    for (int b = 0; b < 60; ++b) rig.step(512, silence);
    rig.main.advance(250ms);
    EXPECT_FALSE(view.isTracking());
    EXPECT_EQ(view.noteLabel()->text(), "A4");
    EXPECT_EQ(view.statusLabel()->text(), QString::fromUtf8("\u2026"));
    grab(view, "tuner-holding");

    // Switched off and on from elsewhere (a MIDI binding): back to "play a note".
    delegate.fuzzmoor()->toggleTunerEngaged();
    rig.main.pump();
    EXPECT_EQ(view.tunerButton()->text(), "Tuner: Off");
    EXPECT_FALSE(view.readingArea()->isVisible());
    EXPECT_FALSE(view.isPolling());
    // Engaging again must not bring back the A4 held before: the label starts over at the dash.
    delegate.fuzzmoor()->toggleTunerEngaged();
    rig.main.pump();
    EXPECT_TRUE(view.isPolling());
    EXPECT_EQ(view.noteLabel()->text(), QString::fromUtf8("\u2014"));
}

// ---- Engine configuration --------------------------------------------------------

struct ConfigRig {
    // Builds the view on the delegate's session, with the options wrapped so that the test can
    // count what the view calls.
    explicit ConfigRig(AppRig& rig, EngineConfigView::Options options = {})
        : delegate(rig.makeDelegate()), view(delegate.fuzzmoor(), presenter, withCounters(std::move(options))) {}

    EngineConfigView::Options withCounters(EngineConfigView::Options options) {
        // The caller's callback is moved out before the field is replaced, and the counting one
        // calls it afterwards. It may be empty, so it is tested before the call.
        auto applied = std::move(options.onConfigApplied);
        options.onConfigApplied = [this, applied] {
            ++appliedCalls;
            if (applied) applied();
        };
        // Only a missing applyConfig is filled in. A test that brings its own keeps it as it is,
        // and `rebuilds` then stays 0. The lambdas hold `this`, so a ConfigRig must stay where it
        // was built.
        if (!options.applyConfig)
            options.applyConfig = [this](double rate, int inputs, int outputs) {
                ++rebuilds;
                delegate.fuzzmoor()->reconfigureEngine(rate, inputs, outputs);
            };
        return options;
    }

    // A reference only: the AppRig passed in must outlive this struct.
    AppDelegate& delegate;
    FakePresenter presenter;
    int appliedCalls = 0;
    int rebuilds = 0;
    // Keep this last. Members are built in order, so the presenter and both counters exist before
    // the view can use them, and the view is destroyed first.
    EngineConfigView view;
};

TEST_F(ToolbarTest, ChangesWhileStoppedAreAppliedOnceEachAndTogether) {
    ConfigRig config(rig);
    EngineConfigView& view = config.view;
    show(view, {640, 34});
    rig.main.pump();
    EXPECT_EQ(config.rebuilds, 0) << "showing the engine's own values applies nothing";
    EXPECT_EQ(view.inputStepper()->caption(), "In: 1");
    EXPECT_EQ(view.outputStepper()->caption(), "Out: 2");

    view.inputStepper()->stepUp();
    rig.main.pump();
    EXPECT_EQ(config.rebuilds, 1);
    EXPECT_EQ(config.appliedCalls, 1);
    EXPECT_EQ(config.delegate.engine()->numInputChannels(), 2);

    // Two changes on one turn of the loop: one rebuild with both.
    view.chooseInputs(3);
    // Nothing is applied until the loop turns, so the count is still 1 here. Applying each choice
    // at once would rebuild the engine twice and pass through a layout nobody asked for.
    view.chooseOutputs(4);
    EXPECT_EQ(config.rebuilds, 1);
    rig.main.pump();
    EXPECT_EQ(config.rebuilds, 2);
    EXPECT_EQ(config.delegate.engine()->numInputChannels(), 3);
    EXPECT_EQ(config.delegate.engine()->numOutputChannels(), 4);

    view.ratePicker()->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the test emits it to act as one.
    Q_EMIT view.ratePicker()->activated(0);
    rig.main.pump();
    EXPECT_EQ(config.delegate.engine()->sampleRate(), 44100.0);
    EXPECT_EQ(config.rebuilds, 3);

    // The steppers stop at their ends.
    for (int i = 0; i < 12; ++i) view.outputStepper()->stepDown();
    // Twelve steps are more than either range needs: outputs go from 4 down to 1, inputs from 3 up
    // to 8, and the steps left over change nothing.
    for (int i = 0; i < 12; ++i) view.inputStepper()->stepUp();
    rig.main.pump();
    EXPECT_EQ(view.pendingOutputs(), 1);
    EXPECT_EQ(view.pendingInputs(), 8);
    EXPECT_FALSE(view.outputStepper()->downButton()->isEnabled());
    EXPECT_FALSE(view.inputStepper()->upButton()->isEnabled());
    grab(view, "stopped");
}

TEST_F(ToolbarTest, StartMutesTheInputLocksTheSettingsAndStopUnlocksThem) {
    ConfigRig config(rig);
    EngineConfigView& view = config.view;
    show(view, {640, 34});
    EXPECT_EQ(view.transportButton()->text(), "Start");
    QTest::mouseClick(view.transportButton(), Qt::LeftButton);
    EXPECT_TRUE(config.delegate.engine()->isRunning());
    EXPECT_TRUE(config.delegate.fuzzmoor()->inputMuted.get());
    EXPECT_EQ(view.transportButton()->text(), "Stop");
    EXPECT_FALSE(view.ratePicker()->isEnabled());
    EXPECT_FALSE(view.inputStepper()->isEnabled());
    // No setting was touched, so this one rebuild comes from Start itself.
    EXPECT_EQ(config.rebuilds, 1) << "Start applies the layout once more";
    EXPECT_EQ(config.appliedCalls, 1);
    grab(view, "running");
    QTest::mouseClick(view.transportButton(), Qt::LeftButton);
    EXPECT_FALSE(config.delegate.engine()->isRunning());
    EXPECT_TRUE(view.ratePicker()->isEnabled());
    // The callback is heard on the stop as well, which takes the count from 1 to 2.
    EXPECT_EQ(config.appliedCalls, 2);

    // A start made elsewhere shows within a poll.
    ASSERT_TRUE(config.delegate.start());
    rig.main.advance(250ms);
    EXPECT_EQ(view.transportButton()->text(), "Stop");
    config.delegate.engine()->stop();
}

TEST_F(ToolbarTest, TheDeviceRateCheckStopsThroughThePedalsAndSaysWhatToDo) {
    // Lives for the whole test, so every case below can create the pedal by its type.
    const ScopedPedalRegistration probe(PedalType("Stop Probe"), PedalKind::of<StopProbePedal>());
    const struct {
        std::optional<double> device;
        bool keepsRunning;
    } cases[] = {{48000.4, true}, {48000.6, false}, {44100.0, false}, {std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.device));
        // Each case gets a rig of its own, so alerts, pedals and a running engine do not carry
        // over.
        AppRig own;
        ConfigRig config(own, {.hardwareSampleRate = [&] { return c.device; }});
        const auto board = config.delegate.fuzzmoor()->boards.get().front();
        config.delegate.fuzzmoor()->appendPedal(PedalType("Stop Probe"), board, PedalLane::main());
        // Set to 0 after the pedal is added and right before the press, so only stops caused by
        // this press are counted.
        StopProbePedal::stops = 0;
        show(config.view, {640, 34});
        config.view.pressTransport();
        EXPECT_EQ(config.delegate.engine()->isRunning(), c.keepsRunning);
        if (c.keepsRunning) {
            EXPECT_TRUE(config.presenter.alerts().empty());
            config.delegate.engine()->stop();
            continue;
        }
        EXPECT_EQ(StopProbePedal::stops, 1) << "the pedals heard of the stop";
        ASSERT_EQ(config.presenter.alerts().size(), 1u);
        EXPECT_EQ(config.presenter.alerts()[0].title, "Sample Rate Mismatch");
        const std::string device = std::to_string(static_cast<long long>(*c.device));
        EXPECT_EQ(config.presenter.alerts()[0].text, "Requested 48000 Hz, but the hardware is running at " + device +
                                                         " Hz. Set the sample rate to " + device + " Hz and start again.");
    }
}

TEST_F(ToolbarTest, ARefusedLiveChangeIsLoggedNotShownAndAnOddRateShowsNoEntry) {
    // Every attempt to apply a layout fails here, first as a live change and then on Start. The
    // same error is only logged in the first case and raises an alert in the second.
    ConfigRig config(rig, {.applyConfig = [](double, int, int) { throw std::runtime_error("no such layout"); }});
    show(config.view, {640, 34});
    // Drops whatever the setup logged, so the comparison below can ask for exactly one line.
    rig.log.clear();
    config.view.chooseOutputs(6);
    rig.main.pump();
    EXPECT_EQ(rig.log.lines(),
              std::vector<std::string>{"[EngineConfigView] live reconfigure failed: no such layout"});
    EXPECT_TRUE(config.presenter.alerts().empty());
    EXPECT_EQ(config.view.pendingOutputs(), 6) << "the choice stays";

    // Start with a refused layout: the alert, the input not muted, no start.
    config.view.pressTransport();
    EXPECT_FALSE(config.delegate.engine()->isRunning());
    EXPECT_FALSE(config.delegate.fuzzmoor()->inputMuted.get());
    ASSERT_EQ(config.presenter.alerts().size(), 1u);
    EXPECT_EQ(config.presenter.alerts()[0].title, "Couldn\u2019t Start Engine");
    EXPECT_EQ(config.presenter.alerts()[0].text,
              "The engine could not start with the chosen configuration: no such layout");

    AppRig other;
    AppDelegate& delegate = other.makeDelegate();
    // Set before the view is built and not among the picker's entries. The index -1 is a combo box
    // with nothing selected, so the view does not claim a rate the engine does not have.
    delegate.fuzzmoor()->reconfigureEngine(22050.0, 1, 2);
    FakePresenter presenter;
    EngineConfigView odd(delegate.fuzzmoor(), presenter, {});
    show(odd, {640, 34});
    EXPECT_EQ(odd.ratePicker()->currentIndex(), -1);
}

// A suite name of its own lets the test that needs a JACK server be picked or left out by filter,
// with the same fixture.
class ToolbarJackTest : public ToolbarTest {};

TEST_F(ToolbarJackTest, StartingAt44100OnTheServerAt48000SaysSoAndLeavesTheEngineStopped) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    // Stays in force until the end of the test, since it is declared before the backend, the
    // delegate and the view and is destroyed after them.
    const JackServerEnvironment onServer(*server);
    std::shared_ptr<platform::AudioDeviceBackend> jack;
    for (const auto& candidate : platform::standardAudioBackendCandidates())
        if (candidate.name == "jack") jack = candidate.make();
    ASSERT_NE(jack, nullptr);
    auto driver = std::make_unique<brellin::CoreAudioDriver>(jack);
    // The delegate takes ownership of the driver, so a plain pointer is kept for the rate
    // callback. It stays valid because the view holding that callback is destroyed before the
    // delegate.
    brellin::CoreAudioDriver* device = driver.get();
    AppDelegate delegate(std::move(driver), AppDelegate::Options{.midiBackend = rig.midi});
    FakePresenter presenter;
    EngineConfigView view(delegate.fuzzmoor(), presenter,
                          {.hardwareSampleRate = [device] { return device->deviceSampleRate(); }});
    show(view, {640, 34});
    view.chooseSampleRate(44100.0);
    // The chosen rate reaches the engine only when the loop turns. The assertion that follows
    // makes sure the press really asks for 44100 Hz.
    rig.main.pump();
    ASSERT_EQ(delegate.engine()->sampleRate(), 44100.0);
    view.pressTransport();
    EXPECT_FALSE(delegate.engine()->isRunning());
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Sample Rate Mismatch");
    EXPECT_EQ(presenter.alerts()[0].text,
              "Requested 44100 Hz, but the hardware is running at 48000 Hz. Set the sample rate to 48000 Hz and "
              "start again.");
    EXPECT_EQ(view.transportButton()->text(), "Start");
}

}  // namespace
}  // namespace fuzzmoor::test
