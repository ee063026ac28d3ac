// What every grain generator owes alike. Against values no caller should
// send (0, -1, 1e300, NaN and both infinities on each input in turn, and a
// generator input that yields no channel) each pull returns under the
// audio-thread guard and every sample it gives is a number. And the random
// ones play the same cloud from the same seed, another from another, and
// seed 0 as the replacement state.
#include "BrellinSynth/Generators/Grains/BufferGrain.h"
#include "BrellinSynth/Generators/Grains/FMGrain.h"
#include "BrellinSynth/Generators/Grains/FormantGrain.h"
#include "BrellinSynth/Generators/Grains/GranularBase.h"
#include "BrellinSynth/Generators/Grains/InputGrain.h"
#include "BrellinSynth/Generators/Grains/SineGrain.h"
#include "BrellinSynth/Generators/Grains/TimeStretch.h"
#include "BrellinSynth/Generators/Grains/TuneablePitchShift.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The noise depends only on frame and channel, so every call gives an equal buffer. The seed test
// needs that, since it builds a new recording for each play. Channel 1 is channel 0 moved by 31
// frames: its frame 0 holds what channel 0 holds at frame 31, which keeps the two channels
// different.
std::shared_ptr<BrellinBuffer> recording(int channels) {
    auto b = std::make_shared<BrellinBuffer>(6000, channels);
    for (std::int64_t f = 0; f < 6000; ++f)
        for (int c = 0; c < channels; ++c) b->setValue(hashNoise(f + 31 * c), f, c);
    return b;
}

/// One odd value: a constant, or (when `noChannel`) a generator that yields no channel.
struct Odd {
    // Passed as it stands to inputs that are plain setters, which do not go through input().
    double value;
    // Only input() looks at this. A setter still receives `value`, so for setters the case {0.0,
    // true} is the zero case over again.
    bool noChannel = false;

    // Each call without a channel makes a new source. Its function returns 0.0 but is only there
    // to satisfy the constructor; `returns` is what makes the pull come back without a channel.
    ValidGeneratorInput input() const {
        if (!noChannel) return value;
        auto none = std::make_shared<TestSource>(1, [](int, std::int64_t) { return 0.0; });
        none->returns = TestSource::Returns::noChannel;
        return none;
    }
};

/// A generator with input `which` (of `inputs`, counting its live
/// parameters last) set to the odd value, the others at ordinary values.
struct HostileClass {
    // Also becomes the end of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Must be one more than the highest index `make` handles. BufferGrain uses 0 to 7 in at() and
    // 8 and 9 for setters, so 10. Too low a count leaves the last inputs untried, and too high a
    // count runs the ordinary setup with nothing odd in it, so neither mistake makes the test
    // fail.
    int inputs;
    std::function<std::shared_ptr<Generator>(int which, const Odd& odd)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the bytes of the struct.
void PrintTo(const HostileClass& c, std::ostream* os) { *os << c.name; }

/// `value` where `which` is `k`, else `usual`.
ValidGeneratorInput at(int which, int k, const Odd& odd, ValidGeneratorInput usual) {
    // `usual` is an argument, so it is built even when the odd value replaces it; a runningNoise()
    // passed here is then simply dropped.
    return which == k ? odd.input() : usual;
}

// The ordinary values keep grains overlapping: at 48 kHz a density of 500 starts one every 96
// samples, and 0.005 s lasts 240, so two or three sound together while the odd value is at work.
const HostileClass classes[] = {
    {"BufferGrain", 10, [](int w, const Odd& odd) {
         // Loop and interpolation follow the index, so the modes vary without more rows: 0 and 6
         // loop with cubic reads, 3 is cubic without a loop, 1 is linear without one. An input
         // therefore meets just one pairing, and renumbering the inputs changes which.
         auto g = std::make_shared<BufferGrain>(BufferGrain::Parameters{
             .source = recording(1), .position = at(w, 0, odd, 0.5), .positionSpread = at(w, 1, odd, 0.3),
             .duration = at(w, 2, odd, 0.005), .amp = at(w, 3, odd, 0.5), .pan = at(w, 4, odd, 0.2),
             .pitchRatio = at(w, 5, odd, 1.3), .pitchDispersion = at(w, 6, odd, 0.2), .density = at(w, 7, odd, 500.0),
             .loop = w % 2 == 0, .interpolation = w % 3 == 0 ? TableInterpolation::cubic : TableInterpolation::linear, .seed = 3});
         // The spreads are set with a plain double after construction, so they take `odd.value`
         // and come last in the numbering.
         if (w == 8) g->setRateSpread(odd.value);
         if (w == 9) g->setPanSpread(odd.value);
         return std::shared_ptr<Generator>(g);
     }},
    {"InputGrain", 11, [](int w, const Odd& odd) {
         auto g = std::make_shared<InputGrain>(InputGrain::Parameters{
             .input = at(w, 0, odd, runningNoise()), .position = at(w, 1, odd, 0.1), .positionSpread = at(w, 2, odd, 0.05),
             .duration = at(w, 3, odd, 0.005), .amp = at(w, 4, odd, 0.5), .pan = at(w, 5, odd, 0.2),
             .pitchRatio = at(w, 6, odd, 1.3), .pitchDispersion = at(w, 7, odd, 0.2), .density = at(w, 8, odd, 500.0),
             .captureLength = 4800, .seed = 3});
         if (w == 9) g->setRateSpread(odd.value);
         if (w == 10) g->setPanSpread(odd.value);
         return std::shared_ptr<Generator>(g);
     }},
    {"SineGrain", 6, [](int w, const Odd& odd) {
         auto g = std::make_shared<SineGrain>(SineGrain::Parameters{
             .frequency = at(w, 0, odd, 700.0), .amp = at(w, 1, odd, 0.5), .duration = at(w, 2, odd, 0.005),
             .pan = at(w, 3, odd, -0.3), .density = at(w, 4, odd, 500.0), .seed = 3});
         if (w == 5) g->setPanSpread(odd.value);
         return std::shared_ptr<Generator>(g);
     }},
    {"FMGrain", 8, [](int w, const Odd& odd) {
         auto g = std::make_shared<FMGrain>(FMGrain::Parameters{
             .duration = at(w, 0, odd, 0.005), .pan = at(w, 1, odd, 0.3), .carrier = at(w, 2, odd, 700.0),
             .modulator = at(w, 3, odd, 300.0), .index = at(w, 4, odd, 2.0), .amp = at(w, 5, odd, 0.5),
             .density = at(w, 6, odd, 500.0), .seed = 3});
         if (w == 7) g->setPanSpread(odd.value);
         return std::shared_ptr<Generator>(g);
     }},
    {"FormantGrain", 5, [](int w, const Odd& odd) {
         // All five inputs are parameters, so no setter follows. No seed is passed either, and
         // this class has no row in the seed table.
         return std::shared_ptr<Generator>(std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{
             .glottalFrequency = at(w, 0, odd, 150.0), .formantFrequency = at(w, 1, odd, 600.0), .bandwidth = at(w, 2, odd, 90.0),
             .octaviation = at(w, 3, odd, 1.0), .amplitude = at(w, 4, odd, 0.5)}));
     }},
    {"TimeStretch", 7, [](int w, const Odd& odd) {
         // Source, overlap and window size stay fixed, as they are not among the seven numbered
         // inputs.
         auto g = std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{
             .source = recording(2), .position = at(w, 0, odd, 0.4), .pitchRatio = at(w, 1, odd, 1.2), .overlap = 3,
             .positionDispersion = at(w, 2, odd, 0.1), .pitchDispersion = at(w, 3, odd, 0.1), .timeDispersion = at(w, 4, odd, 0.001),
             .grainDurationJitter = at(w, 5, odd, 0.3), .loop = w % 2 == 0, .seed = 3, .windowSize = 0.005});
         if (w == 6) g->setAmp(odd.value);
         return std::shared_ptr<Generator>(g);
     }},
    {"TuneablePitchShift", 4, [](int w, const Odd& odd) {
         return std::shared_ptr<Generator>(std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
             .input = at(w, 0, odd, runningNoise()), .pitchRatio = at(w, 1, odd, 1.5), .overlap = 4,
             .pitchDispersion = at(w, 2, odd, 0.1), .timeDispersion = at(w, 3, odd, 0.001), .captureSize = 4000,
             .interpolation = w % 2 == 0 ? TableInterpolation::cubic : TableInterpolation::linear, .seed = 3, .windowSize = 0.005}));
     }},
};

class GrainHostileInputTest : public testing::TestWithParam<HostileClass> {};

TEST_P(GrainHostileInputTest, EveryPullReturnsAndEverySampleIsANumber) {
    // The last entry needs its flag: by value alone it would equal the first.
    const Odd odds[] = {{0.0}, {-1.0}, {1e300}, {std::nan("")}, {inf}, {-inf}, {0.0, true}};
    for (int which = 0; which < GetParam().inputs; ++which) {
        for (const Odd& odd : odds) {
            // The case without a channel is named in words, because its value would print as an
            // ordinary zero.
            SCOPED_TRACE(testing::Message() << "input " << which << " " << (odd.noChannel ? std::string("without a channel")
                                                                                       : std::to_string(odd.value)));
            GeneratorHarness h;
            // A new generator and harness for each case, so a NaN left in one generator's state
            // cannot reach the next. It is built before the guard starts because construction
            // allocates.
            const std::shared_ptr<Generator> g = GetParam().make(which, odd);
            // Gathered in a flag and checked once after the guard's scope ends: a failing
            // expectation inside it would allocate its message, and could report up to 102400
            // samples per channel.
            bool finite = true;
            {
                AllocationGuard guard;
                // 200 blocks of 512 are 102400 samples, a little over two seconds at 48 kHz, or
                // about a thousand starts at density 500. A pull that never returns shows as a
                // hang, since there is no time limit here.
                for (int b = 0; b < 200; ++b) {
                    const SynthGraph& graph = h.beginSegment({.length = 512});
                    const BlockResult r = g->calculatedSamples(graph, 512);
                    // A result with no channels skips the loop and leaves the flag true, so
                    // silence of that kind passes.
                    for (int c = 0; c < r.channelCount; ++c)
                        for (int i = 0; i < 512; ++i) finite = finite && std::isfinite(r.channel(c)[i]);
                }
            }
            EXPECT_TRUE(finite);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GrainGenerators, GrainHostileInputTest, testing::ValuesIn(classes),
                         [](const testing::TestParamInfo<HostileClass>& info) { return std::string(info.param.name); });

// ---- Seeds ---------------------------------------------------------------------------------

struct SeededClass {
    const char* name;
    // Everything but the seed must be the same from call to call, or the comparison of two plays
    // would say nothing about the seed.
    std::function<std::shared_ptr<Generator>(std::uint64_t seed)> make;
};

void PrintTo(const SeededClass& c, std::ostream* os) { *os << c.name; }

// Each row opens at least one random range, without which two seeds could sound alike. At density
// 800 a grain starts every 60 samples, and one of 0.01 s lasts 480, so about eight overlap.
const SeededClass seeded[] = {
    {"InputGrain", [](std::uint64_t seed) {
         return std::shared_ptr<Generator>(std::make_shared<InputGrain>(InputGrain::Parameters{
             .input = runningNoise(), .positionSpread = 0.2, .duration = 0.01, .pitchDispersion = 0.2, .density = 800.0,
             .captureLength = 4800, .seed = seed}));
     }},
    {"BufferGrain", [](std::uint64_t seed) {
         return std::shared_ptr<Generator>(std::make_shared<BufferGrain>(BufferGrain::Parameters{
             .source = recording(1), .position = 0.5, .positionSpread = 0.3, .duration = 0.01, .pitchDispersion = 0.2,
             .density = 800.0, .seed = seed}));
     }},
    {"SineGrain", [](std::uint64_t seed) {
         auto g = std::make_shared<SineGrain>(SineGrain::Parameters{.frequency = 500.0, .duration = 0.01, .density = 800.0, .seed = seed});
         // The one random range this row sets; the check that different seeds differ leans on it.
         g->setPanSpread(1.0);
         return std::shared_ptr<Generator>(g);
     }},
    {"FMGrain", [](std::uint64_t seed) {
         auto g = std::make_shared<FMGrain>(FMGrain::Parameters{.duration = 0.01, .carrier = 500.0, .modulator = 70.0, .index = 2.0,
                                                                .density = 800.0, .seed = seed});
         g->setPanSpread(1.0);
         return std::shared_ptr<Generator>(g);
     }},
    {"TimeStretch", [](std::uint64_t seed) {
         return std::shared_ptr<Generator>(std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{
             .source = recording(2), .position = 0.5, .positionDispersion = 0.2, .pitchDispersion = 0.1, .timeDispersion = 0.002,
             .grainDurationJitter = 0.5, .seed = seed, .windowSize = 0.01}));
     }},
    {"TuneablePitchShift", [](std::uint64_t seed) {
         return std::shared_ptr<Generator>(std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
             .input = runningNoise(), .pitchRatio = 1.5, .pitchDispersion = 0.2, .timeDispersion = 0.002, .captureSize = 4000,
             .seed = seed, .windowSize = 0.005}));
     }},
};

class GrainSeedTest : public testing::TestWithParam<SeededClass> {};

TEST_P(GrainSeedTest, TheSameSeedPlaysTheSameCloudAndSeedZeroTheReplacementState) {
    // Harness and generator are made anew for each play, so both the clock and the random sequence
    // begin at their start. Pulling one generator twice would go on with the sequence instead of
    // repeating it.
    auto play = [](std::uint64_t seed) {
        GeneratorHarness h;
        return renderGuardedBlocks(h, GetParam().make(seed), 20);
    };
    const Channels first = play(0x5eed);
    // Compared exactly, with no tolerance: the same seed must give the same bits. A NaN in the
    // output would fail too, since it does not equal itself.
    EXPECT_EQ(play(0x5eed), first);
    // The neighbouring seed, different only in its two lowest bits, must already lead elsewhere.
    // One differing sample is enough to pass.
    EXPECT_NE(play(0x5eee), first);
    // Ties seed 0 to the named constant, so changing how zero is replaced in the generators
    // without changing the constant fails here.
    EXPECT_EQ(play(0), play(GranularBase::zeroSeedReplacement));
}

INSTANTIATE_TEST_SUITE_P(GrainGenerators, GrainSeedTest, testing::ValuesIn(seeded),
                         [](const testing::TestParamInfo<SeededClass>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
