// The mapping sheet on a playing rig, MIDI through the loopback device:
// an expression pedal learnt, inverted and cleared while the face's knob and
// badge follow; a footswitch learnt and heard; the learn prompts moving
// between rows and kinds; every way of closing the sheet ending learn.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRow.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterKnob.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using brellin::MIDIMessage;

// Drives the mapping sheet as a user would, clicking its rows and sending MIDI, and checks the row
// texts, the pedal's face, the parameter values and the rendered sound. The fixture's tests share
// one pattern: a click or message changes the controller, the main queue is pumped so that the
// change is delivered, and only then are the widgets read. The last test repeats the footswitch
// case over JACK, where it has to wait for results instead of stepping to them. This sine is the
// input signal for the test that listens to the pedal.
double tone(std::int64_t n) {
    return 0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

/// Whether a knob's pointer, in the accent colour, crosses radius 15 at `angle` degrees from straight up.
bool pointerAt(const QImage& picture, const QPoint& centre, double angle) {
    // Zero degrees is straight up and angles grow clockwise. Image y grows downwards, so the
    // cosine is subtracted: 135 degrees gives the offset (11, 11), to the lower right of the
    // centre.
    const double radians = angle * std::numbers::pi / 180.0;
    const QPoint at(centre.x() + static_cast<int>(std::lround(15.0 * std::sin(radians))),
                    centre.y() - static_cast<int>(std::lround(15.0 * std::cos(radians))));
    // One accent pixel in the 3 by 3 square is enough, which absorbs the rounding of the point to
    // whole pixels.
    return countPixels(picture, QRect(at - QPoint(1, 1), QSize(3, 3)), hueOf(brellin::ui::KitColors::accent(), 0.04)) > 0;
}

// Holds a rig with one board and one Overdrive on it, and a started controller whose map changes
// are counted. The rig member is declared first because the constructor builds the board and pedal
// from it.
class MappingSheetTest : public UiTest {
protected:
    MappingSheetTest() {
        board = midi.fuzzmoor().appendPedal(PedalType("Overdrive"), midi.fuzzmoor().addBoard());
        overdrive = board->pedals().front();
        midi.controller->onMapChanged = [this] { ++mapChanges; };
        midi.controller->start();
    }
    // Each call makes a new sheet on the same controller and rig, owned by the caller, so mappings
    // and learn state carry over from one sheet to the next.
    std::unique_ptr<MIDIMappingSheet> sheet() {
        auto view = std::make_unique<MIDIMappingSheet>(midi.controller, midi.session.fuzzmoor);
        view->resize(560, 640);
        view->show();
        processEvents();
        return view;
    }
    // The order matters: the messages are sent and settled first, then the pump runs what was
    // posted to the main thread, and last Qt handles the events that follow. Checks made before
    // the pump could still see the old state.
    void play(const std::vector<MIDIMessage>& messages) {
        midi.send(messages);
        midi.settle();
        midi.main().pump();
        processEvents();
    }
    /// Made and not hidden.
    static bool shown(const QWidget* widget) { return widget != nullptr && !widget->isHidden(); }
    // An exact match is enough, as the colour comes from the row's accessor and not from blended
    // pixels.
    static bool orange(const QColor& color) {
        return color == brellin::ui::KitColors::orange();
    }

    // The footswitch test feeds its tone through this live input.
    MIDIControllerRig midi{InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<Pedal> overdrive;
    int mapChanges = 0;
};

TEST_F(MappingSheetTest, AnExpressionPedalLearntMovesTheKnobAndInvertAndClearFollow) {
    ViewContext context;
    context.controlMappingMap = midi.fuzzmoor().midiMap.get();
    PedalView face(overdrive, context);
    show(face, face.size());
    brellin::ui::ViewSubscriptions window;  // the window's part: the map reaches the face
    // The callback holds references to the context and the face. The subscriptions are declared
    // after both, so they are destroyed first and cannot call into a dead face.
    window.observe(midi.fuzzmoor().midiMap, [&](const std::optional<MIDIMap>& map) {
        context.controlMappingMap = map;
        face.setContext(context);
    });
    auto view = sheet();
    MappingCCRow* drive = view->ccRow("Overdrive \u00b7 Drive");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->status(), "Unassigned");
    EXPECT_FALSE(shown(drive->invertButton()));

    QTest::mouseClick(drive->learnButton(), Qt::LeftButton);
    midi.main().pump();
    processEvents();
    EXPECT_EQ(drive->status(), "Listening \u2014 move an expression pedal\u2026");
    EXPECT_TRUE(orange(drive->statusColor()));
    EXPECT_EQ(drive->learnButton()->text(), "Cancel");
    grab(*view, "listening");

    // The first controller message while listening becomes the mapping. Channels are counted from
    // 0 in the message and from 1 in the text, so index 1 reads "ch 2".
    play({MIDIMessage::controlChange(1, 74, 10)});
    EXPECT_EQ(drive->status(), "CC 74 \u00b7 ch 2");
    EXPECT_FALSE(orange(drive->statusColor()));
    EXPECT_TRUE(shown(drive->invertButton()));
    EXPECT_TRUE(shown(drive->clearButton()));
    EXPECT_EQ(drive->learnButton()->text(), "Learn");
    // The whole learn reports one map change, not one for each step.
    EXPECT_EQ(mapChanges, 1);
    ASSERT_EQ(face.mappingStrip()->rows().size(), 1u);
    EXPECT_EQ(face.mappingStrip()->rows()[0].badges.at(0).text, "CC74");
    grab(*view, "learnt");

    play({MIDIMessage::controlChange(1, 74, 127)});
    // 127 is the highest controller value, so it puts the knob at the top of its range, 20.
    EXPECT_EQ(overdrive->knobs().front().node->value(), 20.0);
    processEvents();
    brellin::ui::ParameterKnob& knob = *face.knob(0);
    // The knob's centre is in its own coordinates and must be mapped to the face, since the
    // picture is of the whole face.
    EXPECT_TRUE(pointerAt(grab(face, "drive-at-20"), knob.mapTo(&face, knob.faceRect().center()), 135.0))
        << "the knob's pointer at its top";

    QTest::mouseClick(drive->invertButton(), Qt::LeftButton);
    midi.main().pump();
    processEvents();
    EXPECT_EQ(drive->status(), "CC 74 \u00b7 ch 2 \u00b7 inverted");
    EXPECT_TRUE(drive->invertButton()->isChecked());
    // The same message as before the inversion, so only the mapping's direction can move the
    // value, from 20 down to 1.
    play({MIDIMessage::controlChange(1, 74, 127)});
    EXPECT_EQ(overdrive->knobs().front().node->value(), 1.0);

    QTest::mouseClick(drive->clearButton(), Qt::LeftButton);
    midi.main().pump();
    processEvents();
    EXPECT_EQ(drive->status(), "Unassigned");
    EXPECT_FALSE(shown(drive->invertButton()));
    EXPECT_FALSE(shown(drive->clearButton()));
    EXPECT_TRUE(face.mappingStrip()->rows().empty());
}

TEST_F(MappingSheetTest, AFootswitchLearntTogglesThePedalHeard) {
    // With a master gain of 1 the output stage leaves the level alone. Any other gain would make
    // the two compared buses differ even with the pedal bypassed.
    board->outputStageNodes().masterGainNode->update(1.0);
    midi.session.start();
    midi.session.setInput(tone);
    auto view = sheet();
    MappingSwitchRow* bypass = view->switchRow("Board 1 \u00b7 Overdrive \u00b7 Bypass");
    ASSERT_NE(bypass, nullptr);

    // "PC", then "Key": the prompt moves to the key, and the first button reads "PC" again.
    QTest::mouseClick(bypass->pcButton(), Qt::LeftButton);
    midi.main().pump();
    EXPECT_EQ(bypass->status(), "Listening \u2014 press a footswitch\u2026");
    EXPECT_EQ(bypass->pcButton()->text(), "Cancel");
    QTest::mouseClick(bypass->keyButton(), Qt::LeftButton);
    midi.main().pump();
    EXPECT_EQ(bypass->status(), "Listening \u2014 press a key\u2026");
    EXPECT_EQ(bypass->pcButton()->text(), "PC");
    EXPECT_EQ(bypass->keyButton()->text(), "Cancel");
    // A learn moved to another row gives the first its status back.
    MappingSwitchRow* mute = view->switchRow("Rig Mute");
    QTest::mouseClick(mute->pcButton(), Qt::LeftButton);
    midi.main().pump();
    EXPECT_EQ(bypass->status(), "Unassigned");
    EXPECT_EQ(bypass->keyButton()->text(), "Key");
    EXPECT_FALSE(orange(bypass->statusColor()));
    EXPECT_TRUE(orange(mute->statusColor()));

    // Takes the learn back from the mute row, so the program change is learnt here and the mute
    // row stays unassigned.
    QTest::mouseClick(bypass->pcButton(), Qt::LeftButton);
    midi.main().pump();
    play({MIDIMessage::programChange(0, 5)});
    EXPECT_EQ(bypass->status(), "PC 5 \u00b7 ch 1");
    EXPECT_TRUE(shown(bypass->clearPCButton()));
    EXPECT_EQ(mute->status(), "Unassigned");

    const int head = static_cast<int>(board->headBus().index);
    // Gives the largest sample difference between bus 0 and the board's head bus. The first render
    // is thrown away so that a toggle just made has time to take effect, and both buses come from
    // one render so that their samples line up.
    const auto difference = [&] {
        midi.session.renderGuarded(16, {0});
        const auto heard = midi.session.renderGuarded(4, {0, head});
        double most = 0.0;
        for (std::size_t n = 0; n < heard[0].size(); ++n)
            most = std::max(most, static_cast<double>(std::fabs(heard[0][n] - heard[1][n])));
        return most;
    };
    // The pedal is still engaged, so the program change that was learnt did not toggle it as well.
    EXPECT_GT(difference(), 1e-3) << "the drive shapes the tone";
    play({MIDIMessage::programChange(0, 5)});
    EXPECT_LT(difference(), 1e-6) << "bypassed: the dry input";
    play({MIDIMessage::programChange(0, 5)});
    EXPECT_GT(difference(), 1e-3) << "engaged again";

    // A key learnt through the application's key path.
    QTest::mouseClick(bypass->keyButton(), Qt::LeftButton);
    midi.main().pump();
    EXPECT_TRUE(midi.controller->ingestKey("z", {KeyModifiers::shift}));
    midi.main().pump();
    processEvents();
    // The key joins the program change instead of replacing it, and clearing one below leaves the
    // other.
    EXPECT_EQ(bypass->status(), "PC 5 \u00b7 ch 1 \u00b7 Key \u21e7Z");
    QTest::mouseClick(bypass->clearPCButton(), Qt::LeftButton);
    midi.main().pump();
    EXPECT_EQ(bypass->status(), "Key \u21e7Z");
    EXPECT_FALSE(shown(bypass->clearPCButton()));
}

TEST_F(MappingSheetTest, EveryWayOfClosingEndsLearn) {
    // The name in each pair labels the failure messages, as the same checks run for each way of
    // closing.
    const auto ways = std::vector<std::pair<const char*, std::function<void(MIDIMappingSheet&)>>>{
        {"Done", [](MIDIMappingSheet& view) { QTest::mouseClick(view.doneButton(), Qt::LeftButton); }},
        {"Escape", [](MIDIMappingSheet& view) { QTest::keyClick(&view, Qt::Key_Escape); }},
        {"close button", [](MIDIMappingSheet& view) { view.close(); }},
    };
    for (const auto& [what, close] : ways) {
        auto view = sheet();
        QTest::mouseClick(view->switchRow("Rig Mute")->pcButton(), Qt::LeftButton);
        midi.main().pump();
        // Learn has to be running before the sheet closes, or the check that it ended would prove
        // nothing.
        ASSERT_TRUE(midi.controller->learnTarget.get().has_value()) << what;
        close(*view);
        processEvents();
        // The unique pointer still owns the sheet after it closes, so it can be asked whether it
        // is visible.
        EXPECT_FALSE(view->isVisible()) << what;
        EXPECT_EQ(midi.controller->learnTarget.get(), std::nullopt) << what;
        // Read after closing, so the comparison covers only the next message. Had learn stayed on,
        // program 9 would have been mapped to the rig mute and the map would differ.
        const auto before = midi.fuzzmoor().midiMap.get();
        const bool muted = midi.fuzzmoor().rigMuted.get();
        play({MIDIMessage::programChange(0, 9)});
        EXPECT_EQ(midi.fuzzmoor().midiMap.get(), before) << what << ": dispatched, not learnt";
        EXPECT_EQ(midi.fuzzmoor().rigMuted.get(), muted) << what;
    }
}

TEST_F(MappingSheetTest, DevicesHintAndRowsFollowTheRig) {
    auto view = sheet();
    EXPECT_EQ(view->deviceLines(), QStringList{"No MIDI device detected"});
    EXPECT_TRUE(view->expressionHint()->isHidden()) << "a rig with a board";
    midi.backend->addSource("Foot Controller");
    midi.backend->addSource("Keys");
    midi.backend->drain();
    // New sources reach the sheet only through the controller's device poll, which the manual
    // clock has to bring on.
    midi.main().advance(MIDIController::detectionInterval);
    midi.main().pump();
    processEvents();
    EXPECT_EQ(view->deviceLines(), (QStringList{"Foot Controller", "Keys"}));
    const std::size_t rows = view->switchRows().size();
    grab(*view, "devices");

    // The fixture still holds the board, so the rows go because the rig dropped it, not because
    // the object was destroyed.
    midi.fuzzmoor().removeBoard(board);
    midi.main().pump();
    processEvents();
    EXPECT_EQ(view->switchRows().size(), rows - 4) << "the board's three rows and its pedal's are gone";
    EXPECT_EQ(view->ccRow("Overdrive \u00b7 Drive"), nullptr);
    EXPECT_FALSE(view->expressionHint()->isHidden());
    // Stops the test here on any other count, as the next line reads the first row.
    ASSERT_EQ(view->ccRows().size(), 1u);
    EXPECT_EQ(view->ccRows()[0]->label(), "Rig \u00b7 Volume");
    grab(*view, "no-boards");
}

/// On the test command's audio server: a JACK MIDI device stands in for the foot controller.
class MappingSheetJackTest : public UiTest {};

TEST_F(MappingSheetJackTest, AFootswitchLearntThroughTheSheetTogglesThePedal) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    SessionRig session;
    const auto board = session.fuzzmoor->appendPedal(PedalType("Overdrive"), session.fuzzmoor->addBoard());
    const std::shared_ptr<Pedal> overdrive = board->pedals().front();
    // Built by hand because the fixture's rig uses the loopback backend, while this test needs the
    // JACK one.
    auto controller = std::make_shared<MIDIController>(session.sharedEngine(), session.fuzzmoor, "Fuzzmoor",
                                                       std::make_shared<platform::JackMidiBackend>());
    controller->start();
    ASSERT_TRUE(controller->midi().isStarted());
    JackTestClient device(JackTestClient::midiDevice("fz-sheet-footswitch", 1, 0));
    const std::string port = device.midiPlayerPort(0);
    // The test makes no connection itself; it waits for the controller's input port to be linked
    // to the device. A program change played earlier could be lost.
    ASSERT_TRUE(eventually(device, [&] {
        return device.connections(port) == std::vector<std::string>{"Fuzzmoor:BrellinIn"};
    }));

    MIDIMappingSheet view(controller, session.fuzzmoor);
    view.resize(560, 640);
    view.show();
    processEvents();
    MappingSwitchRow* bypass = view.switchRow("Board 1 \u00b7 Overdrive \u00b7 Bypass");
    ASSERT_NE(bypass, nullptr);
    QTest::mouseClick(bypass->pcButton(), Qt::LeftButton);
    session.main().pump();
    device.playMidi(0, {{0, {0xC0, 5}}});  // program 5 on channel index 0
    // The message arrives in real time, so the main queue is pumped on each try until the learn
    // target empties, which marks the mapping as made.
    ASSERT_TRUE(eventually(device, [&] {
        session.main().pump();
        return !controller->learnTarget.get();
    }));
    session.main().pump();
    processEvents();
    EXPECT_EQ(bypass->status(), "PC 5 \u00b7 ch 1");

    // Comparing with the value read just before makes the check hold whichever state the pedal
    // starts from.
    const double before = overdrive->bypass();
    device.playMidi(0, {{0, {0xC0, 5}}});
    EXPECT_TRUE(eventually(device, [&] {
        session.main().pump();
        return overdrive->bypass() != before;
    })) << "the later program change toggles the pedal";
    controller->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
