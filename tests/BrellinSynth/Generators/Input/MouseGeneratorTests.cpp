// The mouse generators: a conformance row each, one reading of the current
// bridge per compute ramped to from the previous one, each counted as a
// reader while alive, and pulls that allocate nothing.
#include "BrellinSynth/Generators/Input/MouseClick.h"
#include "BrellinSynth/Generators/Input/MouseInput.h"
#include "BrellinSynth/Generators/Input/MouseX.h"
#include "BrellinSynth/Generators/Input/MouseY.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// G must be default-constructible: the factory ignores the harness it is handed, because a mouse
// generator takes no inputs and finds its reading through the registry when it computes.
template <class G>
ConformanceRow mouseRow(const char* name) {
    ConformanceRow row;
    row.name = name;
    row.make = [](GeneratorHarness&) { return std::make_shared<G>(); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(MouseXControl) { return mouseRow<Mouse::X::Control>("Mouse.X.Control"); }
FUZZMOOR_CONFORMANCE_ROW(MouseYControl) { return mouseRow<Mouse::Y::Control>("Mouse.Y.Control"); }
FUZZMOOR_CONFORMANCE_ROW(MouseClickControl) { return mouseRow<Mouse::Click::Control>("Mouse.Click.Control"); }

/// Readings a test sets between computes.
class SettableBridge final : public MouseInputBridge {
public:
    // Each reading is an atomic load, so a value the test stores is what the next compute picks
    // up; no re-registration is needed after a change.
    double x() const override { return xValue.load(); }
    double y() const override { return yValue.load(); }
    double button() const override { return buttonValue.load(); }
    std::atomic<double> xValue{0.5}, yValue{0.5}, buttonValue{0.0};
};

class MouseGeneratorTest : public testing::Test {
protected:
    // The registry is shared by the whole process, so it is cleared on both sides of each test. A
    // bridge left registered would replace the defaults that the test without a bridge expects.
    void SetUp() override { MouseInput::unregister(); }
    void TearDown() override { MouseInput::unregister(); }

    // Every call is one fresh compute of `count` samples from bus offset 0. The generator keeps
    // its last reading between calls, so the order of calls decides where each ramp starts.
    std::vector<double> compute(const std::shared_ptr<Generator>& generator, int count) {
        return harness.pull(generator, {0, count}).channel(0);
    }

    GeneratorHarness harness;
};

TEST_F(MouseGeneratorTest, WithoutABridgeTheGeneratorsGlideToTheDefaults) {
    const auto x = std::make_shared<Mouse::X::Control>();
    const auto y = std::make_shared<Mouse::Y::Control>();
    const auto click = std::make_shared<Mouse::Click::Control>();
    // The ramp starts from 0 and reaches the default on its last sample: 0.5 over 4 samples gives
    // steps of 0.125. The next compute is flat, since the held reading already equals the default.
    EXPECT_EQ(compute(x, 4), (std::vector<double>{0.125, 0.25, 0.375, 0.5}));
    EXPECT_EQ(compute(x, 3), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(compute(y, 2), (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(compute(click, 2), (std::vector<double>{0.0, 0.0}));
}

// The X11 poll rests while this count is 0: a generator not counted would
// never see the pointer move.
TEST_F(MouseGeneratorTest, EveryMouseGeneratorCountsAsAReaderForItsLife) {
    // The count is process-wide, so the checks are made against its value on entry, not against 0.
    const int before = MouseInput::readerCount();
    {
        const auto x = std::make_shared<Mouse::X::Control>();
        const auto y = std::make_shared<Mouse::Y::Control>();
        const auto click = std::make_shared<Mouse::Click::Control>();
        EXPECT_EQ(MouseInput::readerCount(), before + 3);
    }
    EXPECT_EQ(MouseInput::readerCount(), before);
}

TEST_F(MouseGeneratorTest, EachComputeRampsFromThePreviousReadingToTheBridgesNow) {
    const auto bridge = std::make_shared<SettableBridge>();
    MouseInput::registerBridge(bridge);
    const auto x = std::make_shared<Mouse::X::Control>();
    const auto click = std::make_shared<Mouse::Click::Control>();
    bridge->xValue = 0.2;
    // Output is ignored here: this compute only moves the held reading from 0 to 0.2, the start of
    // the ramp below.
    compute(x, 4);
    bridge->xValue = 0.6;
    const std::vector<double> ramp = compute(x, 4);
    ASSERT_EQ(ramp.size(), 4u);
    // From 0.2 to 0.6 over 4 samples the step is 0.1, and the first sample is already one step in:
    // 0.3, 0.4, 0.5, 0.6. The last must equal the reading exactly, hence the separate check.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ramp[i], 0.3 + 0.1 * i, 1e-12) << i;
    EXPECT_EQ(ramp.back(), 0.6);

    // An empty compute takes the reading without output; the next ramp starts there.
    bridge->xValue = 0.8;
    compute(x, 0);
    bridge->xValue = 0.4;
    const std::vector<double> fromHeld = compute(x, 2);
    ASSERT_EQ(fromHeld.size(), 2u);
    // Halfway from 0.8 to 0.4. Had the empty compute not taken its reading, the ramp would start
    // at 0.6 and this sample would be 0.5.
    EXPECT_NEAR(fromHeld[0], 0.6, 1e-12);
    EXPECT_EQ(fromHeld[1], 0.4);

    bridge->buttonValue = 1.0;
    EXPECT_EQ(compute(click, 4), (std::vector<double>{0.25, 0.5, 0.75, 1.0})) << "a press over one segment";
    MouseInput::unregister();
    EXPECT_EQ(compute(click, 2), (std::vector<double>{0.5, 0.0})) << "without a bridge: back to 0";
}

TEST_F(MouseGeneratorTest, PullsAllocateAndLockNothing) {
    const auto bridge = std::make_shared<SettableBridge>();
    MouseInput::registerBridge(bridge);
    const std::vector<std::shared_ptr<Generator>> roots{std::make_shared<Mouse::X::Control>(),
                                                         std::make_shared<Mouse::Y::Control>(),
                                                         std::make_shared<Mouse::Click::Control>()};
    const auto segments = GeneratorHarness::variedSegments();
    // A first round runs before the guard exists, so only repeated pulls are held to allocating
    // nothing.
    harness.pullRoots(roots, segments);
    AllocationGuard guard;
    harness.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
