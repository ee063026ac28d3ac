// The amp voice chain every model shares, pulled hook by hook on the
// generator harness: the dial taper, the power amp's drive, bias and halves,
// the supply sag, how a Cab value picks a cabinet, the convolution's planning
// failure, and the whole wet graph's split-block identity and allocation.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "Platform/RealFft.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Pulls single hooks of the amp voice chain and compares what comes out with a worked value, with
// a reference graph built from the same parts, or with the untouched input. Most tests build an
// amp, set its controls, then let a harness settle them before the hook's graph is built and
// pulled. Constant control signals go through pullOnce, while audio hooks go through renderHook
// or, for the test's own amp with extra parameters, renderBlocks. Exact equality is used where a
// control should take a stage out of the path, and tolerances where arithmetic or filtering comes
// between. The failure test leaves the harness and puts a registered pedal into a running rig.
constexpr double fs = 48000.0;
constexpr int block = 512;

std::shared_ptr<AmpVoicePedal> makeBaseAmp() {
    auto pedal = std::make_shared<AmpVoicePedal>(AmpVoicePedal::Parameters{.name = "Test Amp"});
    // No engine or board hands this pedal its rate, so it is set by hand. The Cab test builds its
    // reference response at the same fs, and the two must agree for the samples to line up.
    pedal->setSampleRate(fs);
    return pedal;
}

/// A model with a Master volume, as the master-volume families have.
class MasterAmp final : public AmpVoicePedal {
public:
    MasterAmp() : AmpVoicePedal({.name = "Master Test Amp"}) {}
    // The map is linear from the first bound to the second: a knob at 0.22 gives 0.5 + 0.22 x 4.5
    // = 1.49.
    ValidGeneratorInput powerAmpDriveInput() override { return masterVolume(master.node(), {0.5, 5.0}); }
    brellin::UIParam master{this, "master", 0.5};
};

/// A model that uses the shared building blocks the way the families do:
/// a Channel switch with a Drive dial, a spring after the tone stack and a
/// tremolo after the spring.
class BlocksAmp final : public AmpVoicePedal {
public:
    // The rate is set in the constructor because the tests build this amp directly and hand it
    // straight to renderBlocks.
    BlocksAmp() : AmpVoicePedal({.name = "Blocks Test Amp"}) { setSampleRate(48000.0); }
    ValidGeneratorInput preampStage(const ValidGeneratorInput& in) override {
        // The threshold belongs to the lead side: a channel of 0.49 leaves the second stage out
        // and 0.5 brings it in.
        return secondPreampStage(in, {.channel = channel.node(), .drive = drive.node(), .bias = leadBias, .threshold = 0.5});
    }
    ValidGeneratorInput spring(const ValidGeneratorInput& in) { return ampSpringReverb(in, reverb.node()); }
    ValidGeneratorInput tremolo(const ValidGeneratorInput& in) {
        return ampTremolo(in, {.speedHz = speed.node(), .intensity = intensity.node(), .enabled = enabled.node()});
    }
    // These parameters stand in no control list that this class defines, so renderBlocks names
    // each one to settle it. A parameter added here needs adding there too. Reverb, Intensity and
    // Enabled start fully up, so a test shows the effect at its defaults and turns one of them
    // down for the neutral case.
    brellin::UIParam drive{this, "drive", 7.77};
    brellin::UIParam channel{this, "channel", 0.0};
    brellin::UIParam reverb{this, "reverb", 1.0};
    brellin::UIParam speed{this, "speed", 4.0};
    brellin::UIParam intensity{this, "intensity", 1.0};
    brellin::UIParam enabled{this, "enabled", 1.0};
};

/// One block of what `input` gives, after the pedal's controls have settled.
std::vector<double> pullOnce(const Pedal& pedal, const std::function<ValidGeneratorInput()>& build) {
    GeneratorHarness h;
    settleControls(h, pedal);
    // The graph is built here, after the controls have settled, and in a harness of its own, so no
    // smoothing or filter state carries over from an earlier call.
    return h.pull(build(), GeneratorHarness::Segment{.length = block}).channel(0);
}

// The assertion returns from this helper at the first bad sample, which gives one failure with its
// index instead of a block full of them. The calling test goes on. An empty vector passes.
void expectEverySample(const std::vector<double>& samples, double expected, double tolerance) {
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], expected, tolerance) << "sample " << i;
}

// ---- Drive and bias --------------------------------------------------------------

TEST(AmpVoicePedalTest, TaperedDriveMapsTheDialExponentiallyOntoOneToThirtyUnclamped) {
    // The law is 30 to the power (dial - 1) / 10. Dial 6 gives the square root of 30, 5.477, and
    // 6.27 gives about 6.0. Dial 12 gives 30 to the 1.1, about 42.15, which shows that the curve
    // runs on past the end of the dial instead of stopping at 30.
    const struct {
        double dial;
        double drive;
        double tolerance;
    } cases[] = {{1.0, 1.0, 1e-12}, {6.0, 5.477, 0.001}, {11.0, 30.0, 1e-9}, {6.27, 6.0, 0.01}, {12.0, 42.2, 0.05}};
    auto pedal = makeBaseAmp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dial);
        expectEverySample(pullOnce(*pedal, [&] { return pedal->taperedDrive(c.dial); }), c.drive, c.tolerance);
    }
}

TEST(AmpVoicePedalTest, BiasMapsOntoColdToHotAndTheDriveIsTheModelsOwn) {
    auto pedal = makeBaseAmp();
    // The three points lie on (Bias - 0.5) / 2, so the middle of the knob is no bias at all and
    // each end is a quarter away from it.
    for (const auto& [bias, expected] : {std::pair{0.0, -0.25}, std::pair{0.5, 0.0}, std::pair{1.0, 0.25}}) {
        SCOPED_TRACE(bias);
        setControl(*pedal, "Bias", bias);
        expectEverySample(pullOnce(*pedal, [&] { return pedal->powerAmpBiasInput(); }), expected, 1e-15);
    }

    // The base and the plain models drive the power amp with a constant 1.5.
    auto plexi = std::make_shared<BritishPlexiAmpPedal>(0, 0);
    // The list needs one pointer type for both amps, hence the casts. The call still goes through
    // the virtual hook, so a model that overrode the drive would show here.
    for (AmpVoicePedal* amp : {static_cast<AmpVoicePedal*>(pedal.get()), static_cast<AmpVoicePedal*>(plexi.get())}) {
        SCOPED_TRACE(amp->displayName());
        // A tolerance of zero demands exactly 1.5, as a constant input passes through no
        // arithmetic that could round it.
        expectEverySample(pullOnce(*amp, [&] { return amp->powerAmpDriveInput(); }), 1.5, 0.0);
        EXPECT_EQ(amp->powerAmpOversample(), 2);
    }

    // The master volume maps its knob onto 0.5 ... 5.
    auto master = std::make_shared<MasterAmp>();
    // The third pair tells a linear map from an exponential one: 0.5 + 0.22 x 4.5 is 1.49, while
    // an exponential sweep between the same ends would give about 0.83.
    for (const auto& [value, drive] : {std::pair{0.0, 0.5}, std::pair{1.0, 5.0}, std::pair{0.22, 1.49}}) {
        SCOPED_TRACE(value);
        master->master.set(value);
        // The knob's own node is pulled for a block first, and the same harness then reads the
        // drive, so the drive is seen after the new value has arrived.
        GeneratorHarness h;
        (void)h.pull(master->master.node(), GeneratorHarness::Segment{.length = block});
        expectEverySample(h.pull(master->powerAmpDriveInput(), GeneratorHarness::Segment{.length = block}).channel(0),
                          drive, 1e-12);
    }
}

// ---- The push-pull pair ------------------------------------------------------------

TEST(AmpVoicePedalTest, WithoutImbalanceThePowerAmpIsOneHalfAndBiasXPullsTheHalvesApart) {
    auto pedal = makeBaseAmp();
    const Signal signal = sine(220.0, 0.6);
    const auto stage = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.powerAmpStage(in); };
    // Builds one triode with the pedal's own drive and oversampling, so that only the bias can set
    // it apart from the real stage. A NaN stands for the pedal's live bias input, while a number
    // fixes the bias.
    const auto half = [](double fixedBias) {
        return [fixedBias](AmpVoicePedal& p, const ValidGeneratorInput& in) -> ValidGeneratorInput {
            return std::make_shared<TriodeStage>(TriodeStage::Parameters{
                .input = in,
                .drive = p.powerAmpDriveInput(),
                .bias = std::isnan(fixedBias) ? p.powerAmpBiasInput() : ValidGeneratorInput(fixedBias),
                .oversample = p.powerAmpOversample()});
        };
    };
    // NaN can't collide with a real bias, but it also compares unequal to itself, so the check in
    // half has to be std::isnan and not ==.
    const double ownBias = std::numeric_limits<double>::quiet_NaN();

    // Bias X 0: the stage's output is one half's, bit for bit, at any bias.
    for (const double bias : {0.5, 0.1}) {
        SCOPED_TRACE(bias);
        setControl(*pedal, "Bias", bias);
        setControl(*pedal, "Bias X", 0.0);
        // Vector equality is exact here. An imbalance of zero must add no rounding, and it must
        // hold away from the centre too, which is why Bias 0.1 is tried as well as 0.5.
        EXPECT_EQ(renderHook(*pedal, stage, signal, 4), renderHook(*pedal, half(ownBias), signal, 4));
    }

    // Bias X 1 at Bias 0.5: halves at +0.35 and -0.35, averaged.
    setControl(*pedal, "Bias", 0.5);
    // Bias 0.5 puts the common bias at 0, so the two halves sit at plain plus and minus 0.35 and
    // can be rebuilt as fixed-bias references.
    setControl(*pedal, "Bias X", 1.0);
    const std::vector<double> hot = renderHook(*pedal, half(0.35), signal, 4);
    const std::vector<double> cold = renderHook(*pedal, half(-0.35), signal, 4);
    const std::vector<double> both = renderHook(*pedal, stage, signal, 4);
    // Two measures are needed. The first proves that the halves really differ, since an average of
    // two equal halves would say nothing about the split. The second is the largest error against
    // that average.
    double apart = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < both.size(); ++i) {
        apart = std::max(apart, std::abs(hot[i] - cold[i]));
        worst = std::max(worst, std::abs(both[i] - 0.5 * (hot[i] + cold[i])));
    }
    EXPECT_GT(apart, 0.05);
    EXPECT_LT(worst, 1e-12);
}

// ---- Building blocks ------------------------------------------------------------------

/// What `hook` makes of `signal`, with the test amp's live nodes settled first.
std::vector<double> renderBlocks(BlocksAmp& amp, const Hook& hook, const Signal& signal, int blocks) {
    GeneratorHarness h;
    // Each parameter is pulled for one block in the harness that later pulls the hook, so the
    // render starts from steady values and not from a glide.
    for (const auto* param : {&amp.drive, &amp.channel, &amp.reverb, &amp.speed, &amp.intensity, &amp.enabled})
        (void)h.pull(param->node(), GeneratorHarness::Segment{.length = block});
    settleControls(h, amp);
    // The hook runs after the settling because a hook may decide from a control's value what to
    // put in the graph, as the channel threshold does.
    const ValidGeneratorInput out = hook(amp, sourceOf(signal, blocks));
    std::vector<double> samples;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(out, GeneratorHarness::Segment{.length = block});
        samples.insert(samples.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return samples;
}

TEST(AmpVoicePedalTest, TheSecondPreampStageExistsOnlyFromTheChannelThresholdAndFollowsItsDrive) {
    const Hook own = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.preampStage(in); };
    // The qualified call skips virtual dispatch and reaches the base's single stage, even though
    // the object is a BlocksAmp. It is the reference for a preamp with no second triode.
    const Hook single = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.AmpVoicePedal::preampStage(in); };
    const Signal signal = sine(330.0, 0.2);
    const auto render = [&](double channel, double drive, const Hook& hook) {
        // A new amp for each render keeps one case's control values out of the next.
        BlocksAmp amp;
        amp.channel.set(channel);
        amp.drive.set(drive);
        return renderBlocks(amp, hook, signal, 3);
    };
    // Below the threshold the Drive dial reaches nothing.
    const std::vector<double> clean = render(0.49, 2.0, single);
    EXPECT_EQ(render(0.49, 2.0, own), clean);
    EXPECT_EQ(render(0.49, 11.0, own), clean);
    // From it, a second triode follows the Drive dial.
    const std::vector<double> lead = render(0.5, 2.0, own);
    // Inequality of vectors needs just one differing sample, so this shows that the second stage
    // is present but not how strong it is.
    EXPECT_NE(lead, clean);
    EXPECT_NE(render(0.5, 11.0, own), lead);
}

TEST(AmpVoicePedalTest, TheAmpSpringWaitsItsFiveMillisecondPreDelayAndItsMixOfZeroIsDry) {
    const Hook spring = [](AmpVoicePedal& p, const ValidGeneratorInput& in) {
        // The downcast holds because renderBlocks takes a BlocksAmp and passes that same object to
        // the hook.
        return static_cast<BlocksAmp&>(p).spring(in);
    };
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 1.0 : 0.0; };
    BlocksAmp wet;
    // Reverb starts at 1, so none of the dry pulse is left at sample 0 and the first nonzero
    // sample is the tank's own. Six blocks are 3072 samples, enough to reach the expected answer
    // at 2639.
    const std::vector<double> tail = renderBlocks(wet, spring, pulse, 6);
    // The tank answers after its pre-delay plus its 50 ms loop less one sample.
    const auto first = std::find_if(tail.begin(), tail.end(), [](double v) { return v != 0.0; }) - tail.begin();
    // 0.005 s is 240 samples and 0.05 s is 2400, less one 2399, so the first sound falls on sample
    // 2639.
    EXPECT_EQ(first, 240 + 2399) << "a pre-delay of 0.005 s at 48 kHz";

    BlocksAmp dry;
    dry.reverb.set(0.0);
    const Signal noisy = noise(0.5, 17);
    // The comparison is exact, so at a mix of zero neither the tank nor the mixing may touch the
    // noise.
    EXPECT_EQ(renderBlocks(dry, spring, noisy, 3),
              renderBlocks(dry, [](AmpVoicePedal&, const ValidGeneratorInput& in) { return in; }, noisy, 3));
}

TEST(AmpVoicePedalTest, TheAmpTremoloSwingsFromSilenceToFullAtItsSpeedOrLeavesTheSignalAlone) {
    const Hook tremolo = [](AmpVoicePedal& p, const ValidGeneratorInput& in) {
        return static_cast<BlocksAmp&>(p).tremolo(in);
    };
    const Hook identity = [](AmpVoicePedal&, const ValidGeneratorInput& in) { return in; };
    const Signal steady = [](std::int64_t) { return 0.5; };
    const int blocks = 24;  // 0.256 s: one cycle at 4 Hz, and a little more

    BlocksAmp full;
    const std::vector<double> swung = renderBlocks(full, tremolo, steady, blocks);
    // The render is 12288 samples long. At 4 Hz the gain peaks at sample 3000 and bottoms at 9000,
    // and the next peak would come at 15000, so there is one of each to find.
    const auto [low, high] = std::minmax_element(swung.begin(), swung.end());
    EXPECT_NEAR(*low, 0.0, 1e-6);
    EXPECT_NEAR(*high, 0.5, 1e-6);
    // The gain starts at 1 - intensity x 0.5 and peaks a quarter cycle later.
    EXPECT_NEAR(swung[0], 0.25, 1e-9);
    // A quarter of a 12000-sample cycle is 3000. Two samples of slack are allowed because the sine
    // is almost flat around its peak.
    EXPECT_NEAR(static_cast<double>(high - swung.begin()), 48000.0 / 4.0 / 4.0, 2.0);

    // Either control alone must stop the modulation: full Intensity with the switch off, then the
    // switch on with no Intensity.
    for (const auto& [intensity, enabled] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}}) {
        SCOPED_TRACE(std::to_string(intensity) + " " + std::to_string(enabled));
        BlocksAmp still;
        still.intensity.set(intensity);
        still.enabled.set(enabled);
        EXPECT_EQ(renderBlocks(still, tremolo, noise(0.5, 4), 4), renderBlocks(still, identity, noise(0.5, 4), 4));
    }
}

// ---- Sag -----------------------------------------------------------------------------

TEST(AmpVoicePedalTest, SagLeavesTheSignalAloneAtZeroAndNeverPullsTheGainBelowTheFloor) {
    const auto sagged = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.applySag(in); };
    const auto identity = [](AmpVoicePedal&, const ValidGeneratorInput& in) { return in; };

    auto pedal = makeBaseAmp();
    const Signal loud = noise(1.0, 3);
    // Sag is not set before this line, so the check rests on the base amp's initial value leaving
    // the supply stiff. It has to come before the control is raised below.
    EXPECT_EQ(renderHook(*pedal, sagged, loud, 8), renderHook(*pedal, identity, loud, 8));

    setControl(*pedal, "Sag", 1.0);
    const Signal fullScale = sine(100.0, 1.0);
    // The input is rendered through the same path as the output, so the two line up sample for
    // sample and their ratio is the gain.
    const std::vector<double> in = renderHook(*pedal, identity, fullScale, 16);
    const std::vector<double> out = renderHook(*pedal, sagged, fullScale, 16);
    double lowest = 1.0;
    // Samples near a zero crossing are skipped, since dividing by a tiny input would turn rounding
    // into a false gain.
    for (std::size_t i = 0; i < in.size(); ++i)
        if (std::abs(in[i]) > 1e-3) lowest = std::min(lowest, out[i] / in[i]);
    EXPECT_GE(lowest, AmpVoicePedal::sagGainFloor - 1e-12);
    // Together with the line above this brackets the minimum: the gain may not pass the floor, yet
    // a full-scale sine has to come within 0.01 of it.
    EXPECT_LT(lowest, AmpVoicePedal::sagGainFloor + 0.01) << "a full-scale envelope reaches the floor";
}

// ---- Cab -------------------------------------------------------------------------------

TEST(AmpVoicePedalTest, TheCabValuePicksAVoiceOrNoCabinetAsTheSelectorRounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero: 2.5 picks stop 3, where rounding to even would pick 2, and 7.5
    // reaches stop 8, no cabinet. Large values stay on that last stop, while NaN, negative numbers
    // and minus infinity fall back to the first voice.
    const struct {
        double cab;
        std::optional<CabinetVoice> voice;  // none: no cabinet
    } cases[] = {
        {7.49, CabinetVoice::loFiBox},  {7.5, std::nullopt},           {8.0, std::nullopt},
        {1e300, std::nullopt},          {nan, CabinetVoice::americanCombo}, {-3.0, CabinetVoice::americanCombo},
        {-inf, CabinetVoice::americanCombo}, {2.5, CabinetVoice::modernStack}, {0.0, CabinetVoice::americanCombo},
    };
    const auto cabinet = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.cabinet(in); };
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 0.5 : 0.0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cab);
        auto pedal = makeBaseAmp();
        pedal->cab.set(c.cab);
        EXPECT_EQ(pedal->isCabinetBypassed(), !c.voice.has_value());
        const std::vector<double> out = renderHook(*pedal, cabinet, pulse, 3);
        if (!c.voice) {
            // Without a cabinet the pulse must come back unchanged and undelayed, so not even the
            // convolution's latency may remain.
            EXPECT_EQ(out, renderHook(*pedal, [](AmpVoicePedal&, const ValidGeneratorInput& in) { return in; }, pulse, 3));
            continue;
        }
        // The reference is made with no microphone, at the pedal's rate and default length, to
        // match what the hook convolves with.
        const auto ir = CabinetIRFactory::makeIR(*c.voice, MicVoice::off, fs, CabinetIRFactory::defaultFrames);
        // The partitioned convolution answers one partition late, so these samples have to be
        // exactly zero and the response starts right after them.
        for (int i = 0; i < AmpVoicePedal::cabinetPartitionSize; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0);
        double worst = 0.0;
        // A pulse of 0.5 through a linear filter gives half the response, shifted by one
        // partition. The render has to be at least the partition plus defaultFrames long, or the
        // index below runs past its end.
        for (std::int64_t i = 0; i < CabinetIRFactory::defaultFrames; ++i)
            worst = std::max(worst, std::abs(out[static_cast<std::size_t>(i + AmpVoicePedal::cabinetPartitionSize)] -
                                             0.5 * (*ir)(i, 0)));
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(AmpVoicePedalTest, TheCabSelectorListsEveryVoiceThenNoCabinet) {
    const auto& stops = AmpVoicePedal::cabStops();
    const std::vector<std::string> titles = {"American 1×12", "British 4×12",      "Vintage Dark",
                                             "Modern 4×12",   "Boutique 2×12",     "Bright 1×12",
                                             "Full-Range (FRFR)", "Lo-Fi 1×8",     "None (direct)"};
    // The sizes must match before the loop, which indexes titles by the stops' count.
    ASSERT_EQ(stops.size(), titles.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].title, titles[i]);
        // A stop's value is its place in the list, which makes the last one, 8, the Cab value that
        // the tests set for no cabinet.
        EXPECT_EQ(stops[i].value, static_cast<double>(i));
    }
    // Comparing addresses shows that a second call returns the same list object and not an equal
    // copy.
    EXPECT_EQ(&AmpVoicePedal::cabStops(), &stops) << "one list for every amp";
}

// ---- Failure ---------------------------------------------------------------------------

TEST(AmpVoicePedalTest, AnUnplannableCabinetTransformFailsTheEngineAddAndTheAmpGoesInLater) {
    PedalTestRig rig;
    const int in = rig.newBus(), out = rig.newBus();
    auto feed = rig.addFeed(in, sine(220.0, 0.3));
    auto pedal = PedalRegistry::makePedal("British Plexi");
    pedal->setSampleRate(PedalTestRig::sampleRate);
    pedal->setHostEngine(rig.sharedEngine());
    pedal->setInputBus(in);
    pedal->setOutputBus(out);
    {
        // The forced failure is scoped to this block, and the retry further down comes after its
        // end. Widening the block would make the second add fail too.
        const platform::RealFft::PlanningFailureForTesting failing;
        // A plain throw check would not do, because both the error's kind and the exception
        // wrapped inside it are examined.
        try {
            rig.addAfter(feed, pedal);
            FAIL() << "the add went through";
        } catch (const EngineAddError& error) {
            EXPECT_EQ(error.kind(), EngineAddError::Kind::rebuildFailed);
            EXPECT_THROW(std::rethrow_exception(error.underlying()), ConvolutionReverb::Error);
        }
    }
    // The engine gets a step before the count is read, so that it can let go of anything it still
    // held. After that the local variable must be the sole owner.
    rig.step();
    EXPECT_EQ(pedal.use_count(), 1) << "the engine kept a reference";

    // The same pedal object is added again, so a failed add must leave it fit for use and not half
    // attached.
    rig.addAfter(feed, pedal);
    const auto heard = rig.render(4, {out});
    double loudest = 0.0;
    for (float v : heard[0]) loudest = std::max(loudest, std::abs(static_cast<double>(v)));
    // The threshold just tells sound from silence for an input of 0.3. It says nothing about the
    // tone.
    EXPECT_GT(loudest, 0.01);
}

// ---- The whole graph ---------------------------------------------------------------------

TEST(AmpVoicePedalTest, TheWetGraphSplitsAnywhereAndPullsWithoutAllocating) {
    const auto build = [](GeneratorHarness& h) {
        auto pedal = std::make_shared<BritishPlexiAmpPedal>(0, 0);
        pedal->setSampleRate(fs);
        // Sag, Bias X and Bright all leave their neutral settings, so the graph under test holds
        // the sag stage, two unequal halves and an active shelf rather than their bypassed forms.
        setControl(*pedal, "Sag", 0.6);
        setControl(*pedal, "Bias X", 0.4);
        setControl(*pedal, "Bright", 1.0);
        settleControls(h, *pedal);
        // The pedal is returned beside its graph so that it stays alive for as long as the caller
        // pulls the nodes.
        return std::pair{pedal, pedal->effect(sourceOf(noise(0.8, 9), 8))};
    };
    expectWetGraphSplitsAnywhereAndPullsWithoutAllocating(build, block);
}

}  // namespace
}  // namespace fuzzmoor::test
