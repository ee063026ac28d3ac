// The board generators as pedals and amplifiers will put them together,
// rendered by the engine on the stepping driver with the audio-thread guard on
// the render thread; and every audio-rate generator of the set, pulled whole
// and pulled in pieces, giving the same bits.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Dynamics/Balance.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Dynamics/Normalizer.h"
#include "BrellinSynth/Generators/Grains/BufferGrain.h"
#include "BrellinSynth/Generators/Grains/FMGrain.h"
#include "BrellinSynth/Generators/Grains/FormantGrain.h"
#include "BrellinSynth/Generators/Grains/InputGrain.h"
#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "BrellinSynth/Generators/Grains/SineGrain.h"
#include "BrellinSynth/Generators/Grains/TimeStretch.h"
#include "BrellinSynth/Generators/Grains/TuneablePitchShift.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/ExpExp.h"
#include "BrellinSynth/Generators/Math/ExpLin.h"
#include "BrellinSynth/Generators/Math/Fold.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Math/Max.h"
#include "BrellinSynth/Generators/Math/Min.h"
#include "BrellinSynth/Generators/Math/Pow.h"
#include "BrellinSynth/Generators/Math/RangeMapper.h"
#include "BrellinSynth/Generators/Math/Ring1.h"
#include "BrellinSynth/Generators/Math/Ring2.h"
#include "BrellinSynth/Generators/Math/Ring3.h"
#include "BrellinSynth/Generators/Math/Ring4.h"
#include "BrellinSynth/Generators/Math/SoftClip.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Math/UnipolarRangeMapper.h"
#include "BrellinSynth/Generators/Math/Wrap.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "BrellinSynth/Generators/Mixing/LinearCrossFade.h"
#include "BrellinSynth/Generators/Oscillators/OscDutyCycle.h"
#include "BrellinSynth/Generators/Oscillators/OscSawtooth.h"
#include "BrellinSynth/Generators/Oscillators/OscSquare.h"
#include "BrellinSynth/Generators/Oscillators/OscTriangle.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Both synthesizers read this bus and write only to bus 0, so what the tests feed in cannot mix
// with what they check.
constexpr int inputBus = 2;  // after the two outputs
// Every test signal is cut to this length and Tap's store is sized by it, so it has to equal the
// number of frames the engine renders per block. The dynamics test asserts that equality through
// Tap::lastCount.
constexpr int blockSize = 512;

/// Passes its input through and keeps the last block's samples as doubles,
/// before the output bus rounds them to floats. Room is made up front.
class Tap final : public AudioGenerator {
public:
    explicit Tap(ValidGeneratorInput in) : AudioGenerator(1), _in(in.resolved()) {}

    // The kept copy is taken from the result after the input has been copied there, so it is bit
    // for bit what goes on to the next node. Each compute writes from the front of the store: a
    // block pulled in pieces would leave just its last piece there, which is why lastCount is
    // recorded. The count must not exceed blockSize, the length of the store.
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const InputSamples in = _in.read(graph, count, true);
        in.copyChannel(0, _result.channel(0));
        std::copy_n(_result.channel(0), count, last.begin());
        lastCount = count;
        return finish(graph, count);
    }

    // Overwritten by each compute, so the test has to take its copy after every step. A fixed
    // array lets the render thread fill it without allocating while the guard is on.
    std::array<double, blockSize> last{};
    int lastCount = 0;

private:
    ValidGeneratorInput _in;
};

// ---- The pedal's main road ---------------------------------------------------

/// in -> wet = in * gain -> dry/wet mix -> bypass -> level -> output 0.
class PedalRoad final : public SynthesizerBase {
public:
    // The test's expected values use the starting gain 2.0 and level 0.5 as literals, so a change
    // to these defaults must be carried over there.
    UIParam gain{this, "gain", 2.0};
    UIParam mix{this, "mix", 0.0};
    UIParam bypass{this, "bypass", 0.0};
    UIParam level{this, "level", 0.5};

    // Both controls run from 0 to 1 while the crossfades take a pan from -1 to 1, hence the times
    // 2 minus 1. At mix 0.5 the pan is 0 and each side counts sqrt(1/2): a dry sample of 0.4 with
    // gain 2 gives 0.7071 * (0.4 + 0.8) = 0.849, and level 0.5 brings it to 0.424.
    void build() override {
        auto in = input(ValidBus(std::int64_t{inputBus}));
        auto wet = in * gain.node();
        auto blend = std::make_shared<CrossFade::Audio>(
            CrossFade::Parameters{.inA = in, .inB = wet, .pan = mix.node() * 2 - 1});
        // The blend is side A and the untouched input side B, so bypass 1 pans fully to the dry
        // signal whatever mix and gain are doing. Swapping the sides would invert the switch.
        auto road = std::make_shared<CrossFade::Audio>(
            CrossFade::Parameters{.inA = blend, .inB = in, .pan = bypass.node() * 2 - 1});
        // Level comes after the bypass and so scales the bypassed signal as well; the bypassed
        // cases expect 0.5 * d, not d.
        output(ValidBus(std::int64_t{0}), road * level.node());
    }
};

// One block of two partials whose amplitudes add up to at most 0.5. The values are rounded to
// float here, and the tests compute their expectations from these same floats, so that rounding
// does not enter the comparison.
std::vector<float> guitar(int block) {
    std::vector<float> samples(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        // The phase counts from the start of block 0, so successive blocks join without a jump:
        // block 2 begins at n = 1024, right after block 1 ended at 1023.
        const double n = block * blockSize + i;
        samples[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 196.0 * n / 48000.0) +
                                        0.1 * std::sin(2.0 * std::numbers::pi * 587.0 * n / 48000.0));
    }
    return samples;
}

// One synthesizer goes through all the cases, each starting from the settings the one before left.
// Two blocks are rendered per case: the first is checked at its last sample, where the glide has
// arrived, and the second at every sample.
TEST(BoardGeneratorRoadTest, MixAndBypassGiveTheDryTheWetOrTheirEqualPowerBlend) {
    struct Case {
        const char* name;
        double mix;
        double bypass;
        // What the road makes of a dry sample d, with gain g (wet = g d), before the level.
        std::function<double(double d, double g)> expected;
    };
    // The gain of each side at the centre of an equal-power crossfade: the squares of two such
    // gains add up to 1. Dry and wet are in phase here, so they add as amplitudes, and with gain 2
    // the blend is 0.7071 * 3 = 2.121 times the dry sample.
    const double half = std::sqrt(0.5);
    // The order matters. The first case equals the starting settings, the fourth switches to
    // bypass with the mix fully wet, and the last moves only the mix while bypassed, so that a
    // blend leaking through the bypass would show.
    const std::vector<Case> cases = {
        {"mix 0: dry", 0.0, 0.0, [](double d, double) { return d; }},
        {"mix 1: wet", 1.0, 0.0, [](double d, double g) { return g * d; }},
        {"mix 0.5: both at sqrt(1/2)", 0.5, 0.0, [half](double d, double g) { return half * (d + g * d); }},
        {"bypassed: dry", 1.0, 1.0, [](double d, double) { return d; }},
        {"bypassed at mix 0.5: dry", 0.5, 1.0, [](double d, double) { return d; }},
    };

    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto road = std::make_shared<PedalRoad>();
    engine.add(road);
    int block = 0;
    // This step comes before the render-thread guard goes on and its output is not checked. It
    // uses up block 0, so the cases start at block 1 with the sine already running.
    rig.driver->step(1, {guitar(block++)});
    // Switched on only after the first step, and off again before the rig is drained and stopped,
    // so the guard covers just the steady rendering and the parameter changes.
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        // Declared after the guard so that it is destroyed first: the pause ends while the guard
        // it belongs to still stands. The vectors built in the loop need it.
        AllocationGuard::Pause self;  // the test thread is the main thread: it may allocate
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Both controls are set in every case, even where the value stays the same, so that
            // what is expected depends on the case's own row alone. They are set between steps,
            // and both changes therefore fall into the same block.
            road->mix.set(c.mix);
            road->bypass.set(c.bypass);
            // The block after a change glides to it and ends on it; the next one holds it.
            std::vector<float> in = guitar(block++);
            rig.driver->step(1, {in});
            // The factors 0.5 and 2.0 are the starting level and gain, which the loop leaves
            // alone. For a last dry sample of 0.2 at mix 1 this is 0.5 * 2 * 0.2 = 0.2. The
            // tolerance of 1e-6 leaves ample room for the bus's rounding to float, about 3e-8 at
            // the largest outputs here.
            const float lastExpected = static_cast<float>(0.5 * c.expected(in.back(), 2.0));
            EXPECT_NEAR(rig.bus(0).back(), lastExpected, 1e-6) << "the change sounds in the next block";
            in = guitar(block++);
            // A second block of fresh input with no setting touched in between. A glide that ran
            // on past its block, or fell back, would fail at some sample of this one.
            rig.driver->step(1, {in});
            const std::vector<float> out = rig.bus(0);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR(out[i], 0.5 * c.expected(in[i], 2.0), 1e-6) << "sample " << i;
        }
        // Gain and level move the wet road, too.
        road->mix.set(1.0);
        // The last case left the bypass on, which would hide the gain. With mix at 1.0 as well,
        // the output is the wet path alone.
        road->bypass.set(0.0);
        road->gain.set(3.0);
        road->level.set(0.25);
        // This block carries the glides of all four controls and goes unchecked; the next one is
        // held to the final values.
        rig.driver->step(1, {guitar(block++)});
        const std::vector<float> in = guitar(block++);
        rig.driver->step(1, {in});
        const std::vector<float> out = rig.bus(0);
        // The factor is now 0.75, while the starting gain and level gave 1.0 in the wet case, so a
        // change that did not arrive would be noticed.
        for (int i = 0; i < blockSize; ++i) ASSERT_NEAR(out[i], 0.25 * 3.0 * in[i], 1e-6) << "sample " << i;
    }
    rig.driver->setGuardRenderThread(false);
    rig.drainFreesAndStop();
}

// ---- The dynamics tail ---------------------------------------------------------

/// in -> 5 ms cubic delay -> times the supply sag 1 - clip(follower * 0.5, 0, 0.85)
/// -> look-ahead limiter at 0.98 -> output 0.
class DynamicsTail final : public SynthesizerBase {
public:
    // Null until build() has run. The test reads through it only after a block has been rendered.
    std::shared_ptr<Tap> tap;

    // The follower listens to the undelayed input, so the sag starts to move 240 samples before
    // the sound it scales arrives. A follower value of 1 gives a sag of 0.5; from 1.7 upward the
    // clip holds and the sag stays at 0.15, so a loud input is turned down but not muted.
    void build() override {
        auto in = input(ValidBus(std::int64_t{inputBus}));
        // 0.005 s at 48000 Hz is exactly 240 samples. The test counts on that whole number: a
        // fractional delay would make the cubic interpolation smear the onset over neighbouring
        // samples.
        auto delayed = std::make_shared<DelayLine>(DelayLine::Parameters{.input = in,
                                                                         .delay = 0.005,
                                                                         .maxDelay = 0.01,
                                                                         .sampleRate = 48000.0,
                                                                         .interpolation = DelayInterpolation::cubic});
        auto follower = std::make_shared<AmplitudeFollower::Audio>(
            AmplitudeFollower::Parameters{.in = in, .attack = 0.02, .release = 0.3});
        auto sag = 1.0 - std::make_shared<Clip::Audio>(Clip::Parameters{.in = follower * 0.5, .lo = 0.0, .hi = 0.85});
        // Another 0.005 s, or 240 samples, of delay. The limiter comes after the sag
        // multiplication, so its ceiling applies to the signal that is finally heard.
        auto limited = std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
            .in = delayed * sag, .maxAmp = 0.98, .releaseTime = 0.05, .lookAhead = 0.005, .sampleRate = 48000.0});
        // The output pulls through the tap, so the test sees the limiter's own doubles. A float
        // could not serve for the ceiling check: 0.98 itself rounds up to about 0.98000002.
        tap = std::make_shared<Tap>(limited);
        output(ValidBus(std::int64_t{0}), tap);
    }
};

// The whole input is laid out first and fed block by block while the tap's doubles are gathered,
// so index n means the same moment in both vectors. The ceiling, the onset and the final silence
// are then checked on the gathered output.
TEST(BoardGeneratorDynamicsTest, ABurstComesOutLimitedExactly480SamplesLateAndEndsInExactZeros) {
    constexpr int burstBlocks = 4;
    // The silence has to outlast the 480 samples of total delay, or there would be no exact zeros
    // to check. Four blocks give 2048.
    constexpr int silentBlocks = 4;
    constexpr int firstSample = 37;  // the burst starts inside the first block
    std::vector<double> input;
    for (int n = 0; n < (burstBlocks + silentBlocks) * blockSize; ++n) {
        const bool sounding = n >= firstSample && n < burstBlocks * blockSize;
        // The + 1 skips the sine's zero: the first sounding sample is 2 * sin(2 * pi * 110 /
        // 48000), about 0.029. Starting at sin(0) would make the onset appear one sample late. The
        // amplitude of 2 lies well above the limiter's ceiling.
        input.push_back(sounding ? 2.0 * std::sin(2.0 * std::numbers::pi * 110.0 * (n - firstSample + 1) / 48000.0)
                                 : 0.0);
    }

    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tail = std::make_shared<DynamicsTail>();
    engine.add(tail);
    // The output of this step is not gathered, so that output[0] belongs to input[0].
    rig.driver->step(1);  // links the synthesizer in; silence in, silence out
    std::vector<double> output;
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        for (int b = 0; b < burstBlocks + silentBlocks; ++b) {
            // The range constructor narrows the doubles to float, the type the driver is fed. No
            // output sample is compared with the input's exact value, so the rounding does no harm
            // here.
            std::vector<float> block(input.begin() + b * blockSize, input.begin() + (b + 1) * blockSize);
            rig.driver->step(1, {block});
            // The insert below takes the whole array, which is right only if the tap was last
            // computed for a full block.
            ASSERT_EQ(tail->tap->lastCount, blockSize);
            output.insert(output.end(), tail->tap->last.begin(), tail->tap->last.end());
        }
    }
    rig.driver->setGuardRenderThread(false);

    // The limiter's gain times the window peak may land one ulp above the ceiling.
    for (std::size_t n = 0; n < output.size(); ++n)
        ASSERT_LE(std::abs(output[n]), 0.98 * (1.0 + 1e-15)) << "sample " << n;
    // The comparison treats a negative zero as silence as well.
    const auto firstOut = std::find_if(output.begin(), output.end(), [](double y) { return y != 0.0; });
    ASSERT_NE(firstOut, output.end());
    // 37 + 480 = 517, which is sample 5 of the second block, so the onset also has to come through
    // a block boundary intact.
    EXPECT_EQ(firstOut - output.begin(), firstSample + 480) << "the delay's 240 samples and the look-ahead's 240";
    // Without a lower bound, an output that was almost muted would still satisfy the ceiling and
    // the onset checks.
    EXPECT_GT(*std::max_element(output.begin(), output.end()), 0.5) << "the burst is heard";
    // The burst's last sample leaves 480 samples after it went in; the rest is silence, exactly.
    const std::size_t lastIn = burstBlocks * blockSize - 1;
    // The burst's last sample goes in at 2047 and comes out at 2527, so the 1568 samples from 2528
    // to 4095 must be zero, with no decaying remainder.
    for (std::size_t n = lastIn + 480 + 1; n < output.size(); ++n) ASSERT_EQ(output[n], 0.0) << "sample " << n;
    rig.drainFreesAndStop();
}

// ---- Segment independence ------------------------------------------------------

/// A sine with steps, running on across computes: a stateful generator's input.
std::shared_ptr<TestSource> steppedSine() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        // The steps add 0, 0.3, 0.6 or 0.9 and the 0.45 centres them, so the sum swings between
        // about -1.05 and 1.05. That goes beyond the -1 to 1 ranges used below and well into the
        // negative. A step lasts 173 samples, which does not divide the block, so the edges fall
        // at shifting places: the third comes at 519, sample 7 of the second block.
        return 0.6 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(i) / 48000.0) +
               0.3 * static_cast<double>((i / 173) % 4) - 0.45;
    });
    source->running = true;
    return source;
}

// One row of the table: a label for the test's name and messages, and a factory. The factory is
// called once per run and must build an equal generator each time, so any randomness in it needs a
// fixed seed.
struct AudioClass {
    const char* name;
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput in)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the object's
// raw bytes.
void PrintTo(const AudioClass& c, std::ostream* os) { *os << c.name; }

class SegmentIndependenceTest : public testing::TestWithParam<AudioClass> {};

// Each run builds its own generator and input and pulls four blocks, so state must survive both
// the cuts inside a block and the block boundaries. No expected values are involved: the test
// shows that the two ways of pulling agree, not that the sound is right.
TEST_P(SegmentIndependenceTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    constexpr int blocks = 4;
    // Harness, source and generator are all made afresh, so the second run inherits nothing from
    // the first. Only channel 0 of each piece is kept, joined in the order it was pulled.
    auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        std::shared_ptr<Generator> g = GetParam().make(steppedSine());
        std::vector<double> out;
        for (int b = 0; b < blocks; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(g, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(blockSize));
    // The cuts make pieces of 1, 299 and 212 samples. The single sample catches state that is
    // carried over wrongly from the very first step.
    const std::vector<double> split = run(GeneratorHarness::splitBlock(blockSize, {1, 300}));
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(blocks * blockSize));
    // The loop below indexes both vectors by the length of the first, so the lengths have to agree
    // before it runs.
    ASSERT_EQ(split.size(), whole.size());
    // Bits, so that NaN (a logarithm of the sine's negative half) compares too.
    for (std::size_t n = 0; n < whole.size(); ++n)
        ASSERT_EQ(std::memcmp(&whole[n], &split[n], sizeof(double)), 0)
            << "sample " << n << ": " << whole[n] << " whole, " << split[n] << " split";
}

// The unary families are namespaces, so a macro names each one's Audio class.
#define UNARY_AUDIO(Family) \
    AudioClass { #Family ".Audio", [](ValidGeneratorInput in) { return std::make_shared<Family::Audio>(in); } }

// Labels must stay distinct once everything but letters and digits is stripped, because the test
// names are made from them. Entries whose parameter has no name ignore the stepped sine and bring
// their own signal.
const AudioClass audioClasses[] = {
    // Operators and two-input math.
    {"in * in", [](ValidGeneratorInput in) { return in * steppedSine(); }},
    {"in * 0.5", [](ValidGeneratorInput in) { return in * 0.5; }},
    {"1 - in", [](ValidGeneratorInput in) { return 1.0 - in; }},
    {"in / 3", [](ValidGeneratorInput in) { return in / 3.0; }},
    {"caller-supplied max(in, 0.1)", [](ValidGeneratorInput in) {
         // A caller's own lambda takes the place of a built-in operator: an input of -0.45 gives
         // 0.1 and one of 0.6 stays 0.6.
         return BinaryOpGenerator::make(in, 0.1, [](double a, double b) { return a < b ? b : a; });
     }},
    {"Max.Audio", [](ValidGeneratorInput in) { return std::make_shared<Max::Audio>(Max::Parameters{.a = in, .b = 0.1}); }},
    {"Min.Audio", [](ValidGeneratorInput in) { return std::make_shared<Min::Audio>(Min::Parameters{.a = in, .b = 0.1}); }},
    {"Pow.Audio", [](ValidGeneratorInput in) { return std::make_shared<Pow::Audio>(Pow::Parameters{.base = in, .exponent = 2.0}); }},
    {"Ring1.Audio", [](ValidGeneratorInput in) { return std::make_shared<Ring1::Audio>(Ring1::Parameters{.a = in, .b = 0.7}); }},
    {"Ring2.Audio", [](ValidGeneratorInput in) { return std::make_shared<Ring2::Audio>(Ring2::Parameters{.a = in, .b = 0.7}); }},
    {"Ring3.Audio", [](ValidGeneratorInput in) { return std::make_shared<Ring3::Audio>(Ring3::Parameters{.a = in, .b = 0.7}); }},
    {"Ring4.Audio", [](ValidGeneratorInput in) { return std::make_shared<Ring4::Audio>(Ring4::Parameters{.a = in, .b = 0.7}); }},
    // Unary math.
    UNARY_AUDIO(Abs), UNARY_AUDIO(Ceil), UNARY_AUDIO(Cos), UNARY_AUDIO(Exp),
    UNARY_AUDIO(Floor), UNARY_AUDIO(Log), UNARY_AUDIO(Reciprocal),
    UNARY_AUDIO(Round), UNARY_AUDIO(Sign), UNARY_AUDIO(Sin), UNARY_AUDIO(Sqrt),
    UNARY_AUDIO(Tan), UNARY_AUDIO(Tanh),
    // Range mapping and clipping.
    {"LinLin.Audio", [](ValidGeneratorInput in) {
         // The input 0 maps to 5, and the source's peaks of about 1.05 lie just outside the input
         // range on both sides, so values beyond the ends are compared too.
         return LinLin::Audio::make({.in = in, .inLo = -1.0, .inHi = 1.0, .outLo = 0.0, .outHi = 10.0});
     }},
    {"LinExp.Audio", [](ValidGeneratorInput in) {
         // An exponential output range must not touch or cross zero, hence 20 as its low end. The
         // middle input 0 maps to the geometric middle, sqrt(20 * 2000) = 200.
         return LinExp::Audio::make({.in = in, .inLo = -1.0, .inHi = 1.0, .outLo = 20.0, .outHi = 2000.0});
     }},
    {"ExpLin.Audio", [](ValidGeneratorInput in) {
         // The input range is exponential here and so must be positive: an input of 1 is halfway
         // between 0.5 and 2 and gives 0.5. The source spends much of its time below 0.5, so the
         // results for such inputs have to match bit for bit as well.
         return ExpLin::Audio::make({.in = in, .inLo = 0.5, .inHi = 2.0, .outLo = 0.0, .outHi = 1.0});
     }},
    {"ExpExp.Audio", [](ValidGeneratorInput in) {
         return ExpExp::Audio::make({.in = in, .inLo = 0.5, .inHi = 2.0, .outLo = 20.0, .outHi = 2000.0});
     }},
    {"RangeMapper.Audio", [](ValidGeneratorInput in) {
         return RangeMapper::Audio::make({.in = in, .low = 20.0, .high = 2000.0, .curve = RangeCurve::exponential()});
     }},
    {"UnipolarRangeMapper.Audio", [](ValidGeneratorInput in) {
         return UnipolarRangeMapper::Audio::make({.in = in, .low = 0.0, .high = 1.0, .curve = RangeCurve::curve(-4.0)});
     }},
    {"Clip.Audio", [](ValidGeneratorInput in) { return Clip::Audio::make({.in = in, .lo = -0.5, .hi = 0.5}); }},
    {"Fold.Audio", [](ValidGeneratorInput in) { return Fold::Audio::make({.in = in, .lo = -0.5, .hi = 0.5}); }},
    {"Wrap.Audio", [](ValidGeneratorInput in) { return Wrap::Audio::make({.in = in, .lo = -0.5, .hi = 0.5}); }},
    {"SoftClip.Audio", [](ValidGeneratorInput in) { return SoftClip::Audio::make({.in = in, .drive = 3.0}); }},
    // Crossfades.
    {"CrossFade.Audio", [](ValidGeneratorInput in) {
         return std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = in, .inB = 0.25, .pan = 0.3});
     }},
    {"LinearCrossFade.Audio", [](ValidGeneratorInput in) {
         return std::make_shared<LinearCrossFade::Audio>(
             LinearCrossFade::Parameters{.inA = in, .inB = 0.25, .pan = 0.3});
     }},
    // Delay lines.
    {"DelayLine cubic", [](ValidGeneratorInput in) {
         // 0.0052 s is 249.6 samples at 48000 Hz, a fractional delay, so the interpolation really
         // has to work here, unlike the whole 240 samples in DynamicsTail.
         return std::make_shared<DelayLine>(DelayLine::Parameters{.input = in,
                                                                  .delay = 0.0052,
                                                                  .maxDelay = 0.01,
                                                                  .sampleRate = 48000.0,
                                                                  .interpolation = DelayInterpolation::cubic});
     }},
    {"DelayLine allpass", [](ValidGeneratorInput in) {
         // An allpass interpolator feeds back its own previous output, a state that has to be
         // carried across each cut.
         return std::make_shared<DelayLine>(DelayLine::Parameters{.input = in,
                                                                  .delay = 0.0052,
                                                                  .maxDelay = 0.01,
                                                                  .sampleRate = 48000.0,
                                                                  .interpolation = DelayInterpolation::allpass});
     }},
    {"DelayLineFeedback", [](ValidGeneratorInput in) {
         // The delay of about 250 samples is shorter than a whole block and than the 299-sample
         // piece, so those pulls must hear their own early output again, while the pieces of 1 and
         // 212 samples read only what earlier pulls wrote.
         return std::make_shared<DelayLineFeedback>(
             DelayLineFeedback::Parameters{.input = in,
                                           .delay = 0.0052,
                                           .decayTime = 0.1,
                                           .targetAmp = 0.001,
                                           .maxDelay = 0.01,
                                           .sampleRate = 48000.0,
                                           .interpolation = DelayInterpolation::allpass});
     }},
    // Follower, balance, limiter and normaliser.
    {"AmplitudeFollower.Audio", [](ValidGeneratorInput in) {
         return std::make_shared<AmplitudeFollower::Audio>(
             AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = 0.1});
     }},
    {"Balance", [](ValidGeneratorInput in) {
         return std::make_shared<Balance>(Balance::Parameters{.in = in, .test = 0.5, .hp = 10.0, .smooth = 0.01});
     }},
    {"LookAheadLimiter", [](ValidGeneratorInput in) {
         // The ceiling of 0.5 is below the source's peaks, so the limiter is at work. Its
         // look-ahead of 240 samples reaches across the cuts.
         return std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
             .in = in, .maxAmp = 0.5, .releaseTime = 0.05, .lookAhead = 0.005, .sampleRate = 48000.0});
     }},
    {"Normalizer", [](ValidGeneratorInput in) {
         return std::make_shared<Normalizer>(
             Normalizer::Parameters{.in = in, .level = 1.0, .lookAhead = 0.005, .sampleRate = 48000.0});
     }},
    // Oscillators: a frequency read sample by sample (negative at times), or held.
    {"OscSawtooth.Audio", [](ValidGeneratorInput in) {
         // The source's swing of about 1.05 either way makes the frequency run from -600 to 3600
         // Hz; it turns negative where the input falls below -0.75.
         return std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = in * 2000.0 + 1500.0, .phase = 0.3});
     }},
    {"OscSquare.Audio", [](ValidGeneratorInput in) {
         // At 2950 Hz a period is about 16.27 samples, so the cuts fall inside a period and the
         // phase must be carried on exactly.
         return std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = 2950.0, .phase = 0.3, .mul = in});
     }},
    {"OscDutyCycle.Audio", [](ValidGeneratorInput in) {
         // The duty cycle swings from about -0.55 to 1.55 and so leaves the range 0 to 1 at both
         // ends.
         return std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = 2950.0, .dutyCycle = in + 0.5});
     }},
    {"OscTriangle.Audio", [](ValidGeneratorInput in) {
         return std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = in * 2000.0 + 1500.0});
     }},
    // A 20 ms window: stages end every 240 samples, some across the cuts.
    {"PitchShift", [](ValidGeneratorInput in) {
         // With the seed fixed, both runs draw the same random sequence. They agree only if the
         // draws are tied to the sample position and not to the number of pulls.
         return std::make_shared<PitchShift::Audio>(PitchShift::Parameters{.input = in,
                                                                           .pitchRatio = 1.7,
                                                                           .pitchDispersion = 0.05,
                                                                           .timeDispersion = 0.01,
                                                                           .seed = 11,
                                                                           .windowSize = 0.02});
     }},
    // Grains of 5 ms, 3000 a second: starts and ends fall inside the cuts, the
    // pool fills, and the density is read at each attempt.
    {"InputGrain", [](ValidGeneratorInput in) {
         // An attempt comes about every 16 samples on average, and 3000 * 0.005 = 15 grains would
         // sound at once if each attempt got one.
         return std::make_shared<InputGrain>(InputGrain::Parameters{.input = in,
                                                                    .position = 0.02,
                                                                    .positionSpread = 0.01,
                                                                    .duration = 0.005,
                                                                    .pitchRatio = 1.3,
                                                                    .pitchDispersion = 0.2,
                                                                    .density = 3000.0,
                                                                    .captureLength = 4800,
                                                                    .seed = 11});
     }},
    // The clouds without a live input play their own sources; grains of a few
    // milliseconds start and end across the cuts.
    {"SineGrain", [](ValidGeneratorInput) {
         return std::make_shared<SineGrain>(SineGrain::Parameters{.frequency = 900.0, .duration = 0.004, .pan = 0.3, .density = 2500.0, .seed = 11});
     }},
    {"FMGrain", [](ValidGeneratorInput) {
         return std::make_shared<FMGrain>(FMGrain::Parameters{
             .duration = 0.004, .pan = -0.3, .carrier = 900.0, .modulator = 310.0, .index = 3.0, .density = 2500.0, .seed = 11});
     }},
    {"BufferGrain", [](ValidGeneratorInput) {
         auto source = std::make_shared<BrellinBuffer>(5000, 1);
         // A fixed formula gives both runs the same buffer. Squaring the index and wrapping it at
         // 7919 makes the content irregular, so a read at a wrong position is likely to show:
         // index 88 gives sin(77.44) and index 89, whose square is 7921, gives sin(0.02).
         source->fill([](std::int64_t i, std::int64_t) { return std::sin(0.01 * static_cast<double>(i * i % 7919)); });
         return std::make_shared<BufferGrain>(BufferGrain::Parameters{.source = source, .position = 0.4, .positionSpread = 0.3,
                                                                      .duration = 0.005, .pitchRatio = 1.3, .pitchDispersion = 0.2,
                                                                      .density = 3000.0, .seed = 11});
     }},
    {"FormantGrain", [](ValidGeneratorInput) {
         // A glottal period at 333 Hz is about 144.14 samples, so the periods drift against both
         // the cuts and the block boundaries.
         return std::make_shared<FormantGrain::Audio>(
             FormantGrain::Parameters{.glottalFrequency = 333.0, .formantFrequency = 900.0, .bandwidth = 100.0, .octaviation = 1.0});
     }},
    {"TimeStretch", [](ValidGeneratorInput) {
         auto source = std::make_shared<BrellinBuffer>(5000, 1);
         source->fill([](std::int64_t i, std::int64_t) { return std::sin(0.01 * static_cast<double>(i * i % 7919)); });
         // The window of 0.006 s is 288 samples, longer than the last piece of 212, so a window
         // that starts in that piece runs on into the next block.
         return std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{.source = source, .position = 0.3, .pitchRatio = 1.2,
                                                                             .overlap = 4, .positionDispersion = 0.1,
                                                                             .timeDispersion = 0.001, .grainDurationJitter = 0.4,
                                                                             .seed = 11, .windowSize = 0.006});
     }},
    {"TuneablePitchShift", [](ValidGeneratorInput in) {
         return std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{.input = in,
                                                                                           .pitchRatio = 1.7,
                                                                                           .overlap = 5,
                                                                                           .pitchDispersion = 0.05,
                                                                                           .timeDispersion = 0.001,
                                                                                           .captureSize = 4000,
                                                                                           .seed = 11,
                                                                                           .windowSize = 0.005});
     }},
};

INSTANTIATE_TEST_SUITE_P(BoardGenerators, SegmentIndependenceTest, testing::ValuesIn(audioClasses),
                         [](const testing::TestParamInfo<AudioClass>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and requires the names in a suite to differ. Dropping the
                             // other characters turns "in * 0.5" into in05 and "1 - in" into 1in.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace fuzzmoor::test
