/*
 * Checks the value types that select a range curve, a table interpolation or a tone stack model.
 * The static assertions settle at compile time which types can be compared and hashed, and the
 * tests then check equality, text conversion, hashing and numeric values at run time. RangeCurve
 * carries a double, so its equality follows floating-point rules, while tone stack models convert
 * to and from exact text.
 */
#include "BrellinSynth/Generators/Math/OptionKinds.h"

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// True only when std::hash<T> can be built and called; a type without a specialization has a
// disabled hash, so the expression is ill-formed and this yields false.
template <class T>
concept Hashable = requires(T value) { std::hash<T>{}(value); };

static_assert(std::equality_comparable<RangeCurve>);
static_assert(!Hashable<RangeCurve>);
static_assert(std::equality_comparable<TableInterpolation> && Hashable<TableInterpolation>);
static_assert(std::equality_comparable<ToneStackModel> && Hashable<ToneStackModel>);

TEST(OptionKindsTest, RangeCurvesCompareTheirPayloadsAsDoubles) {
    EXPECT_EQ(RangeCurve::power(2.0), RangeCurve::power(2.0));
    EXPECT_NE(RangeCurve::power(2.0), RangeCurve::curve(2.0));
    EXPECT_NE(RangeCurve::power(2.0), RangeCurve::power(3.0));
    EXPECT_EQ(RangeCurve::curve(0.0), RangeCurve::curve(-0.0));
    // A named object is compared with itself here, so an equality that took a shortcut on
    // identical addresses would fail.
    const RangeCurve nanPower = RangeCurve::power(nan);
    EXPECT_FALSE(nanPower == nanPower);
    EXPECT_FALSE(RangeCurve::curve(nan) == RangeCurve::curve(nan));
    EXPECT_EQ(RangeCurve::linear(), RangeCurve::linear());
    EXPECT_NE(RangeCurve::linear(), RangeCurve::exponential());
    // The kind takes part in equality: a curve of 0.0 is not the linear case.
    EXPECT_NE(RangeCurve::curve(0.0), RangeCurve::linear());
    EXPECT_EQ(RangeCurve::curve(-4.0).payload(), -4.0);
    EXPECT_EQ(RangeCurve::exponential().kind(), RangeCurve::Case::exponential);
}

TEST(OptionKindsTest, ToneStackModelsListTheirFiveCasesInOrder) {
    // An assertion rather than an expectation, because the loop below indexes five entries.
    ASSERT_EQ(allToneStackModels.size(), 5u);
    const std::vector<std::string> raw{"fender", "marshall", "vox", "mesa", "soldano"};
    const std::vector<std::string> display{"Fender", "Marshall", "Vox", "Mesa", "Soldano"};
    for (std::size_t k = 0; k < 5; ++k) {
        const ToneStackModel model = allToneStackModels[k];
        EXPECT_EQ(static_cast<std::size_t>(model), k);
        EXPECT_EQ(rawValue(model), raw[k]);
        EXPECT_EQ(displayName(model), display[k]);
        // Closes the round trip from model to raw text and back.
        EXPECT_EQ(toneStackModel(raw[k]), model);
    }
    EXPECT_EQ(allToneStackModels.front(), ToneStackModel::fender);
    EXPECT_EQ(allToneStackModels.back(), ToneStackModel::soldano);
}

TEST(OptionKindsTest, ToneStackModelComesOnlyFromItsExactRawValue) {
    // Covers wrong case, surrounding whitespace, empty text, a proper prefix and a longer string,
    // so trimming, case folding or prefix matching would each fail.
    for (const std::string_view text : {"Fender", "SOLDANO", " vox", "mesa ", "marshall\n", "", "fend", "fenderx"})
        EXPECT_EQ(toneStackModel(text), std::nullopt) << '"' << text << '"';
    static_assert(toneStackModel("soldano") == ToneStackModel::soldano);
}

TEST(OptionKindsTest, EqualCasesHashEqually) {
    const std::hash<ToneStackModel> modelHash;
    EXPECT_EQ(modelHash(ToneStackModel::mesa), modelHash(*toneStackModel("mesa")));
    // Ties a model's hash to that of its raw text, not to its number.
    EXPECT_EQ(modelHash(ToneStackModel::vox), std::hash<std::string_view>{}("vox"));
    const std::hash<TableInterpolation> interpolationHash;
    EXPECT_EQ(interpolationHash(TableInterpolation::cubic), interpolationHash(TableInterpolation::cubic));
    EXPECT_EQ(interpolationHash(TableInterpolation::linear), 1u);
    EXPECT_EQ(static_cast<int>(TableInterpolation::none), 0);
    EXPECT_EQ(static_cast<int>(TableInterpolation::cubic), 2);
}

}  // namespace
}  // namespace fuzzmoor::test
