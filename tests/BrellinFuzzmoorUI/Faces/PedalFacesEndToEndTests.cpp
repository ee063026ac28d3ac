// Pedal faces on a real rig: every registered kind's face (and the neural
// amp's) laid out and drawn with every row it can have; then faces played
// on the stepping driver, the render thread under the allocation guard: a
// knob drag heard and undone, the bypass footswitch, an amp's cabinet
// selector rebuilding its board, a neural model file chosen (and one whose
// rebuild fails), a control change learnt through the loopback MIDI device,
// and the rebuild action on chain pedals.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Neural/NeuralAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterButton.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NeuralModelFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using brellin::ui::ParameterKnob;

/// A guitar-like tone: a low string's fundamental and two overtones.
double tone(std::int64_t n) {
    // From sample index to seconds, so the tone depends on n alone and can be made again for any
    // stretch.
    const double t = static_cast<double>(n) / SessionRig::sampleRate;
    // The three amplitudes add up to 0.45 at most, so the input stays well inside full scale.
    return 0.3 * std::sin(2.0 * std::numbers::pi * 110.0 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
           0.05 * std::sin(2.0 * std::numbers::pi * 330.0 * t);
}

// Root of the mean square. At least one sample is needed, since the sum is divided by their
// number. The sum is kept in double so that many small squares do not lose precision.
double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Twice the level is about 6 dB more. A level of zero gives minus infinity, so it suits signals
// that sound.
double dB(double level) { return 20.0 * std::log10(level); }

/// A context whose edits go into `undo`.
ViewContext recordingInto(std::shared_ptr<UndoCoordinator> undo) {
    ViewContext context;
    context.undo = std::move(undo);
    return context;
}

QColor qColor(const FaceColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue));
}

/// Whether a knob's pointer, in the accent colour, crosses radius 15 at `angle` degrees from straight up.
bool pointerAt(const QImage& picture, const QPoint& centre, double angle) {
    // The angle runs clockwise from straight up and the picture's y grows downwards, hence plus
    // sine for x and minus cosine for y. At 67.5 degrees that is 14 to the right and 6 up, at
    // -67.5 it is 14 to the left and 6 up. The 3 by 3 square absorbs the rounding.
    const double radians = angle * std::numbers::pi / 180.0;
    const QPoint at(centre.x() + static_cast<int>(std::lround(15.0 * std::sin(radians))),
                    centre.y() - static_cast<int>(std::lround(15.0 * std::cos(radians))));
    return countPixels(picture, QRect(at - QPoint(1, 1), QSize(3, 3)), hueOf(brellin::ui::KitColors::accent(), 0.04)) > 0;
}

/// The four-track looper's twelve actions.
std::vector<MIDIMap::PedalActionKind> looperActions() {
    // The order sets the program numbers in bindingEverything(), which count up from 7, so these
    // twelve take 7 to 18.
    return {MIDIMap::LooperRecordStop{}, MIDIMap::LooperOverdubToggle{}, MIDIMap::LooperLoopToggle{},
            MIDIMap::LooperStop{},       MIDIMap::LooperCueStop{},       MIDIMap::LooperReverse{},
            MIDIMap::LooperSyncToggle{}, MIDIMap::LooperReset{},         MIDIMap::LooperTrack{0},
            MIDIMap::LooperTrack{1},     MIDIMap::LooperTrack{2},        MIDIMap::LooperTrack{3}};
}

/// A map that binds every control of the pedal, its bypass (a footswitch
/// and a key) and, where it has them, its transport and the looper's actions.
MIDIMap bindingEverything(const Pedal& pedal) {
    // Controllers count up from 20, one for each mappable control in order. Program 5 and the key
    // both mean the bypass, 6 the transport, and the looper's actions follow, so no two bindings
    // share a trigger.
    MIDIMap map;
    const std::size_t controls = pedal.ccMappableControls().size();
    for (std::size_t i = 0; i < controls; ++i)
        map.ccs.push_back(controllerBinding(static_cast<std::uint8_t>(20 + i), pedalControl(pedal, static_cast<std::int64_t>(i))));
    map.switches.push_back(programBinding(5, MIDIMap::PedalBypass{pedal.id()}));
    map.keys.push_back({"b", {KeyModifiers::shift}, MIDIMap::PedalBypass{pedal.id()}, std::nullopt});
    // Not every pedal has a transport. The cast asks the object itself, so the map never binds an
    // action that the pedal does not offer.
    if (dynamic_cast<const MIDITransportPedal*>(&pedal))
        map.switches.push_back(programBinding(6, MIDIMap::PedalAction{pedal.id(), MIDIMap::PedalPrimaryTransport{}}));
    if (faceContentOf(pedal) == FaceContent::looper) {
        std::uint8_t program = 7;
        for (const MIDIMap::PedalActionKind& kind : looperActions())
            map.switches.push_back(programBinding(program++, MIDIMap::PedalAction{pedal.id(), kind}));
    }
    return map;
}

/// What a face shows cut: texts cut on purpose (with their whole text as
/// tooltip) and texts cut or overflowing without.
struct Texts {
    // A text lands here only with an ellipsis and its whole text as tooltip. Every other shortfall
    // goes into `cut`, which the test wants empty.
    std::vector<std::string> elided;
    std::vector<std::string> cut;
};

// Measured in fractions of a pixel, and a text exactly as wide as its room still fits.
bool fits(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).horizontalAdvance(text) <= width;
}

// Walks all the parts of a face that carry text and compares what each should say with what it
// shows. Parts that shorten their text themselves give both versions, while the others pass the
// same text twice, so that only the measured width can fault them.
Texts textsOf(PedalView& face) {
    Texts texts;
    const QString ellipsis(QChar(0x2026));
    const auto check = [&](const QString& whole, const QString& shown, const QString& tooltip, bool fitsWhole,
                           const char* what) {
        // Whole is not enough: a text shown in full but wider than its room would overflow, so
        // both conditions must hold.
        if (shown == whole && fitsWhole) return;
        const std::string name = std::string(what) + " \"" + whole.toStdString() + "\"";
        if (shown.endsWith(ellipsis) && tooltip == whole) texts.elided.push_back(name);
        else texts.cut.push_back(name);
    };
    const QFont caption = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
    for (ParameterKnob* knob : face.findChildren<ParameterKnob*>()) {
        const QString whole = QString::fromStdString(knob->label());
        check(whole, knob->shownCaption(), knob->toolTip(), fits(caption, whole, knob->width()), "knob");
    }
    for (DynamicCaption* label : face.findChildren<DynamicCaption*>())
        check(label->captionText(), label->shownText(), label->toolTip(),
              fits(faceFont(11, false), label->captionText(), label->width()), "caption");
    for (PedalSelectorKnobView* selector : face.findChildren<PedalSelectorKnobView*>()) {
        // The label and every stop's title are measured, not just the current one, because turning
        // the knob can bring up any of them.
        QStringList all{QString::fromStdString(selector->selector().label)};
        for (const auto& stop : selector->selector().stops) all << QString::fromStdString(stop.title);
        for (const QString& text : all) check(text, text, {}, fits(caption, text, selector->width()), "selector");
    }
    for (PedalSwitchView* view : face.findChildren<PedalSwitchView*>()) {
        check(view->labelText(), view->labelText(), {}, fits(faceFont(11, false), view->labelText(), view->width()),
              "switch");
        // Each option has to fit its own segment of the switch, not the switch as a whole.
        for (std::size_t i = 0; i < view->pedalSwitch().options.size(); ++i) {
            const QString title = QString::fromStdString(view->pedalSwitch().options[i].title);
            check(title, title, {}, fits(faceFont(11, true), title, view->segmentRect(static_cast<int>(i)).width()),
                  "switch option");
        }
    }
    for (VerticalParameterSlider* fader : face.findChildren<VerticalParameterSlider*>()) {
        const QString label = QString::fromStdString(fader->label());
        check(label, label, {}, fits(faceFont(9, true), label, fader->width()), "fader");
        check(fader->valueText(), fader->valueText(), {}, fits(faceFont(9, false, true), fader->valueText(), fader->width()),
              "fader value");
    }
    // A button narrower than its size hint has no room for its label, so the width is compared and
    // no text is measured.
    for (brellin::ui::ParameterButton* button : face.findChildren<brellin::ui::ParameterButton*>())
        if (button->width() < button->sizeHint().width()) texts.cut.push_back("push button");
    if (QPushButton* load = face.loadModelButton(); load && load->width() < load->sizeHint().width())
        texts.cut.push_back("Load Model");
    if (face.modelName()) {
        // The expected text is worked out from the pedal and not from the face: the file name
        // without its folders, or the placeholder when the path is unset or empty.
        const std::optional<std::string>& path = face.pedal()->resourcePath();
        const QString whole = path && !path->empty()
                                  ? QString::fromStdString(std::filesystem::path(*path).filename().string())
                                  : QStringLiteral("No model loaded");
        check(whole, face.modelNameText(), face.modelName()->toolTip(),
              fits(faceFont(11, false), whole, face.modelName()->width()), "model name");
    }
    // The timeline shortens its own status, so no width is measured here: only a difference
    // between the whole and the shown text counts.
    if (const LooperTimelineView* timeline = face.timeline()) {
        const QString readout = QString::fromStdString(
            lengthText(timeline->snapshot().lengthSeconds, timeline->snapshot().lengthBeats));
        check(readout, timeline->readoutText(), {}, true, "timeline readout");
        const QString status = QString::fromStdString(timeline->snapshot().stateDescription);
        check(status, timeline->shownStatus(), timeline->toolTip(), true, "timeline status");
    }
    if (PedalMappingStrip* strip = face.mappingStrip())
        for (int i = 0; i < static_cast<int>(strip->rows().size()); ++i) {
            const QString whole = QString::fromStdString(strip->rows()[static_cast<std::size_t>(i)].label);
            // A shortened label is handed its whole text as the tooltip, so it passes as cut on
            // purpose provided it ends in the ellipsis.
            check(whole, strip->shownLabel(i), strip->shownLabel(i) == whole ? QString() : whole, true, "mapping row");
        }
    return texts;
}

class PedalFacesTest : public UiTest {};

// Each kind gets a board of its own, a face with every binding it can have, and the same series of
// checks on geometry, texts and colours. The trace names the kind, so a failure in the loop can be
// told apart.
TEST_F(PedalFacesTest, EveryKindsFaceFitsItsWidthWithNothingOverlappingAndNoTextCutUnasked) {
    SessionRig rig;
    // Registered before the names are read below, or the neural amp would be missing from the
    // list. The registration ends with the test.
    const ScopedPedalRegistration neural(PedalType::neuralAmp, PedalKind::of<NeuralAmpPedal>());
    // The registered kinds, the neural amp among them for this test.
    std::vector<std::string> kinds = PedalRegistry::builtIn().names();
    // Sorted so that the list of cut texts printed at the end comes in a steady order.
    std::sort(kinds.begin(), kinds.end());
    const std::set<std::string> amps = {"California", "British", "Boutique Lead", "Cali Hi-Gain", "Jazz Clean",
                                        "Fullerton Reverb"};
    std::vector<std::string> elided;
    for (const std::string& kind : kinds) {
        if (kind.rfind("Test ", 0) == 0) continue;  // the session's own test kinds
        SCOPED_TRACE(kind);
        const auto board = rig.fuzzmoor->appendPedal(PedalType(kind), rig.fuzzmoor->addBoard());
        ASSERT_EQ(board->pedals().size(), 1u);
        const std::shared_ptr<Pedal> pedal = board->pedals().front();
        ViewContext context;
        context.undo = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
        // Binding everything gives the mapping strip its tallest form, the hardest case for the
        // layout.
        context.controlMappingMap = bindingEverything(*pedal);
        PedalView face(pedal, context);
        show(face, face.size());
        const QImage picture = grab(face, kind);

        EXPECT_EQ(face.width(), faceWidth(faceFactsOf(*pedal)));
        // A second rule written by hand, independent of faceWidth(): the looper 660, two units or
        // more 330, everything else 252. It would catch an error that the comparison above shares
        // with the code, and a kind widened by its switches or sliders.
        const int handWidth = kind == "Looper" ? 660 : pedal->widthUnits() >= 2 ? 330 : 252;
        EXPECT_EQ(face.width(), handWidth);
        if (kind == "Overdrive") {
            EXPECT_EQ(face.width(), 252);
        }
        // These are named because their two units are a fact of the pedals: were widthUnits() to
        // change, the rule above would follow it and still pass.
        if (kind == "Cabinet" || amps.contains(kind)) {
            EXPECT_EQ(face.width(), 330);
        }
        EXPECT_EQ(face.namePlateText().toStdString(), pedal->displayName());

        // The search reaches nested children too, so each position is mapped to the face before it
        // is compared. Hidden parts and separate windows take up no room on the face and are
        // passed over.
        for (const QWidget* part : face.findChildren<QWidget*>()) {
            if (!part->isVisibleTo(&face) || part->isWindow()) continue;
            const QRect inFace(part->mapTo(&face, QPoint(0, 0)), part->size());
            EXPECT_TRUE(face.rect().contains(inFace))
                << part->metaObject()->className() << " at " << inFace.x() << "," << inFace.y() << " " << inFace.width()
                << "x" << inFace.height();
        }
        // Every pair within a row is compared once, with j starting behind i. Neighbouring rows
        // are not compared with each other here.
        for (const auto& row : face.controlRows())
            for (std::size_t i = 0; i < row.size(); ++i)
                for (std::size_t j = i + 1; j < row.size(); ++j)
                    EXPECT_FALSE(row[i]->geometry().intersects(row[j]->geometry()))
                        << row[i]->metaObject()->className() << " and " << row[j]->metaObject()->className();

        const Texts texts = textsOf(face);
        EXPECT_TRUE(texts.cut.empty()) << testing::PrintToString(texts.cut);
        for (const std::string& text : texts.elided) elided.push_back(kind + ": " + text);

        // The lamp sits inside other widgets, so its centre is mapped to the face, where the
        // picture was taken. A new pedal is engaged, hence green.
        const QPoint lamp = face.lamp()->mapTo(&face, face.lamp()->rect().center());
        EXPECT_TRUE(hueOf(brellin::ui::KitColors::meterGreen(), 0.05)(picture.pixelColor(lamp)))
            << describe(picture.pixelColor(lamp));
        // Three pixels below the top edge, in the middle, where the face's own colour shows bare.
        const QColor top = qColor(pedalFaceColor(pedal->displayName()));
        EXPECT_TRUE(pixelNear(picture, face.width() / 2, 3, top, 3)) << describe(picture.pixelColor(face.width() / 2, 3));
        const std::size_t rows = face.mappingStrip()->rows().size();
        // One row for each control and one for the bypass, whose program and key share it, then
        // one for a transport and twelve for the looper's actions.
        EXPECT_EQ(rows, pedal->ccMappableControls().size() + 1 + (dynamic_cast<MIDITransportPedal*>(pedal.get()) ? 1 : 0) +
                            (kind == "Looper" ? 12 : 0));

        // Each kind starts on a rig without the boards of the kinds before it.
        rig.fuzzmoor->removeBoard(board);
    }
    // Kept for whoever reads the run: what the faces cut on purpose.
    std::printf("Cut on purpose: %s\n", testing::PrintToString(elided).c_str());
}

/// An Overdrive on a board on the stepping driver, the tone on live input 0.
struct OverdriveRig {
    // The master gain is set and the pedal at hand before rendering starts, so a test can go
    // straight to levels and clicks.
    OverdriveRig() {
        board = rig.fuzzmoor->appendPedal(PedalType("Overdrive"), rig.fuzzmoor->addBoard());
        pedal = board->pedals().front();
        // The board's own level at 1, so a bypassed pedal leaves the dry input as it is.
        rig.fuzzmoor->sessionGraph().outputMasters.front()->masterGainNode()->update(1.0);
        rig.start();
        rig.setInput(tone);
    }
    // The first knob is Drive, which the drag test confirms by its label.
    std::shared_ptr<brellin::UIParamNode> drive() const { return pedal->knobs().front().node; }
    /// The output's level once a change has settled.
    double level() {
        // The first stretch is rendered and thrown away so that smoothing after a change does not
        // colour the second, longer one, which is measured.
        rig.renderGuarded(8, {0});
        return dB(rms(rig.renderGuarded(16, {0}).at(0)));
    }
    // Declared first and so destroyed last: the board and the pedal held below are let go while
    // the rig still stands.
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<Pedal> pedal;
};

// A fresh rig set straight to the value gives the level that the dragged pedal has to match, free
// of any history.
double overdriveLevelAt(double drive) {
    OverdriveRig reference;
    reference.drive()->update(drive);
    return reference.level();
}

// One value is followed through four places: the node, the sound, the undo stack and the pointer
// in the picture. Undo must bring all of them back, not the number alone.
TEST_F(PedalFacesTest, ADriveDragIsHeardAndOneUndoPutsKnobAndSoundBack) {
    OverdriveRig od;
    const auto history = std::make_shared<UndoCoordinator>(od.rig.fuzzmoor);
    // Set before the face exists and without the history, so the drag is the only edit recorded.
    // With a range from 1 to 20, 5.75 is a quarter of the way up, which puts the pointer at -67.5
    // degrees of a sweep from -135 to 135.
    od.drive()->update(5.75);
    const double before = od.level();
    PedalView face(od.pedal, recordingInto(history));
    show(face, face.size());
    ParameterKnob& knob = *face.knob(0);
    ASSERT_EQ(knob.label(), "Drive");
    const QPoint centre = knob.mapTo(&face, knob.faceRect().center());
    EXPECT_TRUE(pointerAt(grab(face, "at-5.75"), centre, -67.5));

    // The drag of 100 moves half the range, 9.5, from 5.75 to 15.25.
    dragKnob(knob, 100);
    EXPECT_DOUBLE_EQ(od.drive()->value(), 15.25);
    EXPECT_NEAR(od.level(), overdriveLevelAt(15.25), 0.1);
    // Without a clear distance between the two settings, the match with the reference would prove
    // nothing about the drag.
    EXPECT_GT(std::fabs(od.level() - before), 0.5) << "the two settings sound apart";
    // One entry for the whole drag, not one for each mouse move, which is why a single undo is
    // enough.
    ASSERT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(std::get<ParameterEdit>(history->undoStack().back()), (ParameterEdit{.label = "Drive",
                                                                                  .pedalID = od.pedal->id(),
                                                                                  .group = PedalControlGroup::knob,
                                                                                  .controlLabel = "Drive",
                                                                                  .oldValue = 5.75,
                                                                                  .newValue = 15.25}));
    EXPECT_TRUE(pointerAt(grab(face, "at-15.25"), centre, 67.5));

    // Undo writes the node, and the pump then lets the knob hear of it before the picture is
    // taken.
    history->undo();
    od.rig.main().pump();
    EXPECT_EQ(od.drive()->value(), 5.75);
    EXPECT_TRUE(pointerAt(grab(face, "undone"), centre, -67.5));
    EXPECT_NEAR(od.level(), before, 0.1);
}

// The bypass is judged by the sound: the output is compared sample by sample with the dry bus
// recorded in the same render, not with the tone computed again.
TEST_F(PedalFacesTest, TheFootswitchBypassesToTheDryInputRecordingNothingAndASecondClickBringsTheSoundBack) {
    OverdriveRig od;
    const auto history = std::make_shared<UndoCoordinator>(od.rig.fuzzmoor);
    const double engaged = od.level();
    PedalView face(od.pedal, recordingInto(history));
    show(face, face.size());
    // The pump belongs to the click: without it the lamp in the picture would still show the state
    // before.
    const auto click = [&] {
        QTest::mouseClick(face.footswitch(), Qt::LeftButton, {}, QPoint(22, 22));
        od.rig.main().pump();
    };
    click();
    EXPECT_EQ(od.pedal->bypassNode()->value(), 1.0);
    od.rig.renderGuarded(8, {0});  // past the fade
    // The board's head bus carries the input before the pedal. Recording it along with output 0
    // keeps the two aligned to the sample.
    const int dry = static_cast<int>(od.board->headBus().index);
    const auto heard = od.rig.renderGuarded(4, {0, dry});
    // Equality this close holds because the rig set the master gain to 1, so the board adds no
    // level of its own.
    for (std::size_t n = 0; n < heard[0].size(); ++n) ASSERT_NEAR(heard[0][n], heard[1][n], 1e-6) << n;
    const QImage picture = grab(face, "bypassed");
    const QPoint lamp = face.lamp()->mapTo(&face, face.lamp()->rect().center());
    EXPECT_TRUE(pixelNear(picture, lamp.x(), lamp.y(), QColor(38, 38, 38), 3)) << describe(picture.pixelColor(lamp));
    EXPECT_TRUE(history->undoStack().empty());

    click();
    EXPECT_EQ(od.pedal->bypassNode()->value(), 0.0);
    EXPECT_NEAR(od.level(), engaged, 0.1);
}

// Follows one turn of the selector from its place on the face to the new board and its sound. The
// rebuild replaces both board and pedal, so everything after the turn is fetched from the rig
// again.
TEST_F(PedalFacesTest, AnAmpsCabinetStandsRightOfTheFootswitchAndTurningItRebuildsTheBoardOnceUnrecorded) {
    SessionRig rig({}, InputSource::liveInput(0));
    auto board = rig.fuzzmoor->appendPedal(PedalType("California"), rig.fuzzmoor->addBoard());
    const std::shared_ptr<Pedal> amp = board->pedals().front();
    rig.start();
    rig.setInput(tone);
    // The start is rendered and dropped, so `before` holds the amp once it has settled.
    rig.renderGuarded(8, {0});
    const std::vector<float> before = rig.renderGuarded(8, {0}).at(0);

    const auto history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    int rebuilds = 0;
    ViewContext context = recordingInto(history);
    const ViewContext::PedalRebuildAction rebuild = makePedalRebuildAction(rig.fuzzmoor);
    // The real action is wrapped, not replaced: the count shows how often the face asks, while the
    // board is truly rebuilt.
    context.pedalRebuildAction = [&](const std::shared_ptr<Pedal>& pedal) {
        ++rebuilds;
        return rebuild(pedal);
    };
    // On the heap because it is given to deleteLater() further down, which must not be used on an
    // object on the stack.
    auto* face = new PedalView(amp, context);
    show(*face, face->size());
    grab(*face, "amp");
    PedalSelectorKnobView* cab = face->inlineSelector();
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(cab->selector().label, "Cab");
    // The lone selector moved beside the footswitch, so it must not appear a second time in the
    // row of its own.
    EXPECT_TRUE(face->selectorRow().empty());
    const QRect footswitch = face->footswitch()->geometry();
    EXPECT_GT(cab->geometry().center().x(), footswitch.center().x());
    // Two spans overlap when each begins above the other's end, so the two parts need not have the
    // same height to share a row.
    EXPECT_TRUE(cab->geometry().top() < footswitch.bottom() && footswitch.top() < cab->geometry().bottom())
        << "the same row";

    const int stop = cab->currentIndex();
    // One gesture may pass several stops, yet the rebuild must run once, not for each stop.
    dragSelector(*cab);
    EXPECT_NE(cab->currentIndex(), stop);
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(rig.fuzzmoor->boards.get().size(), 1u);
    const auto rebuilt = rig.fuzzmoor->boards.get().front();
    EXPECT_NE(rebuilt, board) << "a new board";
    // The pedal is a new object but keeps its id, so bindings and edits that name the pedal by id
    // still find it.
    EXPECT_EQ(rebuilt->pedals().front()->id(), amp->id());
    EXPECT_TRUE(history->undoStack().empty());
    face->deleteLater();  // as its container would, once the handler is done
    processEvents();

    // The rebuilt board settles too before it is measured, with the same lengths as before, so the
    // two recordings can be compared index by index.
    rig.renderGuarded(8, {0});
    const std::vector<float> after = rig.renderGuarded(8, {0}).at(0);
    double difference = 0.0;
    for (std::size_t n = 0; n < after.size(); ++n)
        difference = std::max(difference, static_cast<double>(std::fabs(after[n] - before[n])));
    EXPECT_GT(difference, 1e-3) << "another cabinet sounds different";
}

// Sets up a neural amp without a model on a running rig, with a small model file ready to be
// chosen. The presenter catches the file chooser, so each test answers it by hand.
class NeuralFaceTest : public PedalFacesTest {
protected:
    NeuralFaceTest() {
        writeProteusFile(modelFile, NeuralModelRecipe{.hiddenSize = 8, .weightScale = 0.5});
        board = rig.fuzzmoor->appendPedal(PedalType::neuralAmp, rig.fuzzmoor->addBoard());
        rig.start();
        masterAtOne();
        rig.setInput(tone);
    }
    // Looked up afresh at each call, because a rebuild puts a new board and a new pedal in place
    // of the old. A pointer kept from before would describe a pedal no longer playing.
    std::shared_ptr<Pedal> neural() const { return rig.fuzzmoor->boards.get().front()->pedals().front(); }
    /// The board's own level at 1, so a pass-through leaves the dry input as it is.
    void masterAtOne() { rig.fuzzmoor->sessionGraph().outputMasters.front()->masterGainNode()->update(1.0); }
    /// The largest difference between the board's output and its dry input.
    double wetness() {
        masterAtOne();  // a rebuilt board's new master starts at its default
        const auto current = rig.fuzzmoor->boards.get().front();
        // Dropped, so that a fade after a rebuild or a gain change does not count as a difference.
        rig.renderGuarded(4, {0});
        // Output and dry bus come from one render, so a pass-through leaves a difference near zero
        // and any processing shows.
        const auto heard = rig.renderGuarded(4, {0, static_cast<int>(current->headBus().index)});
        double most = 0.0;
        for (std::size_t n = 0; n < heard[0].size(); ++n)
            most = std::max(most, static_cast<double>(std::fabs(heard[0][n] - heard[1][n])));
        return most;
    }

    // Stands before the rig so that the kind is known when the constructor appends it, and is
    // withdrawn only after the rig is gone.
    const ScopedPedalRegistration _kind{PedalType::neuralAmp, PedalKind::of<NeuralAmpPedal>()};
    TempFolder folder;
    // Built from the folder, which therefore has to be declared above it.
    const std::filesystem::path modelFile = folder / "crunch-capture.json";
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
    FakePresenter presenter;
    LogCapture log;
};

// The same pedal goes through cancel and then choice, so the count of rebuilds and the path tell a
// chooser that was answered with nothing from one that was answered with a file.
TEST_F(NeuralFaceTest, AChosenModelFileIsShownAndHeardAndCancelChangesNothing) {
    int rebuilds = 0;
    ViewContext context;
    context.presenter = &presenter;
    const ViewContext::PedalRebuildAction rebuild = makePedalRebuildAction(rig.fuzzmoor);
    context.pedalRebuildAction = [&](const std::shared_ptr<Pedal>& pedal) {
        ++rebuilds;
        return rebuild(pedal);
    };
    auto* face = new PedalView(neural(), context);
    show(*face, face->size());
    EXPECT_EQ(face->modelNameText(), "No model loaded");
    EXPECT_LT(wetness(), 1e-6) << "a pass-through without a model";

    // The button is really clicked here, to prove that it opens the chooser. The second round
    // calls chooseModel() directly.
    QTest::mouseClick(face->loadModelButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].mode, brellin::ui::FileChooserRequest::Mode::open);
    // No value stands for cancel: neither a rebuild nor a change of path may follow.
    presenter.answerChooser(std::nullopt);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(neural()->resourcePath(), std::nullopt);

    face->chooseModel();
    presenter.answerChooser(modelFile.string());
    EXPECT_EQ(rebuilds, 1);
    // The face still belongs to the pedal from before the rebuild and already shows the file name.
    // The next check looks at the new pedal, which must have the path as well.
    EXPECT_EQ(face->modelNameText(), "crunch-capture.json");
    grab(*face, "loaded");
    EXPECT_EQ(neural()->resourcePath(), modelFile.string()) << "the rebuilt pedal keeps the path";
    EXPECT_GT(wetness(), 1e-3) << "the capture plays";
    face->deleteLater();
    processEvents();
}

// The model is chosen on the first pedal, while the second makes the board's rebuild fail. What
// must survive is the earlier path, on the pedal, on the face and in the state captured for
// saving.
TEST_F(NeuralFaceTest, AModelWhoseRebuildFailsLeavesThePreviousPathInThePedalAndTheSavedRig) {
    // A second pedal on the board that fails every build from now on.
    auto armedBoard = rig.fuzzmoor->appendPedal(PedalType(ArmedThrowingTestPedal::typeName), rig.fuzzmoor->boards.get().front());
    // The first pedal on the board is the neural amp, not the one that throws.
    const std::shared_ptr<Pedal> pedal = armedBoard->pedals().front();
    // Set by hand without a rebuild, so the file need not exist. It only has to be recognised
    // afterwards.
    pedal->setResourcePath("/nowhere/previous.json");
    // Armed only once the board stands, since appending the pedal has to build it too.
    ArmedThrowingTestPedal::arm(true);
    ViewContext context;
    context.presenter = &presenter;
    context.pedalRebuildAction = makePedalRebuildAction(rig.fuzzmoor);
    PedalView face(pedal, context);
    show(face, face.size());
    EXPECT_EQ(face.modelNameText(), "previous.json");

    // The new path has to be on the pedal when the rebuild is tried, and is taken back when that
    // fails.
    face.chooseModel();
    presenter.answerChooser(modelFile.string());
    EXPECT_EQ(pedal->resourcePath(), std::optional<std::string>("/nowhere/previous.json"));
    EXPECT_EQ(face.modelNameText(), "previous.json");
    EXPECT_EQ(rig.fuzzmoor->boards.get().front(), armedBoard) << "the old board stays";
    const std::vector<std::string> lines = log.lines();
    // Exactly one line, which must hold the pedal's own message, so the cause of the failure
    // reaches the log and is not reported twice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("[Fuzzmoor] board rebuild after model change failed: ", 0) == 0 &&
                                       line.find(ArmedThrowingTestPedal::message) != std::string::npos;
                            }),
              1)
        << testing::PrintToString(lines);
    // The captured state is checked on its own: it is what a saved rig would hold, and a rejected
    // model must not come back with it.
    const FuzzmoorState saved = rig.fuzzmoor->captureState();
    const auto& segment = std::get<PedalState>(saved.boards.at(0).segments.at(0));
    EXPECT_EQ(segment.resourcePath, std::optional<std::string>("/nowhere/previous.json"));
    // The switch belongs to the class and not to one pedal, so left on it would break builds in
    // later tests.
    ArmedThrowingTestPedal::arm(false);
}

// A message travels from the loopback device through the controller to the map and the node, and
// from there to the face. The first one is learnt, the second plays the knob.
TEST_F(PedalFacesTest, AControlChangeLearntForDriveShowsItsBadgeAndMovesTheKnob) {
    MIDIControllerRig midi;
    const auto board = midi.fuzzmoor().appendPedal(PedalType("Overdrive"), midi.fuzzmoor().addBoard());
    const std::shared_ptr<Pedal> pedal = board->pedals().front();
    midi.controller->start();
    ViewContext context;
    context.controlMappingMap = midi.fuzzmoor().midiMap.get();
    PedalView face(pedal, context);
    show(face, face.size());
    // The window's part: the map, when it changes, reaches the face's context.
    brellin::ui::ViewSubscriptions window;
    // The context is a copy made when the face was built, so a new map has to be written into it
    // and handed over again. The subscriptions are declared after the face and go first, so no
    // change is delivered to a face already destroyed.
    window.observe(midi.fuzzmoor().midiMap, [&](const std::optional<MIDIMap>& map) {
        context.controlMappingMap = map;
        face.setContext(context);
    });
    EXPECT_TRUE(face.mappingStrip()->rows().empty());

    // Control 0 is Drive, and the learn waits for the next controller message, so it has to be
    // armed before the message is sent.
    midi.controller->armCCLearn(pedalControl(*pedal, 0));
    midi.send({brellin::MIDIMessage::controlChange(0, 74, 10)});
    // In this order the controller takes in the message, the main queue passes the new map on, and
    // the events let the strip lay itself out.
    midi.settle();
    midi.main().pump();
    processEvents();
    ASSERT_EQ(face.mappingStrip()->rows().size(), 1u);
    EXPECT_EQ(face.mappingStrip()->rows()[0],
              (PedalMappingRow{"cc-0", "Drive", {{"cc", MappingBadgeKind::controlChange, "CC74"}}}));
    const QImage learnt = grab(face, "learnt");
    // The strip gives the badge in its own coordinates, while the picture is of the face, so the
    // corner is mapped and the size kept.
    const QRect badge(face.mappingStrip()->mapTo(&face, face.mappingStrip()->badgeRect(0, 0).topLeft()),
                      face.mappingStrip()->badgeRect(0, 0).size());
    // QRect's right() is the last column inside it, hence the 1 taken off beside the padding.
    EXPECT_EQ(badge.right(), face.width() - 1 - facePadding) << "at the strip's trailing edge";
    EXPECT_GT(countPixels(learnt, badge, near(MappingBadge::color(MappingBadgeKind::controlChange), 3)), 20);

    // 127 is the top of a controller's range and takes Drive to its upper end, 20.
    midi.send({brellin::MIDIMessage::controlChange(0, 74, 127)});
    midi.settle();
    midi.main().pump();
    EXPECT_EQ(pedal->knobs().front().node->value(), 20.0);
    ParameterKnob& knob = *face.knob(0);
    // The right end of the knob's sweep, 135 degrees.
    EXPECT_TRUE(pointerAt(grab(face, "at-20"), knob.mapTo(&face, knob.faceRect().center()), 135.0));
}

// Three answers of the action are told apart: true for a pedal that is on no board, false with a
// log line for a rebuild that failed, and true again without a coordinator.
TEST_F(PedalFacesTest, TheRebuildActionLeavesAPedalFoundNowhereAloneAndLogsAFailedBoard) {
    SessionRig rig;
    LogCapture log;
    const ViewContext::PedalRebuildAction rebuild = makePedalRebuildAction(rig.fuzzmoor);
    EXPECT_TRUE(rebuild(std::make_shared<IdentityTestPedal>())) << "nothing to do";
    EXPECT_TRUE(rig.fuzzmoor->boards.get().empty());

    // Built while disarmed and armed only afterwards, so the board exists and just the rebuild
    // fails.
    const auto board = rig.fuzzmoor->appendPedal(PedalType(ArmedThrowingTestPedal::typeName), rig.fuzzmoor->addBoard());
    ArmedThrowingTestPedal::arm(true);
    EXPECT_FALSE(rebuild(board->pedals().front()));
    ArmedThrowingTestPedal::arm(false);
    // Compared by pointer: the very same board must still be there, not one built again.
    EXPECT_EQ(rig.fuzzmoor->boards.get(), std::vector<std::shared_ptr<PedalBoard>>{board});
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("[Fuzzmoor] board rebuild after model change failed: ", 0) == 0;
                            }),
              1)
        << testing::PrintToString(lines);

    EXPECT_TRUE(makePedalRebuildAction({})(board->pedals().front())) << "without a coordinator, nothing";
}

// The same gesture as on the amp, but the pedal stands in the chain before the boards, where no
// board holds it, so the action has to find it there and rebuild that chain.
TEST_F(PedalFacesTest, ARebuildingSelectorOnAPreBoardPedalRebuildsItsChainAndIsHeard) {
    SessionRig rig({}, InputSource::liveInput(0));
    rig.fuzzmoor->finalizeBoard(rig.fuzzmoor->addBoard());
    rig.fuzzmoor->appendPrePedal(PedalType("Cabinet"));
    rig.start();
    rig.setInput(tone);
    rig.renderGuarded(8, {0});
    const std::vector<float> before = rig.renderGuarded(8, {0}).at(0);

    const std::shared_ptr<Pedal> cabinet = rig.fuzzmoor->preBoardPedals().at(0);
    ViewContext context;
    context.pedalRebuildAction = makePedalRebuildAction(rig.fuzzmoor);
    auto* face = new PedalView(cabinet, context);
    show(*face, face->size());
    // Unlike the amp's, this selector stands in the row of selectors and not beside the
    // footswitch.
    PedalSelectorKnobView* cab = face->selectorRow().at(0);
    ASSERT_EQ(cab->selector().label, "Cab");
    dragSelector(*cab);
    face->deleteLater();
    processEvents();

    const std::shared_ptr<Pedal> rebuilt = rig.fuzzmoor->preBoardPedals().at(0);
    EXPECT_NE(rebuilt, cabinet) << "the chain is built again";
    EXPECT_EQ(rebuilt->id(), cabinet->id());
    // The old pedal is still held here, so the value turned to on the face can be compared with
    // what the new pedal took over. A rebuild that fell back to the default stop would fail.
    EXPECT_EQ(rebuilt->effectSelectors().at(0).node->value(), cabinet->effectSelectors().at(0).node->value());
    // The rebuilt chain is given the same time to settle as the first one before its sound is
    // kept.
    rig.renderGuarded(8, {0});
    const std::vector<float> after = rig.renderGuarded(8, {0}).at(0);
    double difference = 0.0;
    for (std::size_t n = 0; n < after.size(); ++n)
        difference = std::max(difference, static_cast<double>(std::fabs(after[n] - before[n])));
    EXPECT_GT(difference, 1e-3) << "the new cabinet is heard";
}

}  // namespace
}  // namespace fuzzmoor::test
