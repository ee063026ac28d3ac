/*
 * Checks how envelopes are built, evaluated and packed. An Envelope takes levels with either a
 * list of durations or one shared duration, settles mismatched lists and unusable nodes at
 * construction, and is then read by time. EnvelopeSegmentCurve turns one EnvelopeCurve into a
 * shape evaluated from a start level, a level difference and a position from 0 to 1.
 * EnvelopePacket copies a settled envelope into fixed-size arrays with zeroed spare slots, and
 * throws EnvelopePacketError when the levels do not fit.
 */
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Envelopes/EnvelopeCurve.h"
#include "BrellinSynth/Envelopes/EnvelopePacket.h"
#include "BrellinSynth/Envelopes/EnvelopePacketError.h"
#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Kind = EnvelopeSegmentCurve::Kind;

TEST(EnvelopeCurveTest, NumbersAreCustomCurvesAndEqualityFollowsTheCase) {
    // Bare numbers, whole or fractional, convert to custom curves, so they can stand in one list
    // with named curves.
    const std::vector<EnvelopeCurve> curves{4.0, -2, EnvelopeCurve::sine};
    EXPECT_EQ(curves[0], EnvelopeCurve::custom(4.0));
    EXPECT_EQ(curves[1], EnvelopeCurve::custom(-2.0));
    EXPECT_EQ(curves[2], EnvelopeCurve::sine);

    EXPECT_NE(EnvelopeCurve::custom(4.0), EnvelopeCurve::custom(4.5));
    // custom 0 draws a line, yet it is not the named `lin`.
    EXPECT_NE(EnvelopeCurve::custom(0.0), EnvelopeCurve::lin);
    EXPECT_NE(EnvelopeCurve::step, EnvelopeCurve::hold);
    EXPECT_EQ(EnvelopeCurve::named(EnvelopeCurve::Case::welch), EnvelopeCurve::welch);
}

// The level count rules: n levels make n - 1 segments, and the other lists are padded or cut to
// that, with 0 for a missing duration and lin for a missing curve. Fewer than two levels leave no
// segments, and nodes given with them are dropped.
TEST(EnvelopeTest, NormalisesDurationsCurvesAndNodes) {
    struct Row {
        std::string name;
        Envelope envelope;
        std::vector<double> durations;
        std::vector<EnvelopeCurve> curves;
        double totalDuration;
        std::optional<std::int64_t> loopNode;
        std::optional<std::int64_t> releaseNode;
    };
    using B = Envelope::Breakpoints;
    using E = Envelope::EvenBreakpoints;
    const auto lin = EnvelopeCurve::lin;
    // With three levels, release node 2 stays while 0 and 3 go. Beside a release node, a loop node
    // must lie below release node - 1: with release node 2, loop node 0 stays and 1 goes. Without
    // a release node it may reach the last segment, so with three levels 1 stays and 2 goes.
    const std::vector<Row> rows{
        {"missing durations padded with zeros", Envelope(B{.levels = {0, 1, 0}, .durations = {0.5}}), {0.5, 0.0},
         {lin, lin}, 0.5, {}, {}},
        {"extra durations and curves cut", Envelope(B{.levels = {0, 1}, .durations = {1, 2, 3}, .curves = {2.0, 3.0}}),
         {1.0}, {2.0}, 1.0, {}, {}},
        {"no levels: no segments", Envelope(B{.levels = {}, .durations = {1}, .loopNode = 0, .releaseNode = 1}), {},
         {}, 0.0, {}, {}},
        {"one level: no segments", Envelope(B{.levels = {3}, .durations = {1}, .loopNode = 0}), {}, {}, 0.0, {}, {}},
        {"release node 0 dropped", Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .releaseNode = 0}),
         {1.0, 1.0}, {lin, lin}, 2.0, {}, {}},
        {"release node on the last node kept",
         Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .releaseNode = 2}), {1.0, 1.0}, {lin, lin}, 2.0, {},
         2},
        {"release node beyond the last node dropped",
         Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .releaseNode = 3}), {1.0, 1.0}, {lin, lin}, 2.0, {},
         {}},
        {"loop node just below release node - 1 kept",
         Envelope(B{.levels = {0, 1, 2, 0}, .durations = {1, 1, 1}, .loopNode = 0, .releaseNode = 2}),
         {1.0, 1.0, 1.0}, {lin, lin, lin}, 3.0, 0, 2},
        {"loop node equal to release node - 1 dropped",
         Envelope(B{.levels = {0, 1, 2, 0}, .durations = {1, 1, 1}, .loopNode = 1, .releaseNode = 2}),
         {1.0, 1.0, 1.0}, {lin, lin, lin}, 3.0, {}, 2},
        {"loop node on the last segment kept without a release node",
         Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .loopNode = 1}), {1.0, 1.0}, {lin, lin}, 2.0, 1, {}},
        {"loop node on the last node dropped", Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .loopNode = 2}),
         {1.0, 1.0}, {lin, lin}, 2.0, {}, {}},
        {"negative loop node dropped", Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .loopNode = -1}),
         {1.0, 1.0}, {lin, lin}, 2.0, {}, {}},
        {"a loop node survives a dropped release node",
         Envelope(B{.levels = {0, 1, 0}, .durations = {1, 1}, .loopNode = 1, .releaseNode = 7}), {1.0, 1.0},
         {lin, lin}, 2.0, 1, {}},
        {"one duration shared equally", Envelope(E{.levels = {0, 1, 0, 1, 0}, .duration = 2.0, .curves = {-3.0}}),
         {0.5, 0.5, 0.5, 0.5}, {-3.0, lin, lin, lin}, 2.0, {}, {}},
        {"one duration and one level: no segments", Envelope(E{.levels = {1}, .duration = 2.0}), {}, {}, 0.0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.envelope.durations(), row.durations);
        EXPECT_EQ(row.envelope.curves(), row.curves);
        EXPECT_EQ(row.envelope.segmentCount(), static_cast<std::int64_t>(row.durations.size()));
        EXPECT_DOUBLE_EQ(row.envelope.totalDuration(), row.totalDuration);
        EXPECT_EQ(row.envelope.loopNode(), row.loopNode);
        EXPECT_EQ(row.envelope.releaseNode(), row.releaseNode);
    }
}

TEST(EnvelopeTest, ValueAtTimeWalksTheSegments) {
    struct Row {
        std::string name;
        Envelope envelope;
        double time;
        double value;
    };
    using B = Envelope::Breakpoints;
    // The missing second duration becomes 0, so the envelope ends at 0.5. There it already reads
    // the last level, 0, and not the peak of 1.
    const Envelope triangle(B{.levels = {0, 1, 0}, .durations = {0.5}});
    // The move from 1 to 5 takes no time, so at 0.5 the third segment has begun and reads 5. At
    // 0.75 it is half done: 5 + (2 - 5) * 0.5 = 3.5.
    const Envelope zeroInMiddle(B{.levels = {0, 1, 5, 2}, .durations = {0.5, 0, 0.5}});
    const std::vector<Row> rows{
        {"halfway up the first segment", triangle, 0.25, 0.5},
        {"the end: last level", triangle, 0.5, 0.0},
        {"past the end: last level", triangle, 3.0, 0.0},
        {"before the start: first level", triangle, -1.0, 0.0},
        {"a zero-length segment is jumped over", zeroInMiddle, 0.5, 5.0},
        {"and the walk goes on after it", zeroInMiddle, 0.75, 3.5},
        {"a zero-length first segment starts at its end level",
         Envelope(B{.levels = {3, 7, 1}, .durations = {0, 1}}), 0.5, 4.0},
        {"each segment keeps its own curve",
         Envelope(B{.levels = {0, 1, 3}, .durations = {1, 1}, .curves = {EnvelopeCurve::lin, EnvelopeCurve::hold}}),
         1.5, 1.0},
        {"no levels", Envelope(), 0.5, 0.0},
        {"one level, whatever the time", Envelope(B{.levels = {4}}), 10.0, 4.0},
        {"one level before the start", Envelope(B{.levels = {4}}), -10.0, 4.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.envelope.valueAtTime(row.time), row.value);
        // The first argument has no effect on the level: with 17 there, compute must agree with
        // valueAtTime.
        EXPECT_DOUBLE_EQ(row.envelope.compute(17, row.time), row.value);
    }
}

// The kind is fixed from the curve alone, before any levels are known. That is why an exponential
// that touches or crosses 0 still reports trueExponential, and becomes a line only when it is
// evaluated.
TEST(EnvelopeSegmentCurveTest, EveryCurveAtStartMiddleAndEnd) {
    struct Row {
        std::string name;
        EnvelopeCurve curve;
        Kind kind;
        double start;
        double end;
        double atStart;
        double atMiddle;
        double atEnd;
    };
    // About 0.7071, and right for both welch rows because sin(pi/4) equals cos(pi/4): falling from
    // 1 to 0 gives 1 - (1 - cos(pi/4)).
    const double quarterSine = std::sin(std::numbers::pi / 4.0);
    // A custom curve c covers (1 - exp(c * p)) / (1 - exp(c)) of the way at position p. For c = 4
    // and p = 0.5 this reduces to 1 / (1 + e^2), about 0.119; for c = -4 it is about 0.881.
    const double e2 = std::exp(2.0);
    // Exponential from 1 to 4 passes sqrt(1 * 4) = 2 halfway. Squared interpolates square roots,
    // so 0 to 2 gives (sqrt(2) / 2)^2 = 0.5; cubed does the same with cube roots and gives 2 / 8 =
    // 0.25.
    const std::vector<Row> rows{
        {"lin", EnvelopeCurve::lin, Kind::linear, 0, 1, 0, 0.5, 1},
        {"exponential", EnvelopeCurve::exponential, Kind::trueExponential, 1, 4, 1, 2, 4},
        {"exponential, both negative", EnvelopeCurve::exponential, Kind::trueExponential, -1, -4, -1, -2, -4},
        {"exponential from 0 is linear", EnvelopeCurve::exponential, Kind::trueExponential, 0, 1, 0, 0.5, 1},
        {"exponential to 0 is linear", EnvelopeCurve::exponential, Kind::trueExponential, 2, 0, 2, 1, 0},
        {"exponential across 0 is linear", EnvelopeCurve::exponential, Kind::trueExponential, -1, 1, -1, 0, 1},
        {"sine", EnvelopeCurve::sine, Kind::sine, 0, 2, 0, 1, 2},
        {"welch rising follows a sine quarter", EnvelopeCurve::welch, Kind::welch, 0, 1, 0, quarterSine, 1},
        {"welch falling follows 1 - cos", EnvelopeCurve::welch, Kind::welch, 1, 0, 1, quarterSine, 0},
        {"step", EnvelopeCurve::step, Kind::step, 0, 1, 1, 1, 1},
        {"hold", EnvelopeCurve::hold, Kind::hold, 0, 1, 0, 0, 0},
        {"squared", EnvelopeCurve::squared, Kind::squared, 0, 2, 0, 0.5, 2},
        {"cubed", EnvelopeCurve::cubed, Kind::cubed, 0, 2, 0, 0.25, 2},
        {"custom 4", EnvelopeCurve::custom(4), Kind::parametric, 0, 1, 0, 1.0 / (1.0 + e2), 1},
        {"custom -4", EnvelopeCurve::custom(-4), Kind::parametric, 0, 1, 0, 1.0 / (1.0 + 1.0 / e2), 1},
        {"custom 0.0005 is linear", EnvelopeCurve::custom(0.0005), Kind::linear, 0, 1, 0, 0.5, 1},
        {"custom -0.0005 is linear", EnvelopeCurve::custom(-0.0005), Kind::linear, 0, 1, 0, 0.5, 1},
        {"custom 0 is linear", EnvelopeCurve::custom(0), Kind::linear, 2, 4, 2, 3, 4},
        {"custom NaN is linear", EnvelopeCurve::custom(std::nan("")), Kind::linear, 0, 1, 0, 0.5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EnvelopeSegmentCurve curve(row.curve);
        // At c = 0 the custom formula would divide 0 by 0, and a NaN would spread into the levels,
        // so such numbers must resolve to the linear kind.
        EXPECT_EQ(curve.kind(), row.kind);
        const double delta = row.end - row.start;
        // cos(pi/2) is not quite 0 in doubles: a level may land 1e-16 off.
        constexpr double tolerance = 1e-12;
        EXPECT_NEAR(curve.value(row.start, delta, 0.0), row.atStart, tolerance);
        EXPECT_NEAR(curve.value(row.start, delta, 0.5), row.atMiddle, tolerance);
        EXPECT_NEAR(curve.value(row.start, delta, 1.0), row.atEnd, tolerance);
    }
}

TEST(EnvelopeSegmentCurveTest, ParametricConstantsAreWorkedOutOnceAndLandExactly) {
    const EnvelopeSegmentCurve parametric(EnvelopeCurve::custom(4.0));
    EXPECT_EQ(parametric.denom(), 1.0 - std::exp(4.0));
    // Both constants come from the same exp(4), so 1 - endExp equals denom to the last bit and
    // their quotient is exactly 1.
    EXPECT_EQ(parametric.endExp(), std::exp(4.0));
    EXPECT_EQ(parametric.paramCurve(), 4.0);
    // The end level exactly, not merely close: a segment must hand over to
    // the next without a step.
    EXPECT_EQ(parametric.value(0.25, 0.5, 1.0), 0.75);

    // Neither curve uses the custom formula, as 0.0005 resolves to linear. The constants then hold
    // neutral values, with a denominator of 1 and not 0.
    for (const EnvelopeCurve curve : {EnvelopeCurve::custom(0.0005), EnvelopeCurve::sine}) {
        const EnvelopeSegmentCurve plain(curve);
        EXPECT_EQ(plain.denom(), 1.0);
        EXPECT_EQ(plain.endExp(), 1.0);
        EXPECT_EQ(plain.paramCurve(), 0.0);
    }
}

TEST(EnvelopePacketTest, PacksEveryCurveCodeAndRoundTrips) {
    // The order is that of the packet codes, so a curve's index doubles as its expected code. The
    // last entry converts to a custom curve, the one case here with a parameter to carry.
    const std::vector<EnvelopeCurve> curves{
        EnvelopeCurve::lin,  EnvelopeCurve::exponential, EnvelopeCurve::sine,    EnvelopeCurve::welch,
        EnvelopeCurve::step, EnvelopeCurve::hold,        EnvelopeCurve::squared, EnvelopeCurve::cubed,
        -2.5,
    };
    std::vector<double> levels;
    std::vector<double> durations;
    // Nine segments need ten levels, hence the <=. Levels and durations are distinct, non-zero and
    // exact in doubles, so a shifted or unfilled slot shows and EXPECT_EQ can be used.
    for (std::size_t i = 0; i <= curves.size(); ++i) levels.push_back(0.5 + static_cast<double>(i));
    for (std::size_t i = 0; i < curves.size(); ++i) durations.push_back(0.25 * static_cast<double>(i + 1));
    const Envelope envelope(
        Envelope::Breakpoints{.levels = levels, .durations = durations, .curves = curves, .loopNode = 0,
                              .releaseNode = 2});
    const EnvelopePacket packet(envelope);

    EXPECT_EQ(packet.segmentCount(), 9);
    EXPECT_EQ(packet.loopNode(), 0);
    EXPECT_EQ(packet.releaseNode(), 1);  // the segment that ends on the release node
    EXPECT_EQ(packet.totalDuration(), envelope.totalDuration());
    for (std::size_t i = 0; i < EnvelopePacket::maxLevels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packet.levels()[i], i < levels.size() ? levels[i] : 0.0);
    }
    for (std::size_t i = 0; i < EnvelopePacket::maxSegments; ++i) {
        SCOPED_TRACE(i);
        const bool used = i < curves.size();
        EXPECT_EQ(packet.durations()[i], used ? durations[i] : 0.0);
        // Codes run lin 0 ... cubed 7, custom 8.
        EXPECT_EQ(packet.curveKinds()[i], used ? i : 0u);
        EXPECT_EQ(packet.curveParams()[i], i == 8 ? -2.5 : 0.0);
        // The curve is rebuilt from its code and parameter. An unused slot can be read too, and
        // gives lin because its code is 0.
        EXPECT_EQ(packet.curve(static_cast<std::int64_t>(i)), used ? curves[i] : EnvelopeCurve::lin);
    }
}

// The packet marks a missing node with -1, since 0 is a valid segment index.
TEST(EnvelopePacketTest, AbsentNodesAndEmptyEnvelopes) {
    const EnvelopePacket plain(Envelope(Envelope::Breakpoints{.levels = {0, 1}, .durations = {1}}));
    EXPECT_EQ(plain.loopNode(), -1);
    EXPECT_EQ(plain.releaseNode(), -1);

    // The braces matter: with Envelope() this line would declare a function.
    const EnvelopePacket empty(Envelope{});
    EXPECT_EQ(empty.segmentCount(), 0);
    EXPECT_EQ(empty.totalDuration(), 0.0);
    EXPECT_EQ(empty.loopNode(), -1);
    EXPECT_EQ(empty.releaseNode(), -1);
    for (double level : empty.levels()) EXPECT_EQ(level, 0.0);
}

// Thirty-three levels make 32 segments, each lasting 3.2 / 32 = 0.1. One more level is still a
// valid Envelope, but the packet must refuse it whole and not cut it short.
TEST(EnvelopePacketTest, HoldsThirtyThreeLevelsAndRefusesMore) {
    std::vector<double> levels(33);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<double>(i);
    const EnvelopePacket full(Envelope(Envelope::EvenBreakpoints{.levels = levels, .duration = 3.2}));
    EXPECT_EQ(full.segmentCount(), 32);
    EXPECT_EQ(full.levels()[32], 32.0);
    EXPECT_DOUBLE_EQ(full.durations()[31], 0.1);

    levels.push_back(33.0);
    const Envelope tooLong(Envelope::EvenBreakpoints{.levels = levels, .duration = 3.3});
    // Catching by hand, unlike EXPECT_THROW, lets the test read the error's fields. If nothing is
    // thrown, FAIL() ends the test here.
    try {
        EnvelopePacket packet(tooLong);
        FAIL() << "34 levels were packed";
    } catch (const EnvelopePacketError& error) {
        EXPECT_EQ(error.kind(), EnvelopePacketError::Kind::tooManyLevels);
        EXPECT_EQ(error.levelCount(), 34);
        EXPECT_EQ(std::string(error.what()), "Envelope has 34 levels; an envelope packet holds at most 33.");
    }
}

// The bound is the capacity of 32 segments, not the number in use. EXPECT_DEATH runs each call in
// a child process and matches the text against its stderr, so the test run itself survives.
TEST(EnvelopePacketDeathTest, CurveIndexOutsideThePacketStops) {
    const EnvelopePacket packet;
    EXPECT_DEATH((void)packet.curve(32), "segment index out of range");
    EXPECT_DEATH((void)packet.curve(-1), "segment index out of range");
}

}  // namespace
}  // namespace fuzzmoor::test
