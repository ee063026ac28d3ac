// The value ramp every range-mapping and clipping control class shares, over
// one table of the classes.
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/ExpExp.h"
#include "BrellinSynth/Generators/Math/ExpLin.h"
#include "BrellinSynth/Generators/Math/Fold.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Math/RangeMapper.h"
#include "BrellinSynth/Generators/Math/SoftClip.h"
#include "BrellinSynth/Generators/Math/UnipolarRangeMapper.h"
#include "BrellinSynth/Generators/Math/Wrap.h"
#include "BrellinSynth/Graph/Closure.h"

#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// One row of the table: a factory that fixes the class's own bounds and leaves the input, mul and
// add to the test.
struct ControlClass {
    std::string name;
    std::function<std::shared_ptr<ControlGenerator>(ValidGeneratorInput in, ValidGeneratorInput mul,
                                                    ValidGeneratorInput add)>
        make;
    /// The value for the input 0.5, before mul/add.
    double atHalf;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ControlClass.
void PrintTo(const ControlClass& c, std::ostream* os) { *os << c.name; }

const std::vector<ControlClass> controlClasses{
    {"LinLin", [](auto in, auto mul, auto add) {
         // Halfway through 0 to 1 gives 10 + 0.5 * 10 = 15.
         return LinLin::Control::make({.in = in, .inLo = 0.0, .inHi = 1.0, .outLo = 10.0, .outHi = 20.0, .mul = mul, .add = add});
     }, 15.0},
    {"LinExp", [](auto in, auto mul, auto add) {
         // The output ratio is 100, so the midpoint is 20 * sqrt(100) = 200.
         return LinExp::Control::make({.in = in, .inLo = 0.0, .inHi = 1.0, .outLo = 20.0, .outHi = 2000.0, .mul = mul, .add = add});
     }, 200.0},
    {"ExpLin", [](auto in, auto mul, auto add) {
         // The position is log(0.5 / 0.25) / log(1 / 0.25) = 0.5, which gives 2 + 0.5 * 2 = 3.
         return ExpLin::Control::make({.in = in, .inLo = 0.25, .inHi = 1.0, .outLo = 2.0, .outHi = 4.0, .mul = mul, .add = add});
     }, 3.0},
    {"ExpExp", [](auto in, auto mul, auto add) {
         // The position is 0.5 as for ExpLin, but the output is geometric: 2 * sqrt(4) = 4.
         return ExpExp::Control::make({.in = in, .inLo = 0.25, .inHi = 1.0, .outLo = 2.0, .outHi = 8.0, .mul = mul, .add = add});
     }, 4.0},
    {"RangeMapper", [](auto in, auto mul, auto add) {
         // The input is bipolar, so 0.5 is position (0.5 + 1) / 2 = 0.75 and gives 0.75 * 8 = 6.
         return RangeMapper::Control::make({.in = in, .low = 0.0, .high = 8.0, .curve = RangeCurve::linear(), .mul = mul, .add = add});
     }, 6.0},
    {"UnipolarRangeMapper", [](auto in, auto mul, auto add) {
         // The input is the position itself: 0.5 squared is 0.25, and 1 + 0.25 * 4 = 2.
         return UnipolarRangeMapper::Control::make({.in = in, .low = 1.0, .high = 5.0, .curve = RangeCurve::power(2.0), .mul = mul, .add = add});
     }, 2.0},
    {"Clip", [](auto in, auto mul, auto add) {
         return Clip::Control::make({.in = in, .lo = 0.0, .hi = 0.25, .mul = mul, .add = add});
     }, 0.25},
    {"Fold", [](auto in, auto mul, auto add) {
         // 0.5 passes the upper bound by 0.125 and is reflected to 0.375 - 0.125 = 0.25.
         return Fold::Control::make({.in = in, .lo = 0.0, .hi = 0.375, .mul = mul, .add = add});
     }, 0.25},
    {"Wrap", [](auto in, auto mul, auto add) {
         // 0.5 lies below the range, and adding its width of 1 brings it to 1.5.
         return Wrap::Control::make({.in = in, .lo = 1.0, .hi = 2.0, .mul = mul, .add = add});
     }, 1.5},
    {"SoftClip", [](auto in, auto mul, auto add) {
         return SoftClip::Control::make({.in = in, .drive = 1.0, .mul = mul, .add = add});
     }, std::tanh(0.5) / std::tanh(1.0)},
};

class RangeControlForm : public testing::TestWithParam<ControlClass> {};

TEST_P(RangeControlForm, FirstComputeRampsFromZeroToTheMappedValue) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto g = GetParam().make(0.5, 1.0, 0.0);
    const auto out = h.pull(g, {0, 64});
    // A ramp ends on its target, so the last sample serves as the exact target for the ramp check,
    // and only its distance from the table value needs a tolerance.
    const double target = out.channel(0)[63];
    EXPECT_NEAR(target, GetParam().atHalf, 1e-12 * GetParam().atHalf);
    // The ramp never emits its starting value: sample 0 is already 1/64 of the target, and sample
    // 63 is the whole of it.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], (i + 1) * target / 64) << "sample " << i;
    EXPECT_EQ(g->previousOutputValue(), target);
}

TEST_P(RangeControlForm, MulAndAddActOnTheTargetBeforeTheRamp) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto plain = GetParam().make(0.5, 1.0, 0.0);
    auto staged = GetParam().make(0.5, 2.0, 1.0);
    // The ramp spans the samples asked for, not the control block, so sample 15 of a 16-sample
    // pull is already the target.
    const double value = h.pull(plain, {0, 16}).channel(0)[15];
    // Must come before the pull, which starts its ramp from this value. For LinLin the target is
    // 15 * 2 + 1 = 31, so sample 0 is -1 + 32 / 16 = 1.
    staged->setPreviousOutputValue(-1.0);
    const auto out = h.pull(staged, {0, 16});
    const double target = value * 2.0 + 1.0;
    // The last sample is compared with the target itself, since -1 + (target + 1) can round to a
    // neighbouring double.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(out.channel(0)[i], i == 15 ? target : -1.0 + (i + 1) * (target + 1.0) / 16)
                                     << "sample " << i;
    EXPECT_EQ(staged->previousOutputValue(), target);
}

TEST_P(RangeControlForm, CountZeroWritesNothingAndKeepsTheLastValue) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto g = GetParam().make(0.5, 1.0, 0.0);
    const auto first = h.pull(g, {0, 8});
    // A marker no row's ramp ends on, as the table's values are all positive; a zero-count compute
    // that stored its target would replace it.
    g->setPreviousOutputValue(-3.0);
    h.nextSegment();
    const BlockResult none = g->computeSamples(h.graph({.length = 0}), 0);
    EXPECT_EQ(g->previousOutputValue(), -3.0);
    // The result still has a channel, which the loop below reads for the eight samples of the
    // earlier pull.
    ASSERT_FALSE(none.empty());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(none.channel(0)[i], first.channel(0)[i]) << "sample " << i;
}

TEST_P(RangeControlForm, LongSegmentComputesOncePerControlBlock) {
    GeneratorHarness h({.controlBlockSize = 64});
    // Held by shared_ptr so that copies of the closure add to one counter.
    auto reads = std::make_shared<int>(0);
    const Closure counted{[reads](const SynthGraph&, std::int64_t) {
        ++*reads;
        return 0.5;
    }};
    auto g = GetParam().make(counted, 1.0, 0.0);
    const auto out = h.pull(g, {0, 512});
    // 512 samples in control blocks of 64 make 8 computes, each reading the input once.
    EXPECT_EQ(*reads, 8);
    // The first control block ramps, the seven after it hold the value.
    for (int i = 64; i < 512; ++i) ASSERT_EQ(out.channel(0)[i], out.channel(0)[63]) << "sample " << i;
}

// The row names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(AllFamilies, RangeControlForm, testing::ValuesIn(controlClasses),
                         [](const testing::TestParamInfo<ControlClass>& info) { return info.param.name; });

}  // namespace
}  // namespace fuzzmoor::test
