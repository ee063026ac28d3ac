/*
 * Checks the plain functions and small adapters that feed numbers to the synthesis code: unit
 * conversions, collection indexing and arithmetic, random choice, value sources and engine
 * constants. Conversions run from tables that pair a call with its expected result, and the array
 * forms are held to the scalar ones. For random choice the tests repeat the draw by hand from
 * BrellinRandom, following both the picked element and the caller's state. Refused or empty input
 * has to leave that state as it was.
 */
#include "BrellinSynth/Generators/Grains/GrainPool.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/EngineConstants.h"
#include "BrellinSynth/Patterns/CollectionHelpers.h"
#include "BrellinSynth/Patterns/UnitConversions.h"
#include "BrellinSynth/Patterns/ValueComputable.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The expected result wherever a conversion takes the logarithm of 0 or divides by it.
constexpr double inf = std::numeric_limits<double>::infinity();

// Each call is wrapped in a function returning double, so forms with different arguments and
// integer results fit in one table.
struct ConversionCase {
    const char* name;
    std::function<double()> value;
    double expected;
};

TEST(UnitConversionsTest, GiveTheWorkedNumbersToTheLastBit) {
    // Decibels divide by 20 for amplitude and by 10 for power, so -6 gives about 0.501 but 10 in
    // power gives 10. linToExp at 0.5 is the geometric mean, √(20 × 20000). Catmull-Rom runs from
    // the second point to the third. mapIntoRange moves by whole moduli: 40 + 24 = 64 and 85 - 24
    // = 61. For 67 in 60 to 65 a step of 12 would overshoot to 55, so the value stays, as it does
    // for a modulo of 0 or NaN. Values below 1e-30 flush to 0, but 1e-30 itself is kept.
    const std::vector<ConversionCase> cases = {
        {"midiToHz(69)", [] { return midiToHz(69.0); }, 440.0},
        {"midiToHz(60)", [] { return midiToHz(60.0); }, 261.6255653005986},
        {"midiToHz(int 60)", [] { return midiToHz(60); }, 261.6255653005986},
        {"midiToHz(69, 432)", [] { return midiToHz(69.0, 432.0); }, 432.0},
        {"midiToHz(int 69, 432)", [] { return midiToHz(69, 432.0); }, 432.0},
        {"hzToMidi(880)", [] { return hzToMidi(880.0); }, 81.0},
        {"hzToMidi(0)", [] { return hzToMidi(0.0); }, -inf},
        {"hzToMidi(-5)", [] { return hzToMidi(-5.0); }, -inf},
        {"dbToAmp(-6)", [] { return dbToAmp(-6.0); }, 0.5011872336272722},
        {"ampToDb(1)", [] { return ampToDb(1.0); }, 0.0},
        {"ampToDb(0)", [] { return ampToDb(0.0); }, -inf},
        {"dbToPow(10)", [] { return dbToPow(10.0); }, 10.0},
        {"powToDb(100)", [] { return powToDb(100.0); }, 20.0},
        {"centsToRatio(1200)", [] { return centsToRatio(1200.0); }, 2.0},
        {"ratioToCents(2)", [] { return ratioToCents(2.0); }, 1200.0},
        {"midiToRatio(12)", [] { return midiToRatio(12.0); }, 2.0},
        {"midiToRatio(int 12)", [] { return midiToRatio(12); }, 2.0},
        {"ratioToMidi(2)", [] { return ratioToMidi(2.0); }, 12.0},
        {"semitonesToRatio(-12)", [] { return semitonesToRatio(-12.0); }, 0.5},
        {"ratioToSemitones(4)", [] { return ratioToSemitones(4.0); }, 24.0},
        {"bpmToSeconds(120)", [] { return bpmToSeconds(120.0); }, 0.5},
        {"bpmToSeconds(0)", [] { return bpmToSeconds(0.0); }, inf},
        {"secondsToBpm(0.5)", [] { return secondsToBpm(0.5); }, 120.0},
        {"hzToPeriod(4)", [] { return hzToPeriod(4.0); }, 0.25},
        {"periodToHz(0.25)", [] { return periodToHz(0.25); }, 4.0},
        {"degreesToRadians(180)", [] { return degreesToRadians(180.0); }, M_PI},
        {"radiansToDegrees(pi)", [] { return radiansToDegrees(M_PI); }, 180.0},
        {"linToExp(0.5, 20, 20000)", [] { return linToExp(0.5, 20.0, 20000.0); }, 632.4555320336758},
        {"equalPowerFade(0.5).first", [] { return equalPowerFade(0.5).first; }, 0.7071067811865476},
        {"equalPowerFade(0.5).second", [] { return equalPowerFade(0.5).second; }, 0.7071067811865475},
        {"equalPowerFade(0).first", [] { return equalPowerFade(0.0).first; }, 1.0},
        {"equalPowerFade(1).second", [] { return equalPowerFade(1.0).second; }, 1.0},
        {"catmullRom t=0", [] { return catmullRomCubic(0, 1, 2, 3, 0.0); }, 1.0},
        {"catmullRom t=1", [] { return catmullRomCubic(0, 1, 2, 3, 1.0); }, 2.0},
        {"catmullRom on a line", [] { return catmullRomCubic(0, 1, 2, 3, 0.5); }, 1.5},
        {"denormalsToZero(1e-31)", [] { return denormalsToZero(1e-31); }, 0.0},
        {"denormalsToZero(1e-30)", [] { return denormalsToZero(1e-30); }, 1e-30},
        {"mapIntoRange 40 into 60...71", [] { return mapIntoRange(40.0, 60.0, 71.0, 12.0); }, 64.0},
        {"mapIntoRange 85 into 60...71", [] { return mapIntoRange(85.0, 60.0, 71.0, 12.0); }, 61.0},
        {"mapIntoRange 67 into 60...65", [] { return mapIntoRange(67.0, 60.0, 65.0, 12.0); }, 67.0},
        {"mapIntoRange modulo 0", [] { return mapIntoRange(40.0, 60.0, 71.0, 0.0); }, 40.0},
        {"mapIntoRange modulo NaN", [] { return mapIntoRange(40.0, 60.0, 71.0, NAN); }, 40.0},
        {"int mapIntoRange 40", [] { return double(mapIntoRange(std::int64_t{40}, 60, 71, 12)); }, 64.0},
        {"int mapIntoRange 85", [] { return double(mapIntoRange(std::int64_t{85}, 60, 71, 12)); }, 61.0},
        {"int mapIntoRange 67 into 60...65", [] { return double(mapIntoRange(std::int64_t{67}, 60, 65, 12)); }, 67.0},
        {"int mapIntoRange modulo 0", [] { return double(mapIntoRange(std::int64_t{40}, 60, 71, 0)); }, 40.0},
        {"machTicksToNanoseconds", [] { return machTicksToNanoseconds(); }, 1.0},
    };
    // Compares without tolerance, so a change in the order of operations that moves the last bit
    // fails here.
    for (const ConversionCase& c : cases) EXPECT_EQ(c.value(), c.expected) << c.name;
    // NaN is unequal even to itself, so these two cases cannot go in the table.
    EXPECT_TRUE(std::isnan(ampToDb(-1.0)));
    EXPECT_TRUE(std::isnan(denormalsToZero(NAN)));
    // An exponential curve multiplies up from its low end, and no factor leads away from 0.
    EXPECT_DEATH(linToExp(0.5, 0.0, 10.0), "linToExp: low must be above 0");
}

TEST(UnitConversionsTest, ArrayFormsApplyTheScalarFormElementByElement) {
    // Zero and a negative number push the logarithms and reciprocals to infinities and NaN, so the
    // edge cases are compared as well as ordinary values.
    const std::vector<double> in = {-1.0, 0.0, 0.5, 69.0, 1e-31};
    using Scalar = double (*)(double) noexcept;
    using Array = std::vector<double> (*)(std::span<const double>);
    // Scalar and array forms share a name. The two function pointer types in the tuple select the
    // right overload for each column.
    const std::vector<std::tuple<const char*, Scalar, Array>> forms = {
        {"midiToHz", midiToHz, midiToHz},
        {"hzToMidi", hzToMidi, hzToMidi},
        {"ampToDb", ampToDb, ampToDb},
        {"dbToAmp", dbToAmp, dbToAmp},
        {"powToDb", powToDb, powToDb},
        {"dbToPow", dbToPow, dbToPow},
        {"centsToRatio", centsToRatio, centsToRatio},
        {"ratioToCents", ratioToCents, ratioToCents},
        {"midiToRatio", midiToRatio, midiToRatio},
        {"ratioToMidi", ratioToMidi, ratioToMidi},
        {"semitonesToRatio", semitonesToRatio, semitonesToRatio},
        {"ratioToSemitones", ratioToSemitones, ratioToSemitones},
        {"bpmToSeconds", bpmToSeconds, bpmToSeconds},
        {"secondsToBpm", secondsToBpm, secondsToBpm},
        {"hzToPeriod", hzToPeriod, hzToPeriod},
        {"periodToHz", periodToHz, periodToHz},
        {"degreesToRadians", degreesToRadians, degreesToRadians},
        {"radiansToDegrees", radiansToDegrees, radiansToDegrees},
    };
    for (const auto& [name, scalar, array] : forms) {
        const std::vector<double> out = array(in);
        ASSERT_EQ(out.size(), in.size()) << name;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Some forms give NaN for -1, and two NaNs never compare equal, so those elements are
            // tested with isnan.
            const double want = scalar(in[i]);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(out[i])) << name << " at " << in[i];
            else
                EXPECT_EQ(out[i], want) << name << " at " << in[i];
        }
        EXPECT_TRUE(array({}).empty()) << name;
    }
    // Spans of int use overloads of their own, which still produce doubles.
    const std::vector<int> notes = {-1, 0, 69};
    EXPECT_EQ(midiToHz(std::span<const int>(notes)), (std::vector<double>{midiToHz(-1), midiToHz(0), 440.0}));
    EXPECT_EQ(midiToRatio(std::span<const int>(notes)),
              (std::vector<double>{midiToRatio(-1), 1.0, midiToRatio(69)}));
}

TEST(CollectionHelpersTest, IndexingWrapsClipsAndFolds) {
    const std::vector<std::string> abc = {"a", "b", "c"};
    // Indices -7 ... 7.
    const std::string wrapped = "cabcabcabcabcab";
    // Each string holds the expected letter for index i at position i + 7. Clipping sticks at the
    // ends, so all negative indices read a.
    const std::string clipped = "aaaaaaaabcccccc";
    // Folding reflects at the ends without repeating them: from index 0 it runs a, b, c, b, a, a
    // period of 2 × (3 - 1) = 4.
    const std::string folded = "bcbabcbabcbabcb";
    for (std::int64_t i = -7; i <= 7; ++i) {
        const auto at = static_cast<std::size_t>(i + 7);
        EXPECT_EQ(wrapAt(abc, i), std::string(1, wrapped[at])) << i;
        EXPECT_EQ(clipAt(abc, i), std::string(1, clipped[at])) << i;
        EXPECT_EQ(foldAt(abc, i), std::string(1, folded[at])) << i;
    }
    EXPECT_EQ(clipAt(abc, 99), "c");
    const std::vector<int> none;
    // There is no element to wrap, clip or fold to, so an empty collection answers with no value
    // rather than taking an index modulo 0.
    EXPECT_EQ(wrapAt(none, 0), std::nullopt);
    EXPECT_EQ(clipAt(none, 0), std::nullopt);
    EXPECT_EQ(foldAt(none, 0), std::nullopt);
    // For one element the folding period 2 × (n - 1) is 0, so this size needs an answer of its
    // own: the element, whatever the index.
    for (std::int64_t i : {-5, 0, 3, 1000}) EXPECT_EQ(foldAt(std::vector<int>{9}, i), 9);
}

TEST(CollectionHelpersTest, InterpolatesSumsDifferencesAndNormalises) {
    const std::vector<double> ramp = {0, 10, 20};
    // A quarter of the way from 10 to 20. Positions outside the collection take the nearest end
    // instead of extending the line.
    EXPECT_EQ(interpolateAt(ramp, 1.25), 12.5);
    EXPECT_EQ(interpolateAt(ramp, -3.0), 0.0);
    EXPECT_EQ(interpolateAt(ramp, 7.0), 20.0);
    EXPECT_EQ(interpolateAt(std::vector<double>{}, 0.5), std::nullopt);
    // NaN compares false with both ends, so it cannot be clipped like other positions and is
    // refused.
    EXPECT_DEATH(interpolateAt(ramp, NAN), "interpolateAt: the position must not be NaN");

    EXPECT_EQ(integrate(std::vector<double>{1, 2, 3}), (std::vector<double>{1, 3, 6}));
    EXPECT_EQ(integrate(std::vector<int>{1, 2, 3}), (std::vector<int>{1, 3, 6}));
    // Only neighbouring elements are subtracted, so the result is one shorter than the input. The
    // difference pattern, by contrast, also emits its first value against 0.
    EXPECT_EQ(differentiate(std::vector<double>{1, 4, 9}), (std::vector<double>{3, 5}));
    EXPECT_TRUE(differentiate(std::vector<double>{7}).empty());
    EXPECT_EQ(normalizeSum(std::vector<double>{1, 3}), (std::vector<double>{0.25, 0.75}));
    // The sum is 0 and cannot be divided by, so the values come back as they were.
    EXPECT_EQ(normalizeSum(std::vector<double>{1, -1}), (std::vector<double>{1, -1}));
    const std::vector<double> poisoned = normalizeSum(std::vector<double>{1, NAN});
    // The size is asserted first because the next line indexes both elements.
    ASSERT_EQ(poisoned.size(), 2u);
    EXPECT_TRUE(std::isnan(poisoned[0]) && std::isnan(poisoned[1]));  // a NaN sum still divides
}

TEST(CollectionHelpersTest, ChooseStepsTheCallersStateAsGiven) {
    const std::vector<int> values = {10, 20, 30, 40, 50};
    std::uint64_t rng = 0x1234567;
    std::uint64_t byHand = rng;
    for (int i = 0; i < 200; ++i) {
        // One choice advances the state by one step, and the pick is made from the state after
        // that step.
        byHand = BrellinRandom::step(byHand);
        // On paper this is just the unit draw, but the detour through -1 to 1 can round
        // differently, so the replay keeps it.
        const double v = ((BrellinRandom::unitOf(byHand) * 2.0) - 1.0 + 1.0) * 0.5;
        // Scales the draw to the five elements: v = 0.5 gives 2.5, index 2, the value 30. The
        // minimum keeps the index at 4 should v round up to 1.
        const auto index = std::min<std::size_t>(4, static_cast<std::size_t>(5.0 * v));
        ASSERT_EQ(choose(values, rng), values[index]) << i;
        ASSERT_EQ(rng, byHand);
    }
    // A state of 0 steps to 0, so the draw is 0 and the first element is picked each time. Unlike
    // an engine's seed, the caller's state is not replaced.
    std::uint64_t zero = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(choose(values, zero), 10);
    EXPECT_EQ(zero, 0u);
    // An empty collection has nothing to choose, so it must not cost the caller a draw.
    std::uint64_t untouched = 99;
    EXPECT_EQ(choose(std::vector<int>{}, untouched), std::nullopt);
    EXPECT_EQ(untouched, 99u);
    // This form takes no state from the caller, so the result cannot be predicted, only checked
    // for membership.
    const auto any = choose(values);
    ASSERT_TRUE(any.has_value());
    EXPECT_NE(std::find(values.begin(), values.end(), *any), values.end());
}

TEST(CollectionHelpersTest, WeightedChoiceSkipsWeightsAtOrBelowZeroAndRefusesBadWeights) {
    const std::vector<char> abc = {'a', 'b', 'c'};
    std::uint64_t rng = 77;
    int middles = 0;
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(wchoose(abc, {0, 0, 1}, rng), 'c');
        EXPECT_EQ(wchoose(abc, {0, 0, 1}), 'c');
        // The -5 has to count as 0. If it were summed, the total would be negative and the two
        // valid weights would be lost.
        const auto pick = wchoose(abc, {1, -5, 1}, rng);
        ASSERT_TRUE(pick.has_value());
        middles += *pick == 'b';
    }
    EXPECT_EQ(middles, 0);
    // In order: fewer weights than values, a total of 0, a NaN among valid weights, and no weight
    // above 0.
    const std::vector<std::vector<double>> refused = {{1, 1}, {0, 0, 0}, {1, NAN, 1}, {-1, -1, -1}};
    for (const auto& weights : refused) {
        std::uint64_t state = 5;
        EXPECT_EQ(wchoose(abc, weights, state), std::nullopt);
        EXPECT_EQ(state, 5u) << "no draw on refused weights";
        EXPECT_EQ(wchoose(abc, weights), std::nullopt);
    }
    // The caller's state draws r = v × total and takes the first cumulative weight above it.
    std::uint64_t state = 1234;
    std::uint64_t byHand = BrellinRandom::step(1234);
    // The weights 1, 2, 1 total 4 and accumulate to 1, 3, 4. A draw of v = 0.5 gives r = 2, which
    // is not below 1 but is below 3, so b is chosen.
    const double r = ((BrellinRandom::unitOf(byHand) * 2.0) - 1.0 + 1.0) * 0.5 * 4.0;
    EXPECT_EQ(wchoose(abc, {1, 2, 1}, state), r < 1.0 ? 'a' : r < 3.0 ? 'b' : 'c');
}

TEST(CollectionHelpersTest, ValueOperatorsWorkInBothOrders) {
    using namespace brellin::valueops;
    const std::vector<double> v = {1, 2};
    // Subtraction and division depend on the order of their operands, so both directions are
    // checked; swapping them would give 9, 8 here instead of -9, -8.
    EXPECT_EQ(v - 10.0, (std::vector<double>{-9, -8}));
    EXPECT_EQ(10.0 - v, (std::vector<double>{9, 8}));
    EXPECT_EQ(v + 1, (std::vector<double>{2, 3}));
    EXPECT_EQ(3 * v, (std::vector<double>{3, 6}));
    EXPECT_EQ(v / 4.0, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(4.0 / v, (std::vector<double>{4, 2}));
    // A vector of int times an int stays a vector of int.
    EXPECT_EQ(std::vector<int>({1, 2}) * 5, (std::vector<int>{5, 10}));
}

TEST(ValueComputableTest, ConformancesAnswerByIndexAndTime) {
    ConstantValue constant(2.9);
    ConstantValue negative(-2.9);
    IntegerValue three(3);
    EXPECT_EQ(constant.compute(5, 1.0), 2.9);
    // intCompute truncates towards zero, so 2.9 gives 2 and -2.9 gives -2; rounding down would
    // give -3.
    EXPECT_EQ(constant.intCompute(5, 1.0), 2);
    EXPECT_EQ(negative.intCompute(0, 0.0), -2);
    EXPECT_EQ(three.compute(0, 0.0), 3.0);
    EXPECT_EQ(three.intCompute(0, 0.0), 3);

    // The level rises from 0 to 10 over a duration of 2, so time 1.0 gives 5 and time 0.5 gives
    // 2.5, cut to 2. The index plays no part, whatever its sign.
    EnvelopeValue envelope(Envelope(Envelope::Breakpoints{.levels = {0, 10}, .durations = {2}}));
    for (std::int64_t index : {0, 7, -3}) {
        EXPECT_EQ(envelope.compute(index, 1.0), 5.0) << index;
        EXPECT_EQ(envelope.intCompute(index, 0.5), 2) << index;
    }

    ValueComputableClosure closure([](std::int64_t index, double timestamp) { return double(index) + timestamp; });
    EXPECT_EQ(closure.compute(3, 0.5), 3.5);
    // The sum -3 + 0.5 = -2.5 is truncated to -2.
    EXPECT_EQ(closure.intCompute(-3, 0.5), -2);

    // 1e300 lies far beyond a 64-bit integer and NaN has no integer value. Converting either is
    // undefined in C++, so intCompute must stop before the cast.
    ConstantValue huge(1e300);
    ConstantValue nan(NAN);
    EXPECT_DEATH(huge.intCompute(0, 0), "intCompute: the value must be finite");
    EXPECT_DEATH(nan.intCompute(0, 0), "intCompute: the value must be finite");
}

// These constants repeat sizes that are also defined elsewhere in the library, so changing one
// side alone fails here.
TEST(EngineConstantsTest, MatchTheSizesTheEngineUses) {
    EXPECT_EQ(brellinDefaultResultBufferSize, blockResultCapacity);
    EXPECT_EQ(brellinDefaultResultBufferSize, maxBlockSize);
    EXPECT_EQ(brellinDefaultControlBlockSize, GeneratorHarness::Options{}.controlBlockSize);
    const SynthesisEngineConfig config = applicationConfig();
    EXPECT_EQ(brellinDefaultEventQueueCapacity, config.eventQueueCapacity);
    EXPECT_EQ(brellinDefaultMaxEventsPerBlock, config.maxEventsPerBlock);
    EXPECT_EQ(brellinDefaultNumControlBuses, config.numControlBuses);
    EXPECT_EQ(brellinGrainPoolSize, GrainPool::capacity);
    EXPECT_EQ(brellinGranularDefaultSeed, BrellinRandom::zeroSeedReplacement);
    EXPECT_EQ(brellinMaxRIFFBytes, (std::int64_t{1} << 32) - 1025);
    // The reference note and its tuning are separate constants, so this ties them together through
    // the conversion that uses both ideas.
    EXPECT_EQ(midiToHz(brellinA4MidiNote), brellinA4TuningHz);
}

}  // namespace
}  // namespace fuzzmoor::test
