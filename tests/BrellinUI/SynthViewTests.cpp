// The panel made from a synthesizer's UI parameters: which knobs, in which
// order, with which ranges and captions, laid out in adaptive columns, and
// a knob turned on it reaching the sound.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinUI/BrellinSynthView.h"
#include "BrellinUI/ParameterKnob.h"
#include "BrellinUI/SynthViewLayout.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SynthesizerTestSupport.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QtTest/QTest>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::BrellinAUParameterInfo;

/// A filter's two controls; a plain number member and a live parameter the
/// panel must pass over.
class FilterVoice : public brellin::SynthesizerBase {
public:
    // Members register with `this` as they are constructed, so declaration order is knob order:
    // cutoff is knob 0 and res is knob 1. A control added or moved here shifts the indices the
    // tests below use. The leading underscore does not show up in the discovered names.
    brellin::UIParam _cutoff{this, "_cutoff", 0.5};
    brellin::LiveParam _glide{this, "_glide", 0.1};
    brellin::UIParam _res{this, "_res", 0.2};
    ConstantMember _fixed{this, "_fixed"};
};

/// Adds a drive the output follows: bus 0 carries drive × 2.
class DrivenVoice final : public FilterVoice {
public:
    // The base class is constructed first, so drive registers after the inherited controls and
    // ends up as knob 2, whatever stands in this class.
    brellin::UIParam _drive{this, "_drive", 0.25};
    void build() override { output(brellin::ValidBus(std::int64_t{0}), _drive.node() * 2.0); }
};

// Has a parameter but no UI parameter, so discovery has something to pass over and still must come
// back empty.
class Silent final : public brellin::SynthesizerBase {
public:
    brellin::LiveParam _level{this, "_level", 1.0};
};

BrellinAUParameterInfo described(float minValue, float maxValue, std::optional<std::string> displayName = {}) {
    BrellinAUParameterInfo info;
    info.minValue = minValue;
    info.maxValue = maxValue;
    info.displayName = std::move(displayName);
    return info;
}

// Reads the captions off the knobs in view order, so one comparison checks both text and sequence.
std::vector<std::string> captions(const BrellinSynthView& view) {
    std::vector<std::string> out;
    for (const ParameterKnob* knob : view.knobs()) out.push_back(knob->label());
    return out;
}

TEST(SynthViewDiscoveryTest, UIParametersInRegistrationOrderWithRangesAndCaptionsFromTheMetadata) {
    DrivenVoice voice;
    const auto plain = BrellinSynthView::discover(voice, {});
    ASSERT_EQ(plain.size(), 3u);
    const std::vector<std::string> names{"cutoff", "res", "drive"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plain[i].id, names[i]);
        EXPECT_EQ(plain[i].propertyName, names[i]);
        EXPECT_EQ(plain[i].displayName, names[i]);
        EXPECT_EQ(plain[i].range.lower, 0.0);
        EXPECT_EQ(plain[i].range.upper, 1.0);
    }
    // The entry must refer to the voice's own node; a knob bound to any other node would turn
    // without changing the sound.
    EXPECT_EQ(plain[2].node, voice._drive.node());

    // Keys are the names without the underscore. Equal bounds such as -1 and -1 are accepted,
    // while glide's reversed 5 and 1 would be refused if it were looked up, so getting a result at
    // all shows that it was not.
    const BrellinSynthView::Metadata metadata{
        {"cutoff", described(20, 20000)},
        {"drive", described(-1, -1, "Drive amount")},
        {"glide", described(5, 1)},  // no UI parameter: never read
    };
    // From here on the local `described` hides the helper function of that name, so metadata
    // entries have to be built above this line.
    const auto described = BrellinSynthView::discover(voice, metadata);
    EXPECT_EQ(described[0].displayName, "cutoff");
    EXPECT_EQ(described[0].range.lower, 20.0);
    EXPECT_EQ(described[0].range.upper, 20000.0);
    EXPECT_EQ(described[1].range.upper, 1.0) << "no entry: the default range";
    EXPECT_EQ(described[2].displayName, "Drive amount");
    EXPECT_EQ(described[2].id, "drive");
    EXPECT_EQ(described[2].range.lower, -1.0);

    EXPECT_TRUE(BrellinSynthView::discover(Silent{}, {}).empty());
}

TEST(SynthViewDiscoveryTest, ARangeThatIsReversedOrNoNumberIsRefused) {
    DrivenVoice voice;
    for (const auto& info : {described(2, 1),
                             described(0, std::numeric_limits<float>::quiet_NaN()),
                             described(-std::numeric_limits<float>::infinity(), 1)}) {
        try {
            (void)BrellinSynthView::discover(voice, {{"res", info}});
            ADD_FAILURE() << info.minValue << "..." << info.maxValue << " accepted";
        } catch (const std::invalid_argument& error) {
            // The message has to quote the parameter's name, so that a bad entry can be found
            // among many.
            EXPECT_NE(std::string(error.what()).find("\"res\""), std::string::npos) << error.what();
        }
    }
}

class SynthViewTest : public UiTest {};

TEST_F(SynthViewTest, KnobsFillAdaptiveColumnsRowByRow) {
    DrivenVoice voice;
    BrellinSynthView view(voice);
    show(view, {560, 300});
    EXPECT_EQ(captions(view), (std::vector<std::string>{"cutoff", "res", "drive"}));
    // The expected count comes from the viewport rather than the 560 pixels asked for, since a
    // frame or scroll bar takes its share first; the 32 is the 16-pixel margin on both sides.
    EXPECT_EQ(view.columns(), synthViewGrid(view.scrollArea()->viewport()->width() - 32).columns);
    ASSERT_EQ(view.columns(), 3);
    const auto& knobs = view.knobs();
    EXPECT_EQ(knobs[0]->pos(), QPoint(16, 16));
    EXPECT_NEAR(knobs[1]->x() - knobs[0]->x(), knobs[0]->width() + 16, 1) << "a fraction of a pixel left over";
    EXPECT_GE(knobs[0]->width(), 120);
    EXPECT_EQ(knobs[2]->y(), knobs[0]->y());
    const QImage wide = grab(view, "three-columns");
    EXPECT_FALSE(isBlank(wide));

    // Narrowed to two columns, drive wraps under cutoff.
    view.resize(330, 300);
    // The resize has to be delivered and laid out before columns and positions are read. Of 330
    // pixels at most 298 remain inside the margins: enough for two columns of 120 with a gap of
    // 16, too few for three, which need 392.
    processEvents();
    ASSERT_EQ(view.columns(), 2);
    EXPECT_EQ(knobs[2]->x(), knobs[0]->x());
    EXPECT_EQ(knobs[2]->y(), knobs[0]->y() + knobs[0]->height() + 16);
    grab(view, "two-columns");

    Silent silent;
    BrellinSynthView empty(silent);
    show(empty, {300, 200});
    EXPECT_TRUE(empty.knobs().empty());
}

TEST_F(SynthViewTest, TurningAKnobOnThePanelChangesTheRenderedOutput) {
    EngineRig rig;
    rig.engine->start();
    auto voice = std::make_shared<DrivenVoice>();
    rig.engine->add(voice);
    rig.driver->step(2);
    // Drive starts at 0.25 and the voice doubles it, hence 0.5.
    EXPECT_FLOAT_EQ(rig.bus(0).back(), 0.5f);

    BrellinSynthView view(*voice);
    show(view, {560, 300});
    ParameterKnob* drive = view.knobs()[2];
    ASSERT_EQ(drive->label(), "drive");
    const QPoint centre = drive->faceRect().center();
    QTest::mousePress(drive, Qt::LeftButton, {}, centre);
    // This first one-pixel move sets the origin of the drag. The next move ends 100 pixels above
    // it, which adds 100 / 200 = 0.5 to 0.25; measured from the press, the travel would be 101
    // pixels and the value 0.755.
    QTest::mouseMove(drive, centre + QPoint(0, -1));
    QTest::mouseMove(drive, centre + QPoint(0, -101));  // half of the 200-pixel sweep
    QTest::mouseRelease(drive, Qt::LeftButton, {}, centre + QPoint(0, -101));
    EXPECT_DOUBLE_EQ(voice->_drive.value(), 0.75);
    // The new value reaches the bus when further blocks are rendered: 0.75 x 2 = 1.5.
    rig.driver->step(2);
    EXPECT_FLOAT_EQ(rig.bus(0).back(), 1.5f);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
