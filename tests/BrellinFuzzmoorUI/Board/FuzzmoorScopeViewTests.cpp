// The output scope panel on a session rig: the legend the engine's channel
// layout gives (labels and colours, matching the oscilloscope's lanes), the
// legend and a new, empty oscilloscope after the channels change, and the
// oscilloscope kept while the tap stays the same.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/Board/ScopeLegend.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace fuzzmoor::ui;

// Builds the legend from the engine's tap and the rig's lane labels without a panel, so the rules
// can be checked apart from the widget.
std::vector<ScopeLegendEntry> legendOf(Fuzzmoor& fuzzmoor) {
    const auto tap = fuzzmoor.scopeTap.get();
    // Without a tap nothing is captured, and the legend is empty.
    if (!tap) return {};
    return scopeLegend(tap->buses(), [&fuzzmoor](int bus) { return fuzzmoor.scopeLaneLabel(bus); });
}

// The loudest absolute sample over all lanes; no lanes, or lanes without samples, give 0, which is
// how an empty oscilloscope reads below.
float peakOf(const std::vector<std::vector<float>>& lanes) {
    float peak = 0.0f;
    for (const auto& lane : lanes)
        for (const float sample : lane) peak = std::max(peak, std::abs(sample));
    return peak;
}

// Colours go by place in the capture, inputs first, and start again after four: with 2 in and 4
// out the fifth channel, "Out 2", is cyan like the first. So the same output changes colour when
// inputs are added.
TEST(ScopeLegendTest, EachCapturedChannelIsLabelledByTheRigAndColouredByItsPlaceInTheCapture) {
    // Left unscoped so that the names convert to the plain lane numbers 0 to 3, which both the
    // legend entries and the palette lookup take.
    enum { cyan, orange, green, yellow };
    const struct {
        int inputs;
        int outputs;
        std::vector<ScopeLegendEntry> legend;
    } cases[] = {
        {0, 2, {{"Out L", cyan}, {"Out R", orange}}},
        {1, 2, {{"In 0", cyan}, {"Out L", orange}, {"Out R", green}}},
        {2, 4,
         {{"In 0", cyan}, {"In 1", orange}, {"Out L", green}, {"Out R", yellow}, {"Out 2", cyan}, {"Out 3", orange}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out");
        // A new rig for each row, because the channel counts go in through the configuration the
        // engine is made from.
        SessionRig rig([&c](brellin::SynthesisEngineConfig& config) {
            config.numInputChannels = c.inputs;
            config.numOutputChannels = c.outputs;
        });
        EXPECT_EQ(legendOf(*rig.fuzzmoor), c.legend);
    }
    // The palette the dots take is the one the oscilloscope draws its lanes in.
    EXPECT_EQ(brellin::ui::KitColors::lane(cyan), brellin::ui::KitColors::cyan());
    EXPECT_EQ(brellin::ui::KitColors::lane(orange), brellin::ui::KitColors::orange());
    EXPECT_EQ(brellin::ui::KitColors::lane(green), brellin::ui::KitColors::green());
    EXPECT_EQ(brellin::ui::KitColors::lane(yellow), brellin::ui::KitColors::meterYellow());
}

class FuzzmoorScopeViewTest : public UiTest {
protected:
    // The rig's queued notices run first, then the Qt events, so widget work that a notice asks
    // for is done before a test looks.
    void settle() {
        rig.main().drain();
        processEvents();
    }
    // A fixture member, so it outlives the panels that the tests hold as locals.
    SessionRig rig;
};

// Plays sound into the first oscilloscope, changes the channel counts, and then checks that the
// panel dropped that oscilloscope, made an empty one on the new tap and drew six legend dots in
// the lane colours.
TEST_F(FuzzmoorScopeViewTest, NewChannelsGiveTheirLegendAndAFreshEmptyOscilloscope) {
    FuzzmoorScopeView panel(rig.fuzzmoor);
    show(panel, {188, 146});
    ASSERT_NE(panel.scope(), nullptr);
    EXPECT_EQ(panel.unavailableLabel(), nullptr);
    // Three channels before the change; the new layout of 2 in and 4 out has six.
    ASSERT_EQ(panel.legend().size(), 3u);
    EXPECT_EQ(panel.scope()->height(), FuzzmoorScopeView::scopeHeight);
    EXPECT_EQ(panel.scope()->width(), 188);
    // A QPointer turns null when its widget is destroyed, which is what lets the test see further
    // down that the old oscilloscope is gone.
    const QPointer<brellin::ui::BrellinScopeView> before = panel.scope();
    // The old oscilloscope has a picture of the test loop on the outputs.
    auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    rig.start();
    rig.render(8);
    rig.main().advance(100ms);
    // Without a visible picture on the old oscilloscope, finding the new one empty would prove
    // nothing.
    ASSERT_GT(peakOf(before->channels()), 0.01f);
    // Nothing is rendered after this point, so no sound can reach the new oscilloscope before its
    // peak is read.
    rig.fuzzmoor->stopEngine();

    rig.fuzzmoor->reconfigureEngine(SessionRig::sampleRate, 2, 4);
    settle();
    // The legend has twice as many entries now, so the panel is given the height it asks for at
    // the same width.
    panel.resize(188, panel.heightForWidth(188));
    processEvents();
    ASSERT_NE(panel.scope(), nullptr);
    EXPECT_NE(panel.scope(), before.data()) << "a new capture makes a new oscilloscope";
    // The new oscilloscope must read the tap the rig holds now, not the one from before the
    // change.
    EXPECT_EQ(panel.scope()->capture(), rig.fuzzmoor->scopeTap.get());
    EXPECT_EQ(peakOf(panel.scope()->channels()), 0.0f) << "the new oscilloscope starts with nothing on it";
    EXPECT_TRUE(before.isNull()) << "the old one is gone";

    const QImage picture = grab(panel, "twoInFourOut");
    const std::vector<std::string> labels{"In 0", "In 1", "Out L", "Out R", "Out 2", "Out 3"};
    ASSERT_EQ(panel.legend().size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(panel.legend()[i].label, labels[i]);
        // An empty rectangle would have no meaningful centre to sample in the picture, hence the
        // assertion that follows.
        const QRect dot = panel.legendDotRect(static_cast<int>(i));
        ASSERT_FALSE(dot.isEmpty());
        EXPECT_TRUE(QRect(0, 0, 188, panel.scope()->y()).contains(dot)) << "above the oscilloscope, inside the panel";
        // Indices 4 and 5 run past the four lane colours and come round to cyan and orange again.
        const QColor expected = brellin::ui::KitColors::lane(static_cast<int>(i));
        EXPECT_TRUE(pixelNear(picture, dot.center().x(), dot.center().y(), expected))
            << describe(picture.pixelColor(dot.center()));
    }
}

// The opposite case: adding a board, applying an equal layout and running the engine must all
// leave the panel with the very widget it started with.
TEST_F(FuzzmoorScopeViewTest, AnUnchangedTapKeepsItsOscilloscopeAsTheRigChangesAndTheEngineRuns) {
    FuzzmoorScopeView panel(rig.fuzzmoor);
    show(panel, {188, 146});
    const QPointer<brellin::ui::BrellinScopeView> scope = panel.scope();
    ASSERT_FALSE(scope.isNull());
    auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    // The same layout again: the rig keeps its tap.
    FuzzmoorState sameLayout = rig.fuzzmoor->captureState();
    // False is the answer for a layout equal to the current one.
    EXPECT_FALSE(rig.fuzzmoor->applyChannelLayout(sameLayout));
    rig.start();
    rig.setInput([](std::int64_t n) { return 0.5 * std::sin(0.05 * static_cast<double>(n)); });
    rig.render(8);
    rig.main().advance(100ms);
    settle();
    // Had the widget been replaced, the QPointer would be null or point elsewhere, and the
    // comparison would fail.
    EXPECT_EQ(panel.scope(), scope.data());
    EXPECT_GT(scope->copyCount(), 0u) << "the kept oscilloscope goes on copying the capture";
    EXPECT_FALSE(scope->channels().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
