// The MIDI indicator on a controller whose devices come and go on the
// loopback backend, the device poll moved on by the manual clock.
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorRules.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using namespace std::chrono_literals;

// Checks the functions that choose the MIDI indicator's symbol, count and help text, then the
// widget that shows them. The widget test runs a controller on a loopback rig, where added sources
// are noticed only after the manual clock passes the detection interval and the main queue is
// pumped. The widget's state is then read both through its accessors and by counting coloured
// pixels in a grabbed image.
TEST(MIDIIndicatorRulesTest, SymbolCountAndHelp) {
    EXPECT_EQ(indicatorSymbol(false), "pianokeys.inverse");
    EXPECT_EQ(indicatorSymbol(true), "pianokeys");
    EXPECT_EQ(indicatorCount({}), std::nullopt);
    // A single device gives no number, just as none does; three names give "3".
    EXPECT_EQ(indicatorCount({"One"}), std::nullopt);
    EXPECT_EQ(indicatorCount({"A", "B", "C"}), std::optional<std::string>("3"));
    EXPECT_EQ(indicatorHelp(false, {}), "No MIDI device detected");
    EXPECT_EQ(indicatorHelp(true, {"Pedal"}), "MIDI connected: Pedal");
    EXPECT_EQ(indicatorHelp(true, {"A", "B", "C"}), "MIDI connected: A, B, C");
}

class MIDIIndicatorViewTest : public UiTest {};

TEST_F(MIDIIndicatorViewTest, TurnsGreenWithACountAfterTheNextPollAndAClickOnlyRunsItsAction) {
    MIDIControllerRig midi;
    midi.controller->start();
    int taps = 0;
    MIDIIndicatorView indicator(midi.controller, [&] { ++taps; });
    show(indicator, indicator.sizeHint());
    EXPECT_EQ(indicator.symbol(), "pianokeys.inverse");
    EXPECT_EQ(indicator.toolTip(), "No MIDI device detected");
    EXPECT_TRUE(indicator.countText().isEmpty());
    const QImage none = grab(indicator, "none");
    // No green at all here, so the green counted after the poll proves a change of colour.
    EXPECT_EQ(countPixels(none, indicator.symbolRect(), hueOf(brellin::ui::KitColors::green(), 0.04)), 0);
    EXPECT_GT(countPixels(none, indicator.symbolRect(),
                          [](const QColor& c) {
                              // Near-equal channels mean grey and the floor of 90 drops dark
                              // pixels: (128, 130, 127) counts, (60, 60, 60) does not.
                              return c.red() > 90 && std::abs(c.red() - c.green()) < 6 && std::abs(c.red() - c.blue()) < 6;
                          }),
              10)
        << "a grey, half-white symbol";

    midi.backend->addSource("Foot Controller");
    midi.backend->addSource("Keys");
    midi.backend->drain();
    EXPECT_FALSE(indicator.connected()) << "nothing before the next poll";
    midi.main().advance(MIDIController::detectionInterval);
    midi.main().pump();  // the poll's notifications, posted to the main thread
    processEvents();
    EXPECT_TRUE(midi.controller->isConnected.get());
    EXPECT_TRUE(indicator.connected());
    EXPECT_EQ(indicator.symbol(), "pianokeys");
    EXPECT_EQ(indicator.countText(), "2");
    EXPECT_EQ(indicator.toolTip(), "MIDI connected: Foot Controller, Keys");
    // The widget was sized from its hint while it had no count, so it takes the new hint before
    // the count's pixels are examined.
    indicator.resize(indicator.sizeHint());
    const QImage two = grab(indicator, "two");
    EXPECT_GT(countPixels(two, indicator.symbolRect(), hueOf(brellin::ui::KitColors::green(), 0.04)), 10);
    EXPECT_GT(countPixels(two, indicator.countRect(), hueOf(brellin::ui::KitColors::green(), 0.04)), 3)
        << "green count pixels";

    // Kept from before the click, to show that the click leaves the learn state alone.
    const auto learn = midi.controller->learnTarget.get();
    QTest::mouseClick(&indicator, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(midi.controller->learnTarget.get(), learn);
    EXPECT_TRUE(midi.controller->isConnected.get());
}

}  // namespace
}  // namespace fuzzmoor::test
