// The cabinet pedal: its kind's table, its level and latency, what each
// control does to the wet graph, and the convolution's planning failure.
// The wet graph is pulled through the public graph hook on the generator
// harness; the level is measured on the pedal's output bus.
#include "BrellinFuzzmoor/Pedals/Cabinet/CabinetPedal.h"

#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "Platform/RealFft.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

FUZZMOOR_PEDAL_ROW(Cabinet) {
    PedalRow row;
    // Filling in the type alone leaves the rest of the row at PedalRow's defaults.
    row.type = "Cabinet";
    return row;
}

namespace {

constexpr double fs = 48000.0;
constexpr int block = 512;
constexpr int wetLatency = 352;  // one 256-sample partition, then 96 of look-ahead

std::shared_ptr<CabinetPedal> makeCabinet() {
    // Built directly instead of through the registry, and given no host engine: the tests that use
    // it call effect() and pull the graph themselves. The sample rate goes in first, because
    // effect() makes its responses and its graph when it is called.
    auto pedal = std::make_shared<CabinetPedal>(0, 0);
    pedal->setSampleRate(fs);
    return pedal;
}

/// A fresh wet graph of `pedal` over `signal`, pulled for `blocks` blocks on its own harness.
std::vector<double> renderWet(CabinetPedal& pedal, const Signal& signal, int blocks,
                              const std::function<void(int)>& beforeBlock = {}) {
    // The harness is local and effect() is called anew each time, so two calls share no signal
    // history and their outputs can be compared for exact equality. The pedal itself is the
    // caller's: selectors moved during one call take effect in the next call on the same pedal.
    GeneratorHarness h;
    settleControls(h, pedal);
    const ValidGeneratorInput wet = pedal.effect(sourceOf(signal, blocks));
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        // The hook runs before block b is pulled, so a control moved at b == 3 can first touch
        // sample 3 × 512 = 1536, and what came before must be untouched.
        if (beforeBlock) beforeBlock(b);
        const auto pulled = h.pull(wet, GeneratorHarness::Segment{.length = block});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return out;
}

Signal impulse(double height) {
    return [height](std::int64_t n) { return n == 0 ? height : 0.0; };
}

/// The transform of samples [from, from + length) at `frequency`, as if they started at 0.
std::complex<double> dtft(const std::vector<double>& x, std::size_t from, std::size_t length, double frequency) {
    std::complex<double> sum = 0.0;
    // The caller must keep from + length within x, as nothing here checks it. Counting the phase
    // from `from` instead of from 0 turns the result by a constant angle and leaves its magnitude
    // alone, and the magnitude is what the callers use.
    for (std::size_t n = 0; n < length; ++n)
        sum += x[from + n] * std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(n) / fs);
    return sum;
}

// Takes an amplitude ratio, not a power ratio: 2.0 gives about 6.02 dB. A ratio of zero gives
// minus infinity.
double dB(double ratio) { return 20.0 * std::log10(ratio); }

double peak(const std::vector<double>& x) {
    double m = 0.0;
    // An empty vector gives 0. A NaN is passed over, because std::max keeps m when the comparison
    // is false, so a test that must catch NaN has to check for finite values separately.
    for (double v : x) m = std::max(m, std::abs(v));
    return m;
}

// ---- The kind ------------------------------------------------------------------

TEST(CabinetPedalTest, TheKindsTableListsItsControlsStopsAndFace) {
    auto pedal = makeCabinet();
    EXPECT_EQ(pedal->displayName(), "Cabinet");
    EXPECT_EQ(pedal->summary(), "Speaker-cabinet impulse-response convolution with selectable built-in voicings.");
    EXPECT_EQ(pedal->widthUnits(), 2);
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->mix(), 1.0);
    EXPECT_TRUE(pedal->effectKnobs().empty());
    std::vector<std::string> face;
    for (const auto& knob : pedal->knobs()) face.push_back(knob.label);
    EXPECT_EQ(face, (std::vector<std::string>{"Mix", "Level"}));

    const std::vector<std::string> cabTitles = {"American 1×12", "British 4×12",  "Vintage Dark",
                                                "Modern 4×12",   "Boutique 2×12", "Bright 1×12",
                                                "Full-Range (FRFR)", "Lo-Fi 1×8"};
    const std::vector<std::string> micTitles = {"No Mic", "Dynamic", "Ribbon", "Condenser"};
    const struct {
        const char* label;
        const std::vector<std::string>* titles;
    } selectors[] = {{"Cab", &cabTitles}, {"Mic", &micTitles}, {"Mic B", &micTitles}};
    const auto listed = pedal->effectSelectors();
    // Fatal, because the loop below indexes the expected table by the position of the listed
    // selector. The same goes for the count of stops inside it.
    ASSERT_EQ(listed.size(), std::size(selectors));
    for (std::size_t s = 0; s < listed.size(); ++s) {
        SCOPED_TRACE(selectors[s].label);
        EXPECT_EQ(listed[s].label, selectors[s].label);
        EXPECT_TRUE(listed[s].rebuildsOnChange);
        EXPECT_EQ(listed[s].node->value(), 0.0);
        ASSERT_EQ(listed[s].stops.size(), selectors[s].titles->size());
        for (std::size_t i = 0; i < listed[s].stops.size(); ++i) {
            EXPECT_EQ(listed[s].stops[i].title, (*selectors[s].titles)[i]);
            // A stop's value is its position in the list. The other tests rely on this when they
            // set selectors by number: "Mic" at 1.0 is Dynamic, 2.0 is Ribbon and 3.0 is
            // Condenser.
            EXPECT_EQ(listed[s].stops[i].value, static_cast<double>(i));
        }
    }
    // Every selector starts at 0.0, so the values above could not reveal two of them sharing a
    // node. Mic B in particular has the same titles as Mic and must still move on its own.
    EXPECT_NE(listed[0].node, listed[2].node);
    EXPECT_NE(listed[1].node, listed[2].node);

    const struct {
        const char* label;
        double initial;
    } advanced[] = {{"Position", 0.0}, {"Proximity", 0.0}, {"Mic Blend", 0.5}, {"Mic Offset", 0.0}};
    const auto knobs = pedal->advancedKnobs();
    ASSERT_EQ(knobs.size(), std::size(advanced));
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        EXPECT_EQ(knobs[k].label, advanced[k].label);
        EXPECT_EQ(knobs[k].range, (PedalRange{0.0, 1.0})) << knobs[k].label;
        EXPECT_EQ(knobs[k].node->value(), advanced[k].initial) << knobs[k].label;
    }

    // A rebuild is asked for exactly when a selector moves.
    const std::vector<double> before = pedal->rebuildTopologyValues();
    setControl(*pedal, "Position", 1.0);
    setControl(*pedal, "Mic Blend", 0.1);
    EXPECT_EQ(pedal->rebuildTopologyValues(), before);
    setControl(*pedal, "Mic B", 2.0);
    // The values stand in the order Cab, Mic, Mic B, so moving Mic B to Ribbon changes the last
    // one alone.
    EXPECT_EQ(pedal->rebuildTopologyValues(), (std::vector<double>{0.0, 0.0, 2.0}));
}

// ---- Level and latency -------------------------------------------------------

TEST(CabinetPedalTest, AtItsDefaultsTheGainAt1kHzIsTheDefaultResponsesOwn) {
    // The response is peak-normalised, not unity-gain: about +10.6 dB here.
    const auto ir = CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, fs, 1024);
    std::vector<double> response(1024);
    for (std::int64_t i = 0; i < 1024; ++i) response[static_cast<std::size_t>(i)] = (*ir)(i, 0);
    // Summing the whole impulse response against a 1 kHz phasor gives the gain that convolution
    // with it applies to a steady 1 kHz sine.
    const double expectedDB = dB(std::abs(dtft(response, 0, response.size(), 1000.0)));
    // Pins the response itself first, so a changed voicing fails here and is not mistaken for a
    // fault in the pedal's level.
    EXPECT_NEAR(expectedDB, 10.6, 0.1);

    PedalTestRig rig;
    const int in = rig.newBus(), out = rig.newBus();
    auto pedal = std::dynamic_pointer_cast<CabinetPedal>(PedalRegistry::makePedal("Cabinet"));
    ASSERT_NE(pedal, nullptr);
    // Rate, engine and buses must be in place before addAfter, since adding the pedal is what
    // builds its graph.
    pedal->setSampleRate(PedalTestRig::sampleRate);
    pedal->setHostEngine(rig.sharedEngine());
    pedal->setInputBus(in);
    pedal->setOutputBus(out);
    // About 0.032, low enough to keep the limiter idle: with the response's gain of about 10.6 dB
    // the sine comes out near -19.4 dB, a peak of about 0.11 against a ceiling of 1. At a hot
    // level the limiter would pull the measured gain down.
    const double amplitude = std::pow(10.0, -30.0 / 20.0);
    auto feed = rig.addFeed(in, [amplitude](std::int64_t n) {
        return amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / 48000.0);
    });
    rig.addAfter(feed, pedal);
    const auto heard = rig.render(20, {out});
    std::vector<double> y(heard[0].begin(), heard[0].end());
    // Settled well past the latency and the response; 100 whole periods.
    const std::size_t from = 4096, length = 4800;
    // A sine of amplitude A summed over N samples at its own frequency gives A × N / 2, hence the
    // factor 2 / N. This is exact only over whole periods: at 48 samples each, 4800 samples hold
    // 100. The window ends at sample 8896, which the render has to reach.
    const double measured = 2.0 * std::abs(dtft(y, from, length, 1000.0)) / static_cast<double>(length);
    EXPECT_NEAR(dB(measured / amplitude), expectedDB, 0.05);
}

TEST(CabinetPedalTest, TheWetGraphAnswersAnImpulseAfterExactly352Samples) {
    // Latency is one partition plus the look-ahead, and the dry path is not
    // delayed to match: this pins it.
    for (const double micB : {0.0, 1.0}) {
        SCOPED_TRACE(micB);
        auto pedal = makeCabinet();
        setControl(*pedal, "Mic B", micB);
        // Two blocks are 1024 samples, enough to hold the first answer at index 352.
        const std::vector<double> wet = renderWet(*pedal, impulse(0.5), 2);
        // Compared with exact zero, so even rounding residue from the transform ahead of the
        // response would fail.
        for (int i = 0; i < wetLatency; ++i) ASSERT_EQ(wet[static_cast<std::size_t>(i)], 0.0) << i;
        EXPECT_NE(wet[wetLatency], 0.0);
    }
}

// ---- Microphones -------------------------------------------------------------

TEST(CabinetPedalTest, WithoutASecondMicBlendAndOffsetChangeNothing) {
    auto reference = makeCabinet();
    setControl(*reference, "Mic", 1.0);
    const std::vector<double> expected = renderWet(*reference, noise(0.5, 7), 4);
    // If a silent second branch were built, blend 1.0 would fade mic A out altogether, and the
    // other pairs would scale or delay part of the signal. Exact equality shows that neither knob
    // reaches the output.
    for (const auto& [blend, offset] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.3}, std::pair{0.77, 0.0}}) {
        auto pedal = makeCabinet();
        setControl(*pedal, "Mic", 1.0);
        setControl(*pedal, "Mic Blend", blend);
        setControl(*pedal, "Mic Offset", offset);
        EXPECT_EQ(renderWet(*pedal, noise(0.5, 7), 4), expected) << blend << " " << offset;
    }
}

TEST(CabinetPedalTest, BlendPicksEachMicAndOffsetDelaysMicB) {
    // Mic A is the dynamic, mic B the ribbon, on the British cabinet.
    const auto single = [](double mic) {
        auto pedal = makeCabinet();
        setControl(*pedal, "Cab", 1.0);
        setControl(*pedal, "Mic", mic);
        // The input must stay quiet enough for the limiter to rest. The checks below add and shift
        // separate renders, which holds only while the graph is linear.
        return renderWet(*pedal, noise(0.1, 3), 4);
    };
    const std::vector<double> micA = single(1.0), micB = single(2.0);
    const auto blended = [](double blend, double offset) {
        auto pedal = makeCabinet();
        setControl(*pedal, "Cab", 1.0);
        setControl(*pedal, "Mic", 1.0);
        setControl(*pedal, "Mic B", 2.0);
        setControl(*pedal, "Mic Blend", blend);
        setControl(*pedal, "Mic Offset", offset);
        return renderWet(*pedal, noise(0.1, 3), 4);
    };

    // At blend 0 the output must match the graph with no mic B bit for bit, so neither the extra
    // branch nor its delay may leak into mic A.
    for (const double offset : {0.0, 1.0}) EXPECT_EQ(blended(0.0, offset), micA) << "blend 0, offset " << offset;

    // The offset runs linearly up to 72 samples, which is 1.5 ms at 48 kHz, so 0.5 gives 36.
    const struct {
        double offset;
        int samples;
    } offsets[] = {{0.0, 0}, {0.5, 36}, {1.0, 72}};
    for (const auto& c : offsets) {
        SCOPED_TRACE(c.offset);
        const std::vector<double> heard = blended(1.0, c.offset);
        double worst = 0.0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            // Shifts the lone ribbon render by the offset. With 36 samples, heard[388] must equal
            // micB[352], the first sample after the latency, and the first 36 samples must be
            // silent.
            const double expected = i >= static_cast<std::size_t>(c.samples) ? micB[i - c.samples] : 0.0;
            worst = std::max(worst, std::abs(heard[i] - expected));
        }
        EXPECT_LT(worst, 1e-9);
        // Two silent renders would also agree, so the match counts only if something is heard.
        EXPECT_GT(peak(heard), 0.01);
    }

    // Half and half is the mean of the two, mic B delayed.
    const std::vector<double> half = blended(0.5, 1.0);
    // The blend weights are linear, not equal-power: samples of 0.2 and 0.4 must give 0.3, where
    // equal-power weights would give about 0.42.
    double worst = 0.0;
    for (std::size_t i = 0; i < half.size(); ++i)
        worst = std::max(worst, std::abs(half[i] - 0.5 * (micA[i] + (i >= 72 ? micB[i - 72] : 0.0))));
    EXPECT_LT(worst, 1e-9);
}

// ---- Placement shelves ---------------------------------------------------------

TEST(CabinetPedalTest, PositionCutsTheHighsAndProximityLiftsTheLows) {
    // The ratio of two responses to one impulse is the shelf alone: the
    // convolutions of both graphs compute the same numbers.
    const auto response = [](const char* label, double value) {
        auto pedal = makeCabinet();
        setControl(*pedal, label, value);
        return renderWet(*pedal, impulse(0.1), 16);
    };
    const std::vector<double> flat = response("Position", 0.0);
    // 16 blocks are 8192 samples, so the window holds the 7840 that follow the latency, room for
    // the response and the ringing of the shelf. Both renders use the same window, which the ratio
    // needs.
    const std::size_t length = flat.size() - wetLatency;
    // Each shelf is checked at its midpoint, towards its far end and on the side it should leave
    // alone. At 3500 Hz the cut is half of 9 dB, and at 150 Hz the lift is half of 6 dB. The ends
    // at 20 kHz and 20 Hz only approach the full figure, hence their wider tolerance.
    const struct {
        const char* label;
        double frequency;
        double expectedDB;
        double tolerance;
    } cases[] = {
        {"Position", 3500.0, -4.5, 0.01}, {"Position", 20000.0, -9.0, 0.25}, {"Position", 100.0, 0.0, 0.05},
        {"Proximity", 150.0, 3.0, 0.01},  {"Proximity", 20.0, 6.0, 0.25},   {"Proximity", 8000.0, 0.0, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.frequency));
        const std::vector<double> shaped = response(c.label, 1.0);
        const double ratio = std::abs(dtft(shaped, wetLatency, length, c.frequency)) /
                             std::abs(dtft(flat, wetLatency, length, c.frequency));
        EXPECT_NEAR(dB(ratio), c.expectedDB, c.tolerance);
    }

    // Both at 0: the convolution alone, then the look-ahead's delay.
    GeneratorHarness h;
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 0.1 : 0.0; });
    source->running = true;
    // These settings must mirror the pedal's own at its defaults: stop 0 of Cab and of Mic, a
    // partition of 256 and fully wet. A change to any of them in the pedal has to be repeated
    // here.
    auto convolution = std::make_shared<ConvolutionReverb::Audio>(ConvolutionReverb::Parameters{
        .in = source,
        .ir = CabinetIRFactory::makeIR(CabinetVoice::americanCombo, MicVoice::off, fs, 1024),
        .partitionSize = 256,
        .mix = 1.0});
    std::vector<double> alone;
    for (int b = 0; b < 16; ++b) {
        const auto pulled = h.pull(convolution, GeneratorHarness::Segment{.length = block});
        alone.insert(alone.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    double worst = 0.0;
    // The bare convolution answers after 256 samples, so alone[256] lines up with flat[352].
    // Agreement also shows that both shelves at 0, and the limiter below its ceiling, do nothing
    // but delay.
    for (std::size_t i = 96; i < flat.size(); ++i) worst = std::max(worst, std::abs(flat[i] - alone[i - 96]));
    EXPECT_LT(worst, 1e-9);
}

// ---- The limiter ---------------------------------------------------------------

TEST(CabinetPedalTest, FullScaleNoiseIntoAnyVoiceNeverExceedsTheCeiling) {
    for (const CabinetVoice voice : CabinetVoice::allCases()) {
        SCOPED_TRACE(voice.displayName());
        auto pedal = makeCabinet();
        setControl(*pedal, "Cab", static_cast<double>(voice.index()));
        // Two microphones, a fractional offset (0.4 × 72 = 28.8 samples) and the full low lift put
        // every stage ahead of the limiter to work at once.
        setControl(*pedal, "Mic", 3.0);
        setControl(*pedal, "Mic B", 1.0);
        setControl(*pedal, "Mic Offset", 0.4);
        setControl(*pedal, "Proximity", 1.0);
        const std::vector<double> wet = renderWet(*pedal, noise(1.0, 11 + voice.index()), 8);
        const double loudest = peak(wet);
        // The margin covers a few rounding steps of a double just above 1.0 and no real overshoot.
        EXPECT_LE(loudest, 1.0 + 1e-15);
        EXPECT_GT(loudest, 0.9) << "the limiter was reached";
    }
}

// ---- Rebuild and live controls -----------------------------------------------

TEST(CabinetPedalTest, SelectorsActOnlyThroughANewGraphWhileTheKnobsActLive) {
    auto reference = makeCabinet();
    const std::vector<double> untouched = renderWet(*reference, noise(0.3, 5), 6);

    // Selectors moved on a running graph: nothing changes until it is built again.
    auto pedal = makeCabinet();
    // The selectors move before the third block, with four blocks still to come, so a graph that
    // read them live would differ from the untouched render.
    const std::vector<double> running = renderWet(*pedal, noise(0.3, 5), 6, [&](int b) {
        if (b == 2) {
            setControl(*pedal, "Cab", 4.0);
            setControl(*pedal, "Mic", 3.0);
            setControl(*pedal, "Mic B", 2.0);
        }
    });
    EXPECT_EQ(running, untouched);
    // The same pedal, rendered again: renderWet calls effect() anew, and the selector values left
    // from the run above now shape the graph.
    EXPECT_NE(renderWet(*pedal, noise(0.3, 5), 6), untouched);

    // Each knob moved on a running graph changes what follows. Blend and
    // offset need a second microphone to act on.
    for (const char* label : {"Position", "Proximity", "Mic Blend", "Mic Offset"}) {
        SCOPED_TRACE(label);
        const auto withMicB = [] {
            auto p = makeCabinet();
            // Set before the graph is built, because a selector moved later would not bring in the
            // second microphone.
            setControl(*p, "Mic B", 2.0);
            return p;
        };
        auto still = withMicB();
        const std::vector<double> before = renderWet(*still, noise(0.3, 5), 6);
        auto moved = withMicB();
        const std::vector<double> after = renderWet(*moved, noise(0.3, 5), 6, [&](int b) {
            // Each knob must leave its default to have an effect. Blend starts at 0.5 and goes to
            // 0, the others start at 0 and go to 1.
            if (b == 3) setControl(*moved, label, std::string(label) == "Mic Blend" ? 0.0 : 1.0);
        });
        const auto split = static_cast<std::ptrdiff_t>(3 * block);
        // The first 1536 samples must match exactly and the rest must differ somewhere. The three
        // blocks left are far longer than the 352 samples of latency, so the change has time to
        // come through.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + split, after.begin()));
        EXPECT_FALSE(std::equal(before.begin() + split, before.end(), after.begin() + split));
    }
}

// ---- Allocation and failure ------------------------------------------------------

TEST(CabinetPedalTest, TheWetGraphRendersWithoutAllocatingAndSplitsAnywhere) {
    const auto build = [](GeneratorHarness& h) {
        auto pedal = makeCabinet();
        setControl(*pedal, "Mic", 2.0);
        setControl(*pedal, "Mic B", 3.0);
        // 0.37 × 72 = 26.64 samples, so the delay falls between samples and its state has to carry
        // correctly across any split.
        setControl(*pedal, "Mic Offset", 0.37);
        setControl(*pedal, "Position", 0.5);
        settleControls(h, *pedal);
        // The pedal travels with its graph, so it stays alive for as long as the graph is pulled.
        return std::pair{pedal, pedal->effect(sourceOf(noise(0.8, 9), 8))};
    };
    expectWetGraphSplitsAnywhereAndPullsWithoutAllocating(build, block);
}

/// A registry-made cabinet wired from `in` to `out` on the rig.
std::shared_ptr<Pedal> wiredCabinet(PedalTestRig& rig, int in, int out) {
    auto pedal = PedalRegistry::makePedal("Cabinet");
    pedal->setSampleRate(PedalTestRig::sampleRate);
    pedal->setHostEngine(rig.sharedEngine());
    pedal->setInputBus(in);
    pedal->setOutputBus(out);
    return pedal;
}

TEST(CabinetPedalTest, AnUnplannableTransformFailsTheEngineAddWithTheConvolutionsError) {
    PedalTestRig rig;
    const int in = rig.newBus(), out = rig.newBus();
    auto feed = rig.addFeed(in, noise(0.5, 21));
    auto pedal = wiredCabinet(rig, in, out);
    {
        // Planning fails for as long as this object lives. The enclosing braces end it before the
        // second addAfter, which needs working transforms.
        const platform::RealFft::PlanningFailureForTesting failing;
        try {
            rig.addAfter(feed, pedal);
            FAIL() << "the add went through";
        } catch (const EngineAddError& error) {
            // The engine reports its own error and carries the convolution's inside it. The size
            // of 512 is twice the 256-sample partition, and rethrowing the stored exception shows
            // that its type survived.
            EXPECT_EQ(error.kind(), EngineAddError::Kind::rebuildFailed);
            EXPECT_EQ(error.underlyingDescription(), "ConvolutionReverb: failed to create FFT setup for fftSize 512");
            EXPECT_THROW(std::rethrow_exception(error.underlying()), ConvolutionReverb::Error);
        }
    }
    rig.step();
    // The local pointer must be the sole owner left. The step before it gives the engine a block
    // in which to let go of what the failed add held.
    EXPECT_EQ(pedal.use_count(), 1) << "the engine kept a reference";

    // Once transforms can be planned again the same pedal goes in and sounds.
    rig.addAfter(feed, pedal);
    const auto heard = rig.render(2, {out});
    std::vector<double> y(heard[0].begin(), heard[0].end());
    EXPECT_GT(peak(y), 0.01);
}

TEST(CabinetPedalTest, KnobMovesACabChangeAndARebuildNeverAllocateOnTheRenderThread) {
    PedalTestRig rig;
    const int in = rig.newBus(), out = rig.newBus();
    auto feed = rig.addFeed(in, noise(0.9, 33));
    auto pedal = wiredCabinet(rig, in, out);
    setControl(*pedal, "Mic B", 3.0);
    rig.addAfter(feed, pedal);
    const char* live[] = {"Position", "Proximity", "Mic Blend", "Mic Offset"};
    const auto moveKnobs = [&](int b) {
        // Each knob moves every fourth block, and the sine keeps its value between 0 and 1, the
        // range of all four.
        setControl(*pedal, live[b % 4], 0.5 + 0.5 * std::sin(0.1 * b));
    };
    auto heard = rig.renderGuarded(500, {out}, moveKnobs);

    // Cab changes; the board rebuilds it as the pedal asks, by taking it out
    // and putting it back: the new responses are made here, on the main thread.
    const std::vector<double> before = pedal->rebuildTopologyValues();
    setControl(*pedal, "Cab", 3.0);
    // Guards the second half: if the Cab change did not ask for a rebuild, the steps below would
    // not be what the board does.
    ASSERT_NE(pedal->rebuildTopologyValues(), before);
    ASSERT_TRUE(rig.engine().remove(pedal));
    // The order matters: the pedal is taken out, what the engine removed is released, and only
    // then does the same pedal go back in with its new graph.
    rig.releaseRemoved();
    rig.addAfter(feed, pedal);
    const auto after = rig.renderGuarded(500, {out}, moveKnobs);
    heard[0].insert(heard[0].end(), after[0].begin(), after[0].end());
    std::vector<double> y(heard[0].begin(), heard[0].end());
    // Must come before the peak checks, since peak() passes over NaN.
    for (double v : y) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LE(peak(y), 1.0 + 1e-6);
    // Looks at the last 2048 samples alone, so sound from before the rebuild cannot hide a pedal
    // that fell silent after it.
    EXPECT_GT(peak(std::vector<double>(y.end() - 4 * block, y.end())), 0.01);
}

TEST(CabinetPedalTest, ATransformThatCannotBePlannedIsPassedOn) {
    auto pedal = makeCabinet();
    setControl(*pedal, "Mic B", 1.0);
    // Created after the pedal and kept to the end of the test, so the failure strikes inside
    // effect(). With no engine in between, the convolution's own error arrives unwrapped, unlike
    // in the engine add above.
    const platform::RealFft::PlanningFailureForTesting failing;
    try {
        (void)pedal->effect(TestSource::constant(0.0));
        FAIL() << "the graph was built";
    } catch (const ConvolutionReverb::Error& e) {
        EXPECT_EQ(e.kind(), ConvolutionReverb::Error::Kind::fftSetupFailed);
        EXPECT_EQ(e.fftSize(), 512);
        EXPECT_NE(std::string(e.what()).find("fftSize 512"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
