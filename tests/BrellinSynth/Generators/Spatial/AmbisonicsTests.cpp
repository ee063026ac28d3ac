// First-order ambisonics: encoders at known directions, the decoders and the
// virtual microphone against the patterns' formula, the A-format round trip,
// the layouts, and inputs that give the wrong number of channels.
#include "BrellinSynth/Generators/Spatial/AmbiAToB.h"
#include "BrellinSynth/Generators/Spatial/AmbiBToA.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderMono.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderStereo.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoderStereo.h"
#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

/// Four channels of noise, each different.
std::shared_ptr<TestSource> fourNoises() {
    // Numbers the samples as if interleaved, 4 * i + c, so no two channels ever share a noise
    // index.
    auto source = std::make_shared<TestSource>(4, [](int c, std::int64_t i) { return hashNoise(4 * i + c); });
    source->running = true;
    return source;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiEncoder1) {
    ConformanceRow row;
    row.name = "AmbiEncoder1";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{
            .input = runningNoise(), .azimuth = TestSource::line({0.0}, 0.01), .elevation = 0.3, .mul = 0.5});
    };
    row.outputChannels = 4;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiEncoderStereo) {
    ConformanceRow row;
    row.name = "AmbiEncoderStereo";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiEncoderStereo>(
            AmbiEncoderStereo::Parameters{.left = runningNoise(), .right = 0.25, .spread = 1.0, .add = 0.1});
    };
    row.outputChannels = 4;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiDecoder1) {
    ConformanceRow row;
    row.name = "AmbiDecoder1";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiDecoder1>(
            AmbiDecoder1::Parameters{.input = fourNoises(), .speakers = AmbiSpeakerLayout::cube(0.5), .mul = 0.5});
    };
    // One output per loudspeaker: a cube has two rings of four.
    row.outputChannels = 8;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiDecoderMono) {
    ConformanceRow row;
    row.name = "AmbiDecoderMono";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiDecoderMono>(
            AmbiDecoderMono::Parameters{.input = fourNoises(), .azimuth = 0.4, .pattern = 1.5});
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiDecoderStereo) {
    ConformanceRow row;
    row.name = "AmbiDecoderStereo";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiDecoderStereo>(AmbiDecoderStereo::Parameters{.input = fourNoises(), .add = 0.1});
    };
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiAToB) {
    ConformanceRow row;
    row.name = "AmbiAToB";
    row.make = [](GeneratorHarness&) { return std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = fourNoises()}); };
    row.outputChannels = 4;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiBToA) {
    ConformanceRow row;
    row.name = "AmbiBToA";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiBToA>(AmbiBToA::Parameters{.input = fourNoises(), .mul = 2.0});
    };
    row.outputChannels = 4;
    return row;
}

TEST(AmbisonicsTest, TheEncoderWritesTheDirectionCosines) {
    struct Case {
        double azimuth, elevation;
        std::array<double, 4> wxyz;
    };
    // For an input of 1 the four channels are 1/√2, cos(azimuth) * cos(elevation), sin(azimuth) *
    // cos(elevation) and sin(elevation). The double nearest to π/2 has a cosine of about 6.1e-17,
    // not 0, and the sine of pi is about 1.2e-16; both are written out because the comparison is
    // exact.
    const Case cases[] = {
        {0.0, 0.0, {0.7071067811865475, 1.0, 0.0, 0.0}},
        {halfPi, 0.0, {0.7071067811865475, 6.123233995736766e-17, 1.0, 0.0}},
        {0.0, halfPi, {0.7071067811865475, 6.123233995736766e-17, 0.0, 1.0}},
        {pi, 0.0, {0.7071067811865475, -1.0, 1.2246467991473532e-16, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "azimuth " << c.azimuth << ", elevation " << c.elevation);
        // A constant direction, and the same from generators.
        for (const bool generators : {false, true}) {
            // A fixed angle and a generator that holds the same angle must give the same bits, so
            // neither way of computing the gains may round differently.
            const ValidGeneratorInput a = generators ? ValidGeneratorInput(TestSource::constant(c.azimuth)) : c.azimuth;
            const ValidGeneratorInput e =
                generators ? ValidGeneratorInput(TestSource::constant(c.elevation)) : c.elevation;
            GeneratorHarness h;
            const Channels out = guardedRender(
                h, std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{.input = 1.0, .azimuth = a, .elevation = e}), 1);
            for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(out[ch], std::vector<double>(512, c.wxyz[ch])) << ch;
        }
    }
}

/// A direction theta away from (azimuth, elevation), turned about an axis
/// square to it.
std::pair<double, double> directionAwayFrom(double azimuth, double elevation, double theta) {
    // The unit vector of the direction: x to the front, y to the left, z up.
    const std::array<double, 3> u = {std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation),
                                     std::sin(elevation)};
    // The elevation's own direction of growth: square to u, always defined.
    const std::array<double, 3> v = {-std::cos(azimuth) * std::sin(elevation), -std::sin(azimuth) * std::sin(elevation),
                                     std::cos(elevation)};
    std::array<double, 3> d{};
    // u and v are unit vectors at right angles, so d has length 1 and lies theta away from u. A
    // source at azimuth 0 and elevation 45° turned by 60° passes the zenith and ends at elevation
    // 75° with the azimuth on the opposite side.
    for (int k = 0; k < 3; ++k) d[k] = std::cos(theta) * u[k] + std::sin(theta) * v[k];
    // Rounding can push d[2] just past 1, where asin would return NaN; the clamp prevents that.
    // atan2 finds the right quadrant once the turn has gone over the pole.
    return {std::atan2(d[1], d[0]), std::asin(std::clamp(d[2], -1.0, 1.0))};
}

TEST(AmbisonicsTest, AVirtualMicrophoneHearsAnEncodedSourceByItsPattern) {
    const double degrees = pi / 180.0;
    // Pattern 0 hears all directions alike, 1 is a cardioid and 2 a figure of eight.
    for (const double p : {0.0, 1.0, 2.0})
        for (const double theta : {0.0, 60.0, 90.0, 180.0})
            for (const double azimuth : {0.3, 2.0, -2.5, -0.9})
                for (const double elevation : {0.0, pi / 4, -pi / 4}) {
                    SCOPED_TRACE(testing::Message() << "pattern " << p << ", theta " << theta << ", source ("
                                                    << azimuth << ", " << elevation << ")");
                    const auto [micAzimuth, micElevation] = directionAwayFrom(azimuth, elevation, theta * degrees);
                    // A new source for each combination, so that sample i of the render is sample
                    // i of the source.
                    auto source = runningNoise();
                    auto bformat = std::make_shared<AmbiEncoder1>(
                        AmbiEncoder1::Parameters{.input = source, .azimuth = azimuth, .elevation = elevation});
                    auto mic = std::make_shared<AmbiDecoderMono>(AmbiDecoderMono::Parameters{
                        .input = bformat, .azimuth = micAzimuth, .elevation = micElevation, .pattern = p});
                    GeneratorHarness h;
                    const std::vector<double> out = guardedRender(h, mic, 1)[0];
                    // The gain depends on the angle between source and microphone alone, not on
                    // where the pair points. Pattern 1 at 60° gives 0.5 + 0.5 * 0.5 = 0.75, and
                    // pattern 2 at 180° gives 0 - 1 = -1.
                    const double gain = (1.0 - p / 2) + (p / 2) * std::cos(theta * degrees);
                    for (std::size_t i = 0; i < out.size(); ++i)
                        ASSERT_NEAR(out[i], gain * source->at(0, static_cast<std::int64_t>(i)), 1e-12) << i;
                }
}

TEST(AmbisonicsTest, TheSquareDecoderFeedsTheFrontMostAndTheBackInAntiphase) {
    auto source = runningNoise();
    auto decoder = std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{
        .input = std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{.input = source}),
        .speakers = AmbiSpeakerLayout::square()});
    GeneratorHarness h;
    const Channels out = guardedRender(h, decoder, 2);
    // Each gain is 0.5 + cos(angle) for loudspeakers at 0, 90, 180 and 270 degrees: 1.5 in front,
    // 0.5 at the sides and 0.5 - 1 = -0.5 at the back. The 0.5 is the omnidirectional channel,
    // 1/√2 from the encoder times 1/√2 in the decoder.
    const std::array<double, 4> gains = {1.5, 0.5, -0.5, 0.5};
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < out[k].size(); ++i)
            ASSERT_NEAR(out[k][i], gains[k] * source->at(0, static_cast<std::int64_t>(i)), 1e-15) << k << " " << i;
}

// A lone capsule of 1 becomes 0.5 in all four B-format channels, so the way back has to make 1 out
// of four halves for that capsule and cancel them for the other three.
TEST(AmbisonicsTest, AFormatToBAndBackRestoresTheCapsules) {
    auto capsules = fourNoises();
    auto back = std::make_shared<AmbiBToA>(
        AmbiBToA::Parameters{.input = std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = capsules})});
    GeneratorHarness h;
    const Channels out = guardedRender(h, back, 2);
    for (int c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < out[c].size(); ++i)
            ASSERT_NEAR(out[c][i], capsules->at(c, static_cast<std::int64_t>(i)), 1e-15) << c << " " << i;
    // B-format from the capsules: the sum, front minus back, left minus right, up minus down.
    GeneratorHarness h2;
    const Channels b = guardedRender(h2, std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = TestSource::line({1, 0, 0, 0}, 0.0)}), 1);
    // Capsule 0 is the left, front, upper one, so it enters the sum and all three differences with
    // a plus sign, each scaled by 0.5.
    EXPECT_EQ((std::array<double, 4>{b[0][0], b[1][0], b[2][0], b[3][0]}), (std::array<double, 4>{0.5, 0.5, 0.5, 0.5}));
}

TEST(AmbisonicsTest, TheStereoEncoderPlacesThePairAtPlusAndMinusTheSpread) {
    // This pair is only read through at for the expected values; the encoder gets its own pair in
    // each case.
    auto left = runningNoise();
    // Half the level and an offset of 77 make the right side differ from the left, so a mix-up of
    // sum and difference, or of the two sides, would show.
    auto right = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.5 * hashNoise(i + 77); });
    right->running = true;
    struct Case {
        ValidGeneratorInput spread;
        // Left sits at +spread and right at -spread. Their cosines are equal, so x sees the sum;
        // their sines are opposite, so y sees the difference.
        std::function<double(double sum)> x;
        std::function<double(double difference)> y;
    };
    // At π/2 the pair stands at the two sides and nothing is left in x; at 0 both are in front and
    // y vanishes. The third case repeats the first with the spread from a generator, and the
    // fourth gives it as an integer.
    const Case cases[] = {
        {halfPi, [](double) { return 0.0; }, [](double d) { return d; }},
        {0.0, [](double s) { return s; }, [](double) { return 0.0; }},
        {TestSource::constant(halfPi), [](double) { return 0.0; }, [](double d) { return d; }},
        {1, [](double s) { return s * std::cos(1.0); }, [](double d) { return d * std::sin(1.0); }},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k);
        // Running sources move on as they are pulled, so each case needs a pair that starts at
        // sample 0.
        auto l = runningNoise();
        auto r = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.5 * hashNoise(i + 77); });
        r->running = true;
        GeneratorHarness h;
        const Channels out = guardedRender(
            h, std::make_shared<AmbiEncoderStereo>(AmbiEncoderStereo::Parameters{.left = l, .right = r, .spread = cases[k].spread}), 1);
        for (std::size_t i = 0; i < 512; ++i) {
            const double a = left->at(0, static_cast<std::int64_t>(i)), b = right->at(0, static_cast<std::int64_t>(i));
            // Exact, so the encoder has to add the two sides first and scale the sum once.
            ASSERT_EQ(out[0][i], 0.7071067811865475 * (a + b));
            // cos(π/2) is about 6.1e-17 in double rather than 0, and the tolerance has to let that
            // remainder through.
            ASSERT_NEAR(out[1][i], cases[k].x(a + b), 1e-16);
            ASSERT_NEAR(out[2][i], cases[k].y(a - b), 1e-16);
            // The pair lies in the horizontal plane, so the height channel is exactly zero.
            ASSERT_EQ(out[3][i], 0.0);
        }
    }
}

TEST(AmbisonicsTest, EveryLayoutListsItsLoudspeakersInFeedingOrder) {
    const double r = 0.1, e = 0.6;
    // Spaces n loudspeakers evenly, with the azimuth growing from the rotation on: six with
    // rotation 0.1 stand at 0.1, 0.1 + π/3 and so forth. The angles are not wrapped back at π, and
    // the layouts are expected to do the same.
    auto ring = [](int n, double elevation, double rotation) {
        std::vector<AmbiSpeaker> s;
        for (int k = 0; k < n; ++k) s.push_back({rotation + k * (2 * pi / n), elevation});
        return s;
    };
    // Takes the first list by value and appends to the copy, so the upper ring comes before the
    // lower one.
    auto join = [](std::vector<AmbiSpeaker> a, const std::vector<AmbiSpeaker>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        std::string name;
        std::vector<AmbiSpeaker> built, expected;
    };
    // Where there are several rings, they run from the highest elevation to the lowest. A single
    // ring lies at elevation 0 whatever elevation is passed, and three rings with π/4 lie at π/4,
    // 0 and -π/4. The order matters because loudspeaker k is fed by decoder output k.
    const Case cases[] = {
        {"square", AmbiSpeakerLayout::square(r), {{r, 0}, {r + halfPi, 0}, {r + pi, 0}, {r + 3 * halfPi, 0}}},
        {"hexagon", AmbiSpeakerLayout::hexagon(r), ring(6, 0, r)},
        {"octagon", AmbiSpeakerLayout::octagon(), ring(8, 0, 0)},
        {"cube", AmbiSpeakerLayout::cube(e, r), join(ring(4, e, r), ring(4, -e, r))},
        {"hexagonal prism", AmbiSpeakerLayout::hexagonalPrism(e), join(ring(6, e, 0), ring(6, -e, 0))},
        {"octagonal prism", AmbiSpeakerLayout::octagonalPrism(e, r), join(ring(8, e, r), ring(8, -e, r))},
        {"one ring", AmbiSpeakerLayout::rings(5, 1, e, r), ring(5, 0, r)},
        {"three rings", AmbiSpeakerLayout::rings(3, 3, pi / 4), join(join(ring(3, pi / 4, 0), ring(3, 0, 0)), ring(3, -pi / 4, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.built.size(), c.expected.size());
        for (std::size_t k = 0; k < c.built.size(); ++k) {
            EXPECT_NEAR(c.built[k].azimuth, c.expected[k].azimuth, 1e-15) << k;
            // The elevations are compared exactly, so the middle ring has to be at 0 and not
            // merely close to it.
            EXPECT_EQ(c.built[k].elevation, c.expected[k].elevation) << k;
        }
    }
    EXPECT_EQ(AmbiSpeakerLayout::octagonalPrism(e).size(), 16u);
    // Both arguments have a lower limit, 3 loudspeakers per ring and one ring; below it the
    // program stops instead of returning a short list.
    EXPECT_DEATH(AmbiSpeakerLayout::rings(2, 1, 0.0), "fewer than 3 loudspeakers per ring");
    EXPECT_DEATH(AmbiSpeakerLayout::rings(4, 0, 0.0), "no ring");
}

TEST(AmbisonicsTest, CapsulesComeFromTheirRawValuesOnly) {
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(0), AmbiAFormatCapsule::leftFrontUp);
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(1), AmbiAFormatCapsule::rightFrontDown);
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(2), AmbiAFormatCapsule::leftBackDown);
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(3), AmbiAFormatCapsule::rightBackUp);
    // The first values past either end give nullopt, so a caller has to test the result before
    // using it.
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(4), std::nullopt);
    EXPECT_EQ(ambiAFormatCapsuleFromRaw(-1), std::nullopt);
}

/// Four channels declared; each compute gives the first `delivered` of them.
class FewChannels final : public AudioGenerator {
public:
    FewChannels() : AudioGenerator(4) {}
    // Stays 4 whatever delivered says, so the decoders accept this generator when they are built
    // and meet the shortage only while rendering.
    int outputChannelCount() const override { return 4; }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < count; ++i) _result.channel(c)[i] = hashNoise(_n + i + 1000 * c);
        _n += count;
        BlockResult r = _result.view();
        // Changes only the returned view; the generator's own buffer keeps its four channels.
        r.channelCount = delivered;
        return r;
    }
    // Public so that a test can change it between two renders of the same decoder.
    int delivered = 4;

private:
    std::int64_t _n = 0;
};

TEST(AmbisonicsTest, AnInputOfOtherThanFourChannelsIsSilenceOnEveryOutputNeverTheLastBlock) {
    // With mul 2 and add 0.25, silent input has to come out as 0 * 2 + 0.25 = 0.25. That tells a
    // decoder that ran its last stage on zeros from one that left the output unwritten.
    const std::function<std::shared_ptr<Generator>(std::shared_ptr<Generator>)> makers[] = {
        [](auto in) { return std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{.input = in, .speakers = AmbiSpeakerLayout::hexagon(), .mul = 2.0, .add = 0.25}); },
        [](auto in) { return std::make_shared<AmbiDecoderMono>(AmbiDecoderMono::Parameters{.input = in, .mul = 2.0, .add = 0.25}); },
        [](auto in) { return std::make_shared<AmbiDecoderStereo>(AmbiDecoderStereo::Parameters{.input = in, .mul = 2.0, .add = 0.25}); },
        [](auto in) { return std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = in, .mul = 2.0, .add = 0.25}); },
        [](auto in) { return std::make_shared<AmbiBToA>(AmbiBToA::Parameters{.input = in, .mul = 2.0, .add = 0.25}); },
    };
    for (std::size_t k = 0; k < std::size(makers); ++k)
        for (const int delivered : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "decoder " << k << ", " << delivered << " channels");
            auto in = std::make_shared<FewChannels>();
            auto decoder = makers[k](in);
            GeneratorHarness h;
            // A normal block comes first, so the outputs hold something other than 0.25 and a
            // repeated old block would be noticed.
            EXPECT_NE(guardedRender(h, decoder, 1)[0][7], 0.25);
            in->delivered = delivered;
            // Two blocks are rendered, 1024 samples per output, so the silence has to last beyond
            // the first short delivery.
            for (const auto& channel : guardedRender(h, decoder, 2)) EXPECT_EQ(channel, std::vector<double>(1024, 0.25));
        }
    // The encoder's input likewise.
    auto mono = runningNoise();
    auto encoder = std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{.input = mono, .azimuth = 0.5, .add = 0.25});
    GeneratorHarness h;
    // Fills the encoder's outputs with sound before the input falls away, for the same reason as
    // above.
    guardedRender(h, encoder, 1);
    mono->returns = TestSource::Returns::noChannel;
    for (const auto& channel : guardedRender(h, encoder, 1)) EXPECT_EQ(channel, std::vector<double>(512, 0.25));
}

TEST(AmbisonicsTest, ADecoderRefusesAnInputThatIsNotFourChannels) {
    // A declared channel count that does not fit stops the program at construction, whereas a
    // block that merely delivers too few channels is treated as silence.
    EXPECT_DEATH(AmbiDecoderMono(AmbiDecoderMono::Parameters{.input = runningNoise()}),
                 "AmbiDecoderMono: the input must be a generator of 4 channels");
    EXPECT_DEATH(AmbiDecoder1(AmbiDecoder1::Parameters{.input = fourNoises(), .speakers = {}}), "AmbiDecoder1: no loudspeaker");
}

}  // namespace
}  // namespace fuzzmoor::test
