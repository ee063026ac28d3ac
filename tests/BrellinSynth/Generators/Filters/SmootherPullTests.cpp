// The smoothing generators' pulls: every audio class gives the same bits
// whether a block is pulled whole or in pieces; every control class takes one
// step per compute, at sample rate / the engine's block size whatever the
// pull's length, exactly as its audio class takes one per sample; and no pull
// of any class allocates, whatever its inputs hand back.
#include "BrellinSynth/Generators/Filters/Decay.h"
#include "BrellinSynth/Generators/Filters/Decay2.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Filters/Lag2.h"
#include "BrellinSynth/Generators/Filters/Lag2UpDown.h"
#include "BrellinSynth/Generators/Filters/LagUpDown.h"
#include "BrellinSynth/Generators/Filters/LeakDC.h"
#include "BrellinSynth/Generators/Filters/Slew.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A stepped sine running on across computes: what the smoothers chase.
std::shared_ptr<TestSource> steppedSine(double frequency = 441.0) {
    // The staircase term holds each level for 173 samples and cycles through -0.45, -0.15, 0.15
    // and 0.45, then falls by 0.9 at sample 692. Since 173 does not divide 512, the jumps land at
    // a different place in each of the first blocks, so the smoothers meet both rises and falls in
    // mid-segment.
    auto source = std::make_shared<TestSource>(1, [frequency](int, std::int64_t i) {
        return 0.6 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 48000.0) +
               0.3 * static_cast<double>((i / 173) % 4) - 0.45;
    });
    // Keeps the index counting over successive computes; without it the second block would start
    // again at i = 0 and repeat the first.
    source->running = true;
    return source;
}

/// A positive parameter that moves within the block, running on.
std::shared_ptr<TestSource> movingParameter(double base) {
    // The factor stays between 0.5 and 1.5, so a positive base can never yield zero or a negative
    // value. The swing is slow: over the 2048 samples of the segment test the phase reaches about
    // 0.8 radians, which takes a base of 0.003 up to roughly 0.0041.
    auto source = std::make_shared<TestSource>(1, [base](int, std::int64_t i) {
        return base * (1.0 + 0.5 * std::sin(2.0 * std::numbers::pi * 3.0 * static_cast<double>(i) / 48000.0));
    });
    source->running = true;
    return source;
}

// One row of the segment test: a label for failure messages and a factory. The factory makes a new
// generator per call, so no smoothing history leaks from one run into the next.
struct AudioClass {
    const char* name;
    /// Builds the generator over its signal, with constant parameters or moving ones.
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, bool moving)> make;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const AudioClass& c, std::ostream* os) { *os << c.name; }

// Several of the moving variants also set mul or add, so scaling is exercised together with a
// parameter that changes inside the block, while the constant variants leave both at their
// defaults.
const AudioClass audioClasses[] = {
    {"Slew.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         // The limits have to bind for the test to mean anything: 60 per second at 48 kHz allows
         // 0.00125 per sample, whereas the 441 Hz sine alone climbs by up to about 0.035 per
         // sample.
         if (moving) return std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = movingParameter(60.0), .down = movingParameter(90.0), .mul = 0.5});
         return std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = 60.0, .down = 90.0});
     }},
    {"Lag.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         if (moving) return std::make_shared<Lag::Audio>(Lag::Parameters{.in = in, .time = movingParameter(0.003), .add = 0.25});
         return std::make_shared<Lag::Audio>(Lag::Parameters{.in = in, .time = 0.003});
     }},
    {"Lag2.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         if (moving) return std::make_shared<Lag2::Audio>(Lag2::Parameters{.in = in, .time = movingParameter(0.003), .mul = 3.0});
         return std::make_shared<Lag2::Audio>(Lag2::Parameters{.in = in, .time = 0.003});
     }},
    {"LagUpDown.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         if (moving)
             return std::make_shared<LagUpDown::Audio>(
                 LagUpDown::Parameters{.in = in, .lagUp = movingParameter(0.001), .lagDown = movingParameter(0.01)});
         return std::make_shared<LagUpDown::Audio>(LagUpDown::Parameters{.in = in, .lagUp = 0.001, .lagDown = 0.01});
     }},
    {"Lag2UpDown.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         // Mixes the two kinds of parameter: lagUp comes from a generator while lagDown stays a
         // constant.
         if (moving)
             return std::make_shared<Lag2UpDown::Audio>(
                 Lag2UpDown::Parameters{.in = in, .lagUp = movingParameter(0.001), .lagDown = 0.01});
         return std::make_shared<Lag2UpDown::Audio>(Lag2UpDown::Parameters{.in = in, .lagUp = 0.001, .lagDown = 0.01});
     }},
    {"Decay.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         if (moving) return std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = movingParameter(0.003), .mul = 0.1});
         return std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = 0.003});
     }},
    {"Decay2.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         if (moving)
             return std::make_shared<Decay2::Audio>(
                 Decay2::Parameters{.in = in, .attackTime = 0.0005, .decayTime = movingParameter(0.003)});
         return std::make_shared<Decay2::Audio>(Decay2::Parameters{.in = in, .attackTime = 0.0005, .decayTime = 0.003});
     }},
    {"LeakDC.Audio",
     [](ValidGeneratorInput in, bool moving) -> std::shared_ptr<Generator> {
         // A base of 0.6 keeps the moving coefficient at or below 0.9, so it stays under 1
         // wherever the sine stands.
         if (moving) return std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = movingParameter(0.6), .add = 0.1});
         return std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = leakDCDefaultAudioCoef});
     }},
};

class SmootherSegmentTest : public testing::TestWithParam<AudioClass> {};

// Both runs start from a new harness, source and generator, so the segment lengths are the one
// thing that differs between them. State carried wrongly over a segment boundary, or a parameter
// ramp restarted there, shows up as a changed bit.
TEST_P(SmootherSegmentTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving parameters" : "constant parameters");
        auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            std::shared_ptr<Generator> g = GetParam().make(steppedSine(), moving);
            std::vector<double> out;
            // The same generator is pulled for all four blocks, so its history has to survive
            // block boundaries as well as the cuts inside a block. Four blocks of 512 make the
            // 2048 samples asserted below.
            for (int b = 0; b < 4; ++b)
                for (const GeneratorHarness::Pulled& p : h.pull(g, segments))
                    out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        // The cuts at 1 and 300 give segments of 1, 299 and 212 samples: the shortest possible
        // one, then two odd-sized ones.
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), 2048u);
        // Must be an ASSERT placed before the memcmp, which reads whole.size() doubles from both
        // buffers and would run past the end of a shorter one.
        ASSERT_EQ(split.size(), whole.size());
        // Compares bits, not values: 0.0 against -0.0 would count as a difference here, though ==
        // calls them equal.
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
        // A smoother that passed its input through would prove nothing.
        const std::vector<double> input = [] {
            // A fresh source read directly by index, which reproduces the signal the generators
            // were given without pulling anything.
            auto s = steppedSine();
            std::vector<double> v;
            for (int n = 0; n < 2048; ++n) v.push_back(s->at(0, n));
            return v;
        }();
        EXPECT_NE(whole, input);
    }
}

// No name generator is passed, so the tests are numbered by index. Labels such as "Slew.Audio"
// could not serve as test names, because GoogleTest does not accept a dot in them.
INSTANTIATE_TEST_SUITE_P(AudioClasses, SmootherSegmentTest, testing::ValuesIn(audioClasses));

// ---- Control classes step as their audio classes, once per compute ----------------

/// Both rates of one family, built for a step rate (the sample rate for the
/// audio class, sample rate / block size for the control class) with times
/// and rates scaled so that one step does the same at both: every product of
/// a time and a step rate, and every rate over a step rate, is exact.
struct RatePair {
    const char* name;
    using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, double stepsPerSecond)>;
    // Called with 48000.0 as stepsPerSecond, since an audio class steps once per sample.
    Make audio;
    // Called with 48000 / blockSize: 93.75 for blocks of 512 and 187.5 for blocks of 256.
    Make control;
};

void PrintTo(const RatePair& c, std::ostream* os) { *os << c.name; }

// Both factories in a row must carry the same parameters, or the comparison is meaningless. The
// mul of 2 and add of 0.5 used throughout make the output differ from the bare smoothed value, so
// a class that fed the scaled output back into its recursion would be caught.
const RatePair ratePairs[] = {
    {"Slew",
     [](ValidGeneratorInput in, double r) {
         // The rates grow with r, so one step may rise by 0.25 and fall by 0.125 at any step rate.
         // At r = 93.75 the upward limit is 23.4375 per second, and dividing by 93.75 gives
         // exactly 0.25 again.
         return std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = 0.25 * r, .down = 0.125 * r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Slew::Control>(Slew::Parameters{.in = in, .up = 0.25 * r, .down = 0.125 * r, .mul = 2.0, .add = 0.5});
     }},
    // 46.875 and 187.5 steps: the times are powers of two at every step rate used.
    {"Lag",
     [](ValidGeneratorInput in, double r) {
         // Traced through: 46.875 / 48000 is 2^-10, 46.875 / 93.75 is 0.5 and 46.875 / 187.5 is
         // 0.25. Multiplying any of them by its step rate returns exactly 46.875, so the smoothing
         // coefficient can come out bit for bit the same at both rates.
         return std::make_shared<Lag::Audio>(Lag::Parameters{.in = in, .time = 46.875 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Lag::Control>(Lag::Parameters{.in = in, .time = 46.875 / r, .mul = 2.0, .add = 0.5});
     }},
    {"Lag2",
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Lag2::Audio>(Lag2::Parameters{.in = in, .time = 46.875 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Lag2::Control>(Lag2::Parameters{.in = in, .time = 46.875 / r, .mul = 2.0, .add = 0.5});
     }},
    {"LagUpDown",
     [](ValidGeneratorInput in, double r) {
         // The downward lag is four times the upward one, so mixing up the two directions changes
         // the result. 187.5 / r is 2^-8 at 48000, 2 at 93.75 and 1 at 187.5.
         return std::make_shared<LagUpDown::Audio>(
             LagUpDown::Parameters{.in = in, .lagUp = 46.875 / r, .lagDown = 187.5 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<LagUpDown::Control>(
             LagUpDown::Parameters{.in = in, .lagUp = 46.875 / r, .lagDown = 187.5 / r, .mul = 2.0, .add = 0.5});
     }},
    {"Lag2UpDown",
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Lag2UpDown::Audio>(
             Lag2UpDown::Parameters{.in = in, .lagUp = 46.875 / r, .lagDown = 187.5 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Lag2UpDown::Control>(
             Lag2UpDown::Parameters{.in = in, .lagUp = 46.875 / r, .lagDown = 187.5 / r, .mul = 2.0, .add = 0.5});
     }},
    {"Decay",
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = 46.875 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Decay::Control>(Decay::Parameters{.in = in, .decayTime = 46.875 / r, .mul = 2.0, .add = 0.5});
     }},
    {"Decay2",
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Decay2::Audio>(
             Decay2::Parameters{.in = in, .attackTime = 46.875 / r, .decayTime = 187.5 / r, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double r) {
         return std::make_shared<Decay2::Control>(
             Decay2::Parameters{.in = in, .attackTime = 46.875 / r, .decayTime = 187.5 / r, .mul = 2.0, .add = 0.5});
     }},
    // The coefficient does not depend on the step rate.
    {"LeakDC",
     [](ValidGeneratorInput in, double) {
         // The step rate is left unnamed because it is unused; the parameter has to stay for the
         // lambda to fit Make.
         return std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = 0.9, .mul = 2.0, .add = 0.5});
     },
     [](ValidGeneratorInput in, double) {
         return std::make_shared<LeakDC::Control>(LeakDC::Parameters{.in = in, .coef = 0.9, .mul = 2.0, .add = 0.5});
     }},
};

/// The input both rates chase: one value per step.
double stepInput(std::int64_t k) {
    // Depends on k alone, so the audio source and the control loop can ask for the same value
    // independently. The stair moves through -0.3, 0.1 and 0.5, holding each for seven steps, and
    // the sine has a period of about 17 steps; 64 steps therefore hold many rises and falls.
    return 0.8 * std::sin(0.37 * static_cast<double>(k)) + 0.4 * static_cast<double>((k / 7) % 3) - 0.3;
}

// All three are in samples. Only blockSize enters the expected step rate; the other two vary to
// show that they have no influence on the result.
struct Geometry {
    int blockSize;
    int controlBlockSize;
    int segmentLength;
};

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << "block " << g.blockSize << ", control block " << g.controlBlockSize << ", segment " << g.segmentLength;
}

class ControlStepTest : public testing::TestWithParam<std::tuple<RatePair, Geometry>> {};

// The audio class supplies the reference, one sample per step. The control class then gets the
// same input one value per compute, and each of its pulls must be filled with the matching
// reference sample.
TEST_P(ControlStepTest, EachComputeIsOneStepOfTheAudioClassAndHoldsItAfterMulAdd) {
    const auto& [pair, geometry] = GetParam();
    constexpr int steps = 64;

    GeneratorHarness audioRig;
    auto audioIn = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return stepInput(i); });
    // A single 64-sample pull, so reference[k] is the output after k + 1 steps, counted from a
    // fresh generator. The rate given to the factory must be the one the default harness runs at.
    const std::vector<double> reference =
        audioRig.pull(pair.audio(audioIn, 48000.0), GeneratorHarness::Segment{.length = steps}).channel(0);

    GeneratorHarness h({.blockSize = geometry.blockSize, .controlBlockSize = geometry.controlBlockSize});
    // The test keeps this pointer and rewrites scalar between pulls; the 0.0 is replaced before
    // the first pull and is never smoothed.
    auto in = TestSource::constant(0.0);
    // The step rate follows the block size, not the control block size. With 512 and 64 it is
    // 93.75; a class that used 48000 / 64 = 750 instead would take steps of the wrong size and
    // miss the reference.
    std::shared_ptr<Generator> g = pair.control(in, 48000.0 / geometry.blockSize);
    // Casting to a reference throws std::bad_cast if the factory returned some other kind of
    // generator, so the test fails here and does not go on with a null pointer.
    auto& control = dynamic_cast<ControlGenerator&>(*g);
    for (int k = 0; k < steps; ++k) {
        // Has to come before the pull, since the compute that follows reads this value as its one
        // input for step k.
        in->scalar = stepInput(k);
        const std::vector<double> out = h.pull(g, GeneratorHarness::Segment{.length = geometry.segmentLength}).channel(0);
        // Exact equality against a flat vector: the whole segment holds one value, with no ramp
        // from the previous one. It stops at the first mismatch because later steps build on the
        // same history and would fail too.
        ASSERT_EQ(out, std::vector<double>(static_cast<std::size_t>(geometry.segmentLength), reference[k])) << "compute " << k;
        ASSERT_EQ(control.previousOutputValue(), reference[k]);
    }
}

// Eight families times five geometries make 40 tests. Segments of 512, 64 and 1 at the same block
// size must agree on one step per compute, and the 256 block doubles the step rate.
INSTANTIATE_TEST_SUITE_P(Families, ControlStepTest,
                         testing::Combine(testing::ValuesIn(ratePairs),
                                          testing::Values(Geometry{512, 64, 512}, Geometry{512, 64, 64}, Geometry{512, 64, 1},
                                                          Geometry{512, 512, 300}, Geometry{256, 64, 256})),
                         [](const auto& info) {
                             // Builds names such as Slew_block512_control64_segment1. They must
                             // stay unique and use letters, digits and underscores, so a new
                             // geometry has to differ in at least one of the three numbers.
                             const Geometry& g = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_block" + std::to_string(g.blockSize) +
                                    "_control" + std::to_string(g.controlBlockSize) + "_segment" +
                                    std::to_string(g.segmentLength);
                         });

// ---- Allocation ----------------------------------------------------------------------

TEST(SmootherAllocationTest, PullsAllocateNothing) {
    // Everything that needs the heap is built first; the guard then covers nothing but the pulls.
    GeneratorHarness h;
    auto time = TestSource::constant(0.01);
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    // Hands back at most seven samples however long the pull is, so the generators have to deal
    // with the rest of the segment without a temporary buffer.
    half->returnsAtMost = 7;

    std::vector<std::shared_ptr<Generator>> generators;
    // Each of the three inputs yields 6 slews and 4 times 14 other generators, 186 in total.
    for (const ValidGeneratorInput& in : {ValidGeneratorInput(steppedSine()), ValidGeneratorInput(gone), ValidGeneratorInput(half)}) {
        // Passing in as the rate as well makes one source feed both signal and parameter, which
        // also brings in negative rates from the stepped sine and rates with no channel at all.
        for (const ValidGeneratorInput& rate : {ValidGeneratorInput(40.0), ValidGeneratorInput(movingParameter(40.0)), in}) {
            generators.push_back(std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = rate, .down = 80.0, .mul = time}));
            generators.push_back(std::make_shared<Slew::Control>(Slew::Parameters{.in = in, .up = 80.0, .down = rate, .add = time}));
        }
        for (const ValidGeneratorInput& t : {ValidGeneratorInput(0.01), ValidGeneratorInput(movingParameter(0.01)), ValidGeneratorInput(half), ValidGeneratorInput(gone)}) {
            generators.push_back(std::make_shared<Lag::Audio>(Lag::Parameters{.in = in, .time = t, .mul = time}));
            generators.push_back(std::make_shared<Lag::Control>(Lag::Parameters{.in = in, .time = t, .add = time}));
            generators.push_back(std::make_shared<Lag2::Audio>(Lag2::Parameters{.in = in, .time = t}));
            generators.push_back(std::make_shared<Lag2::Control>(Lag2::Parameters{.in = in, .time = t}));
            // The varied time drives the upward lag in the audio class and the downward lag in the
            // control class; the Lag2UpDown pair below has it the other way round, so both
            // parameters are covered at both rates.
            generators.push_back(std::make_shared<LagUpDown::Audio>(LagUpDown::Parameters{.in = in, .lagUp = t, .lagDown = 0.02}));
            generators.push_back(std::make_shared<LagUpDown::Control>(LagUpDown::Parameters{.in = in, .lagUp = 0.02, .lagDown = t}));
            generators.push_back(std::make_shared<Lag2UpDown::Audio>(Lag2UpDown::Parameters{.in = in, .lagUp = 0.001, .lagDown = t}));
            generators.push_back(std::make_shared<Lag2UpDown::Control>(Lag2UpDown::Parameters{.in = in, .lagUp = t, .lagDown = 0.001}));
            generators.push_back(std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = t, .mul = time}));
            generators.push_back(std::make_shared<Decay::Control>(Decay::Parameters{.in = in, .decayTime = t, .add = time}));
            generators.push_back(std::make_shared<Decay2::Audio>(Decay2::Parameters{.in = in, .attackTime = t, .decayTime = 0.05}));
            generators.push_back(std::make_shared<Decay2::Control>(Decay2::Parameters{.in = in, .attackTime = 0.001, .decayTime = t}));
            generators.push_back(std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = t, .mul = time}));
            generators.push_back(std::make_shared<LeakDC::Control>(LeakDC::Parameters{.in = in, .coef = t, .add = time}));
        }
    }

    // Built ahead of the guard, because filling this container allocates.
    const auto segments = GeneratorHarness::variedSegments();
    {
        // The inner scope ends the guard before the vectors and generators are destroyed.
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
