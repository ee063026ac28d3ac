// The LSTM generator against the reference forward pass of the test model
// helper, its named cases, its state across blocks, silence and a NaN, and
// the gate curves it computes with against the library's.
#include "BrellinSynth/Generators/Neural/LSTMAmp.h"

#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Math/InlineTanh.h"
#include "BrellinSynth/Generators/Neural/InlineSigmoid.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "Platform/FlushToZero.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/NeuralModelFiles.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

// The lane templates are instantiated here, past the headers' own silencing;
// they are always inlined, so argument registers never matter.
#pragma GCC diagnostic ignored "-Wpsabi"

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<LSTMAmp::Audio> amp(ValidGeneratorInput input, const NeuralAmpModel& model) {
    return std::make_shared<LSTMAmp::Audio>(LSTMAmp::Parameters{.input = std::move(input), .model = model});
}

FUZZMOOR_CONFORMANCE_ROW(LSTMAmpH8) {
    ConformanceRow row;
    row.name = "LSTMAmp (H 8)";
    row.make = [](GeneratorHarness&) {
        return amp(TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), neuralModel({.hiddenSize = 8}));
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(LSTMAmpH1Residual) {
    ConformanceRow row;
    row.name = "LSTMAmp (H 1, residual)";
    row.make = [](GeneratorHarness&) {
        return amp(TestSource::sine({.frequency = 220.0, .amplitude = 0.8}),
                   neuralModel({.hiddenSize = 1, .residual = true, .seed = 3}));
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// The board's test loop as the engine's generators play it: a string
/// plucked three times a second through a four-note arpeggio.
std::shared_ptr<Generator> pluckedString(double amplitude) {
    auto trigger = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 3.0, .phase = 0.0});
    auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
        .trig = trigger,
        .reset = 0.0,
        .demand = std::make_shared<DemandSequence>(std::vector<double>{82.41, 110.0, 146.83, 196.0}, -1),
    });
    return std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35Aull}),
        .trigger = trigger,
        .freq = pitch,
        .feedback = 0.99,
        .coef = 0.5,
        .mul = amplitude,
        .sampleRate = 48000.0,
        .maxDelay = 0.05,
    });
}

constexpr std::size_t twoSeconds = 96'000;

/// What the generator played and what it read, sample for sample.
struct Played {
    std::vector<double> input;
    std::vector<double> output;
};

/// Two seconds of the plucked string through the model, pulled in `segments`
/// again and again, under the audio-thread guard.
Played playPlucks(const NeuralAmpModel& model, const std::vector<GeneratorHarness::Segment>& segments) {
    GeneratorHarness h;
    auto string = pluckedString(0.6);
    auto lstm = amp(string, model);
    Played played;
    played.input.reserve(twoSeconds + 512);
    played.output.reserve(twoSeconds + 512);
    AllocationGuard guard;
    while (played.output.size() < twoSeconds) {
        for (const GeneratorHarness::Segment& segment : segments) {
            const SynthGraph& graph = h.beginSegment(segment);
            const BlockResult out = lstm->calculatedSamples(graph, segment.length);
            const BlockResult in = string->calculatedSamples(graph, segment.length);  // the cache serves
            played.output.insert(played.output.end(), out.channel(0), out.channel(0) + segment.length);
            played.input.insert(played.input.end(), in.channel(0), in.channel(0) + segment.length);
        }
    }
    return played;
}

struct Size {
    int hidden;
    bool residual;
};

class LSTMAmpReferenceTest : public testing::TestWithParam<Size> {};

TEST_P(LSTMAmpReferenceTest, PlaysThePluckedStringAsTheReferenceForwardPassDoes) {
    const Size size = GetParam();
    // Hidden weights scaled as a trained network's are: the recurrence stays
    // stable, so what the gate curves round differently never grows.
    const NeuralAmpModel model = neuralModel({.hiddenSize = size.hidden,
                                              .residual = size.residual,
                                              .seed = std::uint64_t(size.hidden) * 31 + size.residual,
                                              .weightScale = 1.0 / std::sqrt(double(size.hidden))});
    const Played whole = playPlucks(model, {{0, 512}});
    const Played varied = playPlucks(model, GeneratorHarness::variedSegments());
    ASSERT_EQ(whole.input.size(), whole.output.size());

    ReferenceLSTM reference(model);
    const std::vector<double> expected = reference.run(whole.input);
    double loudest = 0.0;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        ASSERT_LE(std::fabs(whole.output[n] - expected[n]), 1e-12 * std::fabs(expected[n]) + 1e-15)
            << "sample " << n << ": " << whole.output[n] << " for " << expected[n];
        loudest = std::max(loudest, std::fabs(expected[n] - model.denseBias));
    }
    EXPECT_GT(loudest, 0.01) << "the network hears the plucks";

    // However the blocks are cut, the same samples, bit for bit.
    ASSERT_GE(varied.output.size(), twoSeconds);
    for (std::size_t n = 0; n < twoSeconds; ++n) {
        ASSERT_EQ(varied.input[n], whole.input[n]) << n;
        ASSERT_EQ(varied.output[n], whole.output[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LSTMAmpReferenceTest,
                         testing::Values(Size{1, false}, Size{1, true}, Size{2, false}, Size{2, true}, Size{8, false},
                                         Size{8, true}, Size{40, false}, Size{40, true}, Size{64, false},
                                         Size{64, true}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return "H" + std::to_string(info.param.hidden) + (info.param.residual ? "Residual" : "");
                         });

/// Each generator's output, `blocks` segments of `length` in which every
/// generator is pulled in turn, one block after the other, rendered under the
/// audio-thread guard (the room for the samples is made before).
std::vector<std::vector<double>> renderGuarded(GeneratorHarness& h,
                                               const std::vector<std::shared_ptr<Generator>>& generators, int blocks,
                                               int length = 512, const std::function<void(int)>& beforeBlock = {}) {
    std::vector<std::vector<double>> out(generators.size(), std::vector<double>(std::size_t(blocks) * length));
    AllocationGuard guard;
    for (int block = 0; block < blocks; ++block) {
        if (beforeBlock) beforeBlock(block);
        const SynthGraph& graph = h.beginSegment({.length = length});
        for (std::size_t g = 0; g < generators.size(); ++g) {
            const BlockResult result = generators[g]->calculatedSamples(graph, length);
            std::copy_n(result.channel(0), length, out[g].begin() + std::ptrdiff_t(block) * length);
        }
    }
    return out;
}

std::vector<double> renderGuarded(GeneratorHarness& h, const std::shared_ptr<Generator>& generator, int blocks,
                                  int length = 512) {
    return renderGuarded(h, std::vector<std::shared_ptr<Generator>>{generator}, blocks, length)[0];
}

NeuralAmpModel zeroModel(int hidden, bool residual, double denseBias) {
    const auto n = static_cast<std::size_t>(hidden);
    return NeuralAmpModel::validated({.hiddenSize = hidden,
                                      .residual = residual,
                                      .weightIH = std::vector<double>(4 * n),
                                      .weightHH = std::vector<double>(4 * n * n),
                                      .biasIH = std::vector<double>(4 * n),
                                      .biasHH = std::vector<double>(4 * n),
                                      .denseWeight = std::vector<double>(n),
                                      .denseBias = denseBias});
}

TEST(LSTMAmpTest, NamedCases) {
    const NeuralAmpModel model = neuralModel({.hiddenSize = 5, .seed = 11});
    const auto sine = [] { return TestSource::sine({.frequency = 330.0, .amplitude = 0.7}); };

    {
        SCOPED_TRACE("an all-zero model plays its dense bias, plus the input when residual");
        GeneratorHarness h;
        for (const bool residual : {false, true}) {
            auto in = sine();
            const std::vector<double> out = renderGuarded(h, amp(in, zeroModel(6, residual, 0.375)), 2);
            for (std::size_t n = 0; n < out.size(); ++n) {
                const double x = residual ? 0.7 * std::sin(2.0 * std::numbers::pi * 330.0 * double(n) / 48000.0) : 0.0;
                ASSERT_NEAR(out[n], 0.375 + x, residual ? 1e-12 : 0.0) << n;
            }
        }
    }
    {
        SCOPED_TRACE("one unit from zero state follows the closed form");
        // Input weights (wi, wf, wg, wo), nothing else: c = tanh(wg x) s(wi x),
        // h = tanh(c) s(wo x), and the output is h itself.
        const double wi = 0.8, wf = -1.3, wg = 2.1, wo = -0.4, x = 0.6;
        NeuralAmpModel one = zeroModel(1, false, 0.0);
        one.weightIH = {wi, wf, wg, wo};
        one.denseWeight = {1.0};
        GeneratorHarness h;
        const std::vector<double> out = renderGuarded(h, amp(x, one), 1, 1);
        const auto s = [](double z) { return 1.0 / (std::exp(-z) + 1.0); };
        const double c = std::tanh(wg * x) * s(wi * x);
        EXPECT_NEAR(out[0], std::tanh(c) * s(wo * x), 1e-15);
    }
    {
        SCOPED_TRACE("an input without a channel: zeros, and the state as it was");
        // Both inputs start again at every compute: the generator that met
        // the gap must go on as the one that never did.
        const auto wave = [](int, std::int64_t i) { return 0.7 * std::sin(0.043 * double(i)); };
        auto gappy = std::make_shared<TestSource>(1, wave);
        auto withGap = amp(gappy, model);
        auto without = amp(std::make_shared<TestSource>(1, wave), model);
        GeneratorHarness h;
        const auto out = renderGuarded(h, {withGap}, 4, 512, [&](int block) {
            gappy->returns = block == 1 ? TestSource::Returns::noChannel : TestSource::Returns::wholeBuffer;
        });
        const std::vector<double> gap(out[0].begin() + 512, out[0].begin() + 1024);
        EXPECT_EQ(gap, std::vector<double>(512, 0.0));
        const std::vector<double> plain = renderGuarded(h, without, 3);
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 512, out[0].begin()));
        EXPECT_TRUE(std::equal(plain.begin() + 512, plain.end(), out[0].begin() + 1024))
            << "the blocks after the gap go on as if it had not been";
    }
    {
        SCOPED_TRACE("two generators of one model on one input play alike");
        GeneratorHarness h;
        auto in = sine();
        const auto out = renderGuarded(h, {amp(in, model), amp(in, model)}, 3);
        EXPECT_EQ(out[0], out[1]);
    }
    {
        SCOPED_TRACE("a second run over the same input carries the first one's state");
        GeneratorHarness h;
        // The input starts again at every compute: only the state differs.
        const auto again = [] { return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.5 * std::sin(0.01 * double(i)); }); };
        auto lstm = amp(again(), model);
        const std::vector<double> first = renderGuarded(h, lstm, 1);
        const std::vector<double> second = renderGuarded(h, lstm, 1);
        EXPECT_NE(first, second);
        EXPECT_EQ(first, renderGuarded(h, amp(again(), model), 1));
    }
}

TEST(LSTMAmpTest, AfterALongSilenceTheCellsHoldExactZerosAndNeverSubnormals) {
    ASSERT_FALSE(platform::isFlushToZeroEnabled()) << "subnormals would never arise to be seen";
    // No biases: in silence every cell decays towards 0 through the forget gate.
    NeuralAmpModel model = neuralModel({.hiddenSize = 12, .seed = 21, .weightScale = 0.3});
    std::fill(model.biasIH.begin(), model.biasIH.end(), 0.0);
    std::fill(model.biasHH.begin(), model.biasHH.end(), 0.0);
    auto burst = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 2048 ? 0.9 * std::sin(0.05 * double(i)) : 0.0; });
    burst->running = true;
    GeneratorHarness h;
    auto lstm = amp(burst, model);
    int zeros = 0;
    for (int block = 0; block < 400; ++block) {
        static_cast<void>(renderGuarded(h, lstm, 1));
        for (const double c : lstm->cellState()) {
            ASSERT_NE(std::fpclassify(c), FP_SUBNORMAL) << "block " << block;
            ASSERT_TRUE(c == 0.0 || std::fabs(c) >= 1e-30) << "block " << block << ": " << c;
        }
        zeros = static_cast<int>(std::count(lstm->cellState().begin(), lstm->cellState().end(), 0.0));
    }
    EXPECT_EQ(zeros, 12) << "every cell flushed to exactly 0";
    for (const double hk : lstm->hiddenState()) EXPECT_EQ(hk, 0.0);
}

TEST(LSTMAmpTest, ANaNFromUpstreamSilencesOneBlockNotTheRestOfTheGeneratorsLife) {
    auto input = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i == 700 ? std::numeric_limits<double>::quiet_NaN() : 0.5 * std::sin(0.02 * double(i));
    });
    input->running = true;
    GeneratorHarness h;
    auto lstm = amp(input, neuralModel({.hiddenSize = 8, .seed = 4}));
    const std::vector<double> out = renderGuarded(h, lstm, 6);
    for (std::size_t n = 0; n < 700; ++n) ASSERT_TRUE(std::isfinite(out[n])) << n;
    EXPECT_TRUE(std::isnan(out[700])) << "the block that met it plays as computed";
    for (std::size_t n = 1024; n < out.size(); ++n) ASSERT_TRUE(std::isfinite(out[n])) << n;
    for (const double c : lstm->cellState()) EXPECT_TRUE(std::isfinite(c));
}

TEST(LSTMAmpDeathTest, AMalformedModelStopsTheProgram) {
    NeuralAmpModel model = neuralModel({.hiddenSize = 2});
    model.biasHH.pop_back();
    EXPECT_DEATH((void)amp(0.0, model), "LSTMAmp: the model is not well formed");
}

// ---- The gate curves ------------------------------------------------------------

/// Doubles spread over the whole line: every binade from the subnormals to
/// the largest, both signs, a few points in each, and the special values.
std::vector<double> wholeLine() {
    std::vector<double> xs = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                              800.0, -800.0, 709.78, -709.78, 745.2, -745.2, 36.7, -36.7, 1e-30};
    for (int e = -1074; e <= 1023; e += 1)
        for (const double m : {1.0, 1.37, 1.9999})
            for (const double sign : {1.0, -1.0}) xs.push_back(sign * std::ldexp(m, e));
    for (double x = -60.0; x <= 60.0; x += 0.0137) xs.push_back(x);
    while (xs.size() % 4 != 0) xs.push_back(0.5);
    return xs;
}

TEST(LSTMAmpGateCurvesTest, SigmoidAndTanhAgreeWithTheLibraryOverTheWholeLine) {
    const std::vector<double> xs = wholeLine();
    for (std::size_t i = 0; i < xs.size(); i += 4) {
        DoubleLanes sigmoid = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        DoubleLanes tanh = sigmoid;
        inlineSigmoidLanes(sigmoid);
        inlineTanhLanes(tanh);
        for (int l = 0; l < 4; ++l) {
            const double x = xs[i + l];
            const double s = inlineSigmoid(x);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(sigmoid[l]), std::bit_cast<std::uint64_t>(s)) << x;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(tanh[l]), std::bit_cast<std::uint64_t>(inlineTanh(x))) << x;
            const double want = 1.0 / (std::exp(-x) + 1.0);
            // Where the library's form is a normal number, 1e-13 of it; below,
            // both are within the smallest normal of 0 (the library's form has
            // fallen to 0 where the true value is still subnormal).
            ASSERT_LE(std::fabs(s - want), 1e-13 * std::fabs(want) + std::numeric_limits<double>::min()) << x;
            ASSERT_LE(std::fabs(inlineTanh(x) - std::tanh(x)), 1e-13 * std::fabs(std::tanh(x))) << x;
        }
    }
    EXPECT_EQ(inlineSigmoid(800.0), 1.0);
    EXPECT_EQ(inlineSigmoid(-800.0), 0.0);
    EXPECT_EQ(inlineSigmoid(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(inlineSigmoid(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(inlineSigmoid(0.0), 0.5);
    EXPECT_EQ(inlineSigmoid(-0.0), 0.5);
    EXPECT_TRUE(std::isnan(inlineSigmoid(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace fuzzmoor::test
