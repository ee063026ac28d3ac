// The four Butterworth filters: their responses against the analog prototype
// and an outside design, the hand-over to the cascade without a click, the
// bands, and the generator's own rules. Every pull runs under the audio-thread
// guard; where the cascade must have taken over, the test thread waits until
// a setup is waiting before the next pull.
#include "BrellinSynth/Generators/Filters/ButterworthBandPass.h"
#include "BrellinSynth/Generators/Filters/ButterworthBandReject.h"
#include "BrellinSynth/Generators/Filters/ButterworthHighPass.h"
#include "BrellinSynth/Generators/Filters/ButterworthLowPass.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "tests/BrellinSynth/Generators/Filters/ButterworthTestFactory.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Mode = TestSetupFactory::Mode;
using Complex = std::complex<double>;

// ---- Building ----------------------------------------------------------------------------

enum class Kind { lowPass, highPass, bandPass, bandReject };

/// A filter, and what tells of each of its stages of order 2 or more that a
/// setup waits for it, that it runs a cascade, or either.
struct Built {
    std::shared_ptr<Generator> generator;
    std::function<bool()> setupsWaiting;
    std::function<bool()> cascadesRunning;
    std::function<bool()> setupsArrived;
};

struct Design {
    Kind kind = Kind::lowPass;
    int order = 2;
    double freq = 1000.0;      // the low-pass's and the high-pass's cut-off
    double lowFreq = 200.0;    // the band filters' edges
    double highFreq = 2000.0;
};

Built build(const Design& d, ValidGeneratorInput input, std::shared_ptr<ButterworthSetupFactory> factory = nullptr,
            ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0,
            std::optional<ValidGeneratorInput> cutoff = std::nullopt) {
    const auto waiting = [](const ButterworthSectionEngine& e) { return e.order() < 2 || e.waitingSetups() >= 1; };
    const auto running = [](const ButterworthSectionEngine& e) { return e.hasCascadeSetup(); };
    const auto arrived = [](const ButterworthSectionEngine& e) {
        return e.order() < 2 || e.waitingSetups() >= 1 || e.hasCascadeSetup();
    };
    if (d.kind == Kind::lowPass || d.kind == Kind::highPass) {
        const ButterworthParameters p{.input = input, .freq = cutoff.value_or(d.freq), .order = d.order, .mul = mul,
                                      .add = add, .setupFactory = factory};
        std::shared_ptr<ButterworthCascadeBase> g;
        if (d.kind == Kind::lowPass)
            g = std::make_shared<ButterworthLowPass::Audio>(p);
        else
            g = std::make_shared<ButterworthHighPass::Audio>(p);
        const ButterworthCascadeBase* raw = g.get();
        return {g, [=] { return waiting(raw->engine()); }, [=] { return running(raw->engine()); },
                [=] { return arrived(raw->engine()); }};
    }
    const ButterworthBandParameters p{.input = input, .lowFreq = cutoff.value_or(d.lowFreq), .highFreq = d.highFreq,
                                      .order = d.order, .mul = mul, .add = add, .setupFactory = factory};
    const auto both = [=](const auto* g, const auto& check) {
        return check(g->lowPassEngine()) && check(g->highPassEngine());
    };
    if (d.kind == Kind::bandPass) {
        auto g = std::make_shared<ButterworthBandPass::Audio>(p);
        const auto* raw = g.get();
        return {g, [=] { return both(raw, waiting); }, [=] { return both(raw, running); },
                [=] { return both(raw, arrived); }};
    }
    auto g = std::make_shared<ButterworthBandReject::Audio>(p);
    const auto* raw = g.get();
    return {g, [=] { return both(raw, waiting); }, [=] { return both(raw, running); },
            [=] { return both(raw, arrived); }};
}

// ---- Rendering -----------------------------------------------------------------------------

/// `blocks` blocks of 512, each pulled in the segments `cuts` make, every pull
/// under the audio-thread guard; `between(b)` runs unguarded before block b.
std::vector<double> guardedRender(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks,
                                  const std::function<void(int)>& between = {},
                                  std::initializer_list<int> cuts = {}) {
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::splitBlock(512, cuts);
    std::vector<double> out(static_cast<std::size_t>(blocks) * 512);
    double* write = out.data();
    AllocationGuard guard;
    for (int b = 0; b < blocks; ++b) {
        if (between) {
            AllocationGuard::Pause pause;
            between(b);
        }
        for (const GeneratorHarness::Segment& segment : segments) {
            const BlockResult result = g->calculatedSamples(h.beginSegment(segment), segment.length);
            std::copy(result.channel(0), result.channel(0) + segment.length, write);
            write += segment.length;
        }
    }
    return out;
}

/// Before block 1, waits until every stage has a setup waiting: the cascade
/// takes over at block 1, as the test expects.
std::function<void(int)> takeOverAtBlockOne(const Built& f) {
    return [f](int b) {
        if (b == 1) {
            ASSERT_TRUE(eventually(f.setupsWaiting));
        }
    };
}

enum class Path { scalar, cascade };

/// The response to an impulse, from the impulse on, `length` samples: on the
/// scalar path (setups refused) or on the cascade, which has taken over by
/// the time the impulse comes.
std::vector<double> impulseResponse(const Design& d, Path path, double sampleRate, int length) {
    GeneratorHarness h({.sampleRate = sampleRate});
    const int start = path == Path::cascade ? 512 : 0;
    auto factory = std::make_shared<TestSetupFactory>(path == Path::cascade ? Mode::make : Mode::refuse);
    const Built f = build(d, TestSource::impulse({.position = start}), factory);
    const int blocks = (start + length + 511) / 512;
    std::vector<double> out =
        guardedRender(h, f.generator, blocks, path == Path::cascade ? takeOverAtBlockOne(f) : nullptr);
    if (d.order >= 2) {
        EXPECT_EQ(f.cascadesRunning(), path == Path::cascade);
    }
    return std::vector<double>(out.begin() + start, out.begin() + start + length);
}

/// The transform of `h` at `frequency`, its angles and sum carried in long
/// double: in double, the angle of a late sample alone is off by 1e-13 rad,
/// more than the deep stop band of a steep filter holds. The phasor turns by
/// multiplication and is set exactly every 256 samples.
Complex transformAt(const std::vector<double>& h, double frequency, double sampleRate) {
    using Wide = std::complex<long double>;
    const long double w = 2.0L * std::numbers::pi_v<long double> * frequency / sampleRate;
    const Wide turn = std::polar(1.0L, -w);
    Wide sum = 0.0L;
    Wide phasor = 1.0L;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % 256 == 0) phasor = std::polar(1.0L, -w * static_cast<long double>(n));
        sum += static_cast<long double>(h[n]) * phasor;
        phasor *= turn;
    }
    return Complex(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
}

double decibels(Complex h) { return 20.0 * std::log10(std::abs(h)); }

/// The analog Butterworth low-pass of order n at s (cut-off 1 rad/s), from
/// its poles exp(j pi (2k + n - 1) / (2n)), k = 1 ... n.
Complex analogLowPass(int n, Complex s) {
    Complex h = 1.0;
    for (int k = 1; k <= n; ++k) h /= s - std::polar(1.0, std::numbers::pi * (2.0 * k + n - 1.0) / (2.0 * n));
    return h;
}

/// What the digital filter must give at `frequency`: the prototype at the
/// frequency the bilinear transform, warped to the cut-off, maps there.
Complex warpedPrototype(Kind kind, int order, double cutoff, double frequency, double sampleRate) {
    const double ratio = std::tan(std::numbers::pi * frequency / sampleRate) /
                         std::tan(std::numbers::pi * cutoff / sampleRate);
    const Complex s{0.0, ratio};
    return analogLowPass(order, kind == Kind::lowPass ? s : 1.0 / s);
}

/// Samples until the slowest section of an order-8 filter at `cutoff` has
/// decayed by far more than the double's range of precision.
int dyingLength(double cutoff, double sampleRate) {
    const double slowest = 2.0 * 2.563 / (2.0 * std::numbers::pi * cutoff);  // 2Q / w, in seconds
    return static_cast<int>(std::ceil(50.0 * slowest * sampleRate)) + 1024;
}

// ---- Catalogue -------------------------------------------------------------------------------

FUZZMOOR_CONFORMANCE_ROW(ButterworthLowPassAudio) {
    ConformanceRow row;
    row.name = "ButterworthLowPass.Audio";
    row.make = [](GeneratorHarness&) {
        return build({.kind = Kind::lowPass, .order = 4}, TestSource::sine({.frequency = 441.0})).generator;
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(ButterworthHighPassAudio) {
    ConformanceRow row;
    row.name = "ButterworthHighPass.Audio";
    row.make = [](GeneratorHarness&) {
        return build({.kind = Kind::highPass, .order = 3}, TestSource::sine({.frequency = 441.0})).generator;
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(ButterworthBandPassAudio) {
    ConformanceRow row;
    row.name = "ButterworthBandPass.Audio";
    row.make = [](GeneratorHarness&) {
        return build({.kind = Kind::bandPass, .order = 2}, TestSource::sine({.frequency = 441.0})).generator;
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(ButterworthBandRejectAudio) {
    ConformanceRow row;
    row.name = "ButterworthBandReject.Audio";
    row.make = [](GeneratorHarness&) {
        return build({.kind = Kind::bandReject, .order = 5}, TestSource::sine({.frequency = 441.0})).generator;
    };
    return row;
}

// ---- Responses ---------------------------------------------------------------------------------

TEST(ButterworthFilterTest, ResponseIsTheAnalogPrototypeAtWarpedFrequencies) {
    constexpr std::array<double, 9> probes{20.0, 60.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 12000.0, 18000.0};
    for (const double sampleRate : {44100.0, 48000.0, 96000.0}) {
        for (const double cutoff : {100.0, 1000.0, 10000.0}) {
            const int length = dyingLength(cutoff, sampleRate);
            // What the double-precision recursion's own rounding leaves in the
            // response: sections whose poles sit near z = 1 amplify it near DC
            // by about (fs / (2 pi fc))^2, some 2e4 for 100 Hz at 96 kHz.
            const double noise = std::max(1e-13, 1e-15 * std::pow(sampleRate / (2.0 * std::numbers::pi * cutoff), 2));
            for (const Kind kind : {Kind::lowPass, Kind::highPass}) {
                for (int order = 1; order <= 8; ++order) {
                    for (const Path path : {Path::scalar, Path::cascade}) {
                        SCOPED_TRACE(testing::Message()
                                     << (kind == Kind::lowPass ? "low" : "high") << "-pass, order " << order << ", "
                                     << cutoff << " Hz at " << sampleRate << " Hz, "
                                     << (path == Path::cascade ? "cascade" : "scalar"));
                        const std::vector<double> h =
                            impulseResponse({.kind = kind, .order = order, .freq = cutoff}, path, sampleRate, length);
                        for (const double f : probes) {
                            const Complex expected = warpedPrototype(kind, order, cutoff, f, sampleRate);
                            const Complex measured = transformAt(h, f, sampleRate);
                            // 1e-8 of the response, or that noise where the
                            // response lies far below it (deep stop bands).
                            ASSERT_LE(std::abs(measured - expected), 1e-8 * std::abs(expected) + noise)
                                << f << " Hz: measured " << measured << ", prototype " << expected;
                        }
                    }
                }
            }
        }
    }
}

TEST(ButterworthFilterTest, OrderEightLowPassAtOneKilohertzOnSines) {
    // Steady state, RMS over whole periods, on the cascade.
    struct Probe {
        double frequency;
        double decibels;
        double tolerance;
    };
    for (const Probe p : {Probe{500.0, -0.0001, 0.01}, Probe{1000.0, -3.01, 0.05}, Probe{2000.0, -48.46, 0.1},
                          Probe{4000.0, -97.8, 0.5}}) {
        SCOPED_TRACE(p.frequency);
        GeneratorHarness h;
        const Built f = build({.kind = Kind::lowPass, .order = 8, .freq = 1000.0},
                              TestSource::sine({.frequency = p.frequency}));
        const std::vector<double> out = guardedRender(h, f.generator, 20, takeOverAtBlockOne(f));
        double sum = 0.0;
        const int from = 10 * 512;
        const int count = 4800;  // whole periods of every probe
        for (int i = from; i < from + count; ++i) sum += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i)];
        const double rms = std::sqrt(sum / count);
        EXPECT_NEAR(20.0 * std::log10(rms / std::sqrt(0.5)), p.decibels, p.tolerance);
    }
}

TEST(ButterworthFilterTest, ResponseAgreesWithAnOutsideDesign) {
    // scipy's butter() and sosfreqz(), run by /usr/bin/python3.
    const std::string command = std::string("/usr/bin/python3 ") + FUZZMOOR_BUTTERWORTH_REFERENCE + " 2>&1";
    if (std::system("/usr/bin/python3 -c 'import scipy.signal' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-scipy is not installed for /usr/bin/python3 (scripts/packages.txt lists it)";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
    ASSERT_EQ(::pclose(pipe), 0) << text;

    std::istringstream lines(text);
    std::map<std::pair<int, std::string>, std::vector<double>> responses;
    int compared = 0;
    int order;
    std::string response;
    double frequency, reference;
    while (lines >> order >> response >> frequency >> reference) {
        auto [it, fresh] = responses.try_emplace({order, response});
        if (fresh) {
            const Kind kind = response == "low" ? Kind::lowPass : Kind::highPass;
            it->second = impulseResponse({.kind = kind, .order = order, .freq = 1000.0}, Path::cascade, 48000.0,
                                         dyingLength(1000.0, 48000.0));
        }
        if (reference < -150.0) continue;
        const double ours = decibels(transformAt(it->second, frequency, 48000.0));
        // 1e-6 dB, or what the rounding of a double-precision recursion lets
        // through: about 5e-14 of an impulse, which near -150 dB (3e-8) is
        // worth 1.4e-5 dB. A wrong section misses by far more.
        const double floor = 20.0 / std::numbers::ln10 * 5e-14 / std::pow(10.0, reference / 20.0);
        EXPECT_NEAR(ours, reference, 1e-6 + floor)
            << "order " << order << " " << response << "-pass at " << frequency << " Hz";
        ++compared;
    }
    EXPECT_EQ(responses.size(), 16u);
    EXPECT_GT(compared, 16 * 40);
}

TEST(ButterworthFilterTest, BandsPassAndRejectBetweenTheirEdges) {
    struct Probe {
        Kind kind;
        double frequency;
        double decibels;
        double tolerance;
    };
    const std::vector<Probe> probes{
        {Kind::bandPass, 1000.0, -0.016, 0.01},   {Kind::bandPass, 50.0, -48.17, 0.1},
        {Kind::bandPass, 10000.0, -61.24, 0.1},   {Kind::bandReject, 1000.0, -24.31, 0.1},
        {Kind::bandReject, 50.0, 0.0, 0.01},      {Kind::bandReject, 10000.0, 0.0, 0.01},
    };
    std::map<Kind, std::vector<double>> impulse;
    for (const Kind kind : {Kind::bandPass, Kind::bandReject})
        impulse[kind] = impulseResponse({.kind = kind, .order = 4}, Path::cascade, 48000.0, dyingLength(200.0, 48000.0));
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << (p.kind == Kind::bandPass ? "band-pass" : "band-reject") << " at "
                                        << p.frequency << " Hz");
        EXPECT_NEAR(decibels(transformAt(impulse[p.kind], p.frequency, 48000.0)), p.decibels, p.tolerance);
    }
}

TEST(ButterworthFilterTest, ReversedEdgesGiveTheProductAndTheSumOfTheTwoStages) {
    // Edges 2000 and 200 Hz are used as given: the band-pass is a high-pass at
    // 2 kHz times a low-pass at 200 Hz, the band-reject a low-pass at 2 kHz
    // plus a high-pass at 200 Hz.
    const int length = dyingLength(200.0, 48000.0);
    const auto response = [&](Kind kind, double freq) {
        return impulseResponse({.kind = kind, .order = 4, .freq = freq, .lowFreq = 2000.0, .highFreq = 200.0},
                               Path::cascade, 48000.0, length);
    };
    const std::vector<double> pass = response(Kind::bandPass, 0.0);
    const std::vector<double> reject = response(Kind::bandReject, 0.0);
    const std::vector<double> high2000 = response(Kind::highPass, 2000.0);
    const std::vector<double> low200 = response(Kind::lowPass, 200.0);
    const std::vector<double> low2000 = response(Kind::lowPass, 2000.0);
    const std::vector<double> high200 = response(Kind::highPass, 200.0);
    for (const double f : {30.0, 200.0, 632.0, 2000.0, 9000.0}) {
        SCOPED_TRACE(f);
        const Complex product = transformAt(high2000, f, 48000.0) * transformAt(low200, f, 48000.0);
        const Complex sum = transformAt(low2000, f, 48000.0) + transformAt(high200, f, 48000.0);
        const Complex bp = transformAt(pass, f, 48000.0);
        const Complex br = transformAt(reject, f, 48000.0);
        EXPECT_LE(std::abs(bp - product), 1e-9 * std::abs(product) + 1e-13);
        EXPECT_LE(std::abs(br - sum), 1e-9 * std::abs(sum) + 1e-13);
        EXPECT_LT(decibels(bp), -20.0);
    }
}

// ---- The hand-over ---------------------------------------------------------------------------------

TEST(ButterworthFilterTest, CascadeTakesOverWithoutAClick) {
    // An order-8 low-pass at 500 Hz on a 100 Hz sine, once taking the cascade
    // over at block 1 and once with every setup refused.
    const auto render = [](Mode mode) {
        GeneratorHarness h;
        const Built f = build({.kind = Kind::lowPass, .order = 8, .freq = 500.0}, TestSource::sine({.frequency = 100.0}),
                              std::make_shared<TestSetupFactory>(mode));
        std::vector<double> out = guardedRender(h, f.generator, 6, mode == Mode::make ? takeOverAtBlockOne(f) : nullptr);
        EXPECT_EQ(f.cascadesRunning(), mode == Mode::make);
        return out;
    };
    const std::vector<double> normal = render(Mode::make);
    const std::vector<double> scalar = render(Mode::refuse);
    for (std::size_t i = 0; i < normal.size(); ++i) {
        ASSERT_NEAR(normal[i], scalar[i], 1e-12) << "sample " << i;
        if (i > 0) {
            ASSERT_LE(std::abs(normal[i] - normal[i - 1]), std::abs(scalar[i] - scalar[i - 1]) + 1e-12)
                << "sample " << i;
        }
    }
}

// ---- The generators' own rules ---------------------------------------------------------------------

TEST(ButterworthFilterTest, EveryFilterReportsItsClampedOrderAndQs) {
    struct Case {
        Kind kind;
        int asked;
        int order;
        std::vector<double> qs;
    };
    const std::vector<Case> cases{
        {Kind::lowPass, 5, 5, {1.618034, 0.618034}},
        {Kind::lowPass, 12, 8, {2.562915, 0.899976, 0.601345, 0.509796}},
        {Kind::highPass, 0, 1, {}},
        {Kind::bandPass, 3, 3, {1.0}},
        {Kind::bandReject, 9, 8, {2.562915, 0.899976, 0.601345, 0.509796}},
    };
    const auto orderOf = [](const Built& f) {
        if (auto* g = dynamic_cast<ButterworthCascadeBase*>(f.generator.get())) return std::pair(g->order(), g->butterworthQs());
        if (auto* g = dynamic_cast<ButterworthBandPass::Audio*>(f.generator.get())) return std::pair(g->order(), g->butterworthQs());
        auto* g = dynamic_cast<ButterworthBandReject::Audio*>(f.generator.get());
        return std::pair(g->order(), g->butterworthQs());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << ", order " << c.asked);
        const auto [order, qs] = orderOf(build({.kind = c.kind, .order = c.asked}, 0.0));
        EXPECT_EQ(order, c.order);
        ASSERT_EQ(qs.size(), c.qs.size());
        for (std::size_t k = 0; k < qs.size(); ++k) EXPECT_NEAR(qs[k], c.qs[k], 1e-6);
    }
}

TEST(ButterworthFilterTest, InputWithoutAChannelGivesSilenceAndLeavesTheFilterAsItWas) {
    // Filter `gap` misses its input for one block and gives mul/add of
    // silence there; filter `steady` is simply not pulled then. Afterwards
    // the two go on alike: the gap moved no state.
    for (const Kind kind : {Kind::lowPass, Kind::highPass, Kind::bandPass, Kind::bandReject}) {
        for (const bool moving : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << (moving ? ", moving cut-off" : ""));
            const auto tone = [] { return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return std::sin(0.05 * i); }); };
            auto gapIn = tone();
            auto steadyIn = tone();
            const auto cutoff = [&]() -> std::optional<ValidGeneratorInput> {
                if (!moving) return std::nullopt;
                return ValidGeneratorInput(std::make_shared<Lag::Audio>(Lag::Parameters{.in = 900.0, .time = 0.05}));
            };
            const Design d{.kind = kind, .order = 3, .freq = 900.0, .lowFreq = 900.0, .highFreq = 3000.0};
            const Built gap = build(d, gapIn, std::make_shared<TestSetupFactory>(Mode::refuse), 0.5, 0.25, cutoff());
            const Built steady = build(d, steadyIn, std::make_shared<TestSetupFactory>(Mode::refuse), 0.5, 0.25, cutoff());
            GeneratorHarness h;
            const std::vector<double> a = guardedRender(h, gap.generator, 5, [&](int b) {
                gapIn->returns = b == 2 ? TestSource::Returns::noChannel : TestSource::Returns::wholeBuffer;
            });
            const std::vector<double> b = guardedRender(h, steady.generator, 4);
            for (int i = 0; i < 512; ++i) ASSERT_EQ(a[2 * 512 + i], 0.25) << "sample " << i;
            const auto blockOf = [](const std::vector<double>& v, int k) {
                return std::vector<double>(v.begin() + k * 512, v.begin() + (k + 1) * 512);
            };
            EXPECT_EQ(blockOf(a, 3), blockOf(b, 2));
            EXPECT_EQ(blockOf(a, 4), blockOf(b, 3));
        }
    }
}

TEST(ButterworthFilterTest, MulAndAddApplyToTheFilteredBlock) {
    for (const Kind kind : {Kind::lowPass, Kind::bandReject}) {
        SCOPED_TRACE(static_cast<int>(kind));
        GeneratorHarness h;
        const Built plain = build({.kind = kind, .order = 4}, runningNoise());
        const Built scaled = build({.kind = kind, .order = 4}, runningNoise(), nullptr, 0.5, 0.25);
        const std::vector<double> a = guardedRender(h, plain.generator, 3);
        const std::vector<double> b = guardedRender(h, scaled.generator, 3);
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], a[i] * 0.5 + 0.25, 1e-15) << "sample " << i;
    }
}

TEST(ButterworthFilterTest, CutoffGeneratorIsReadAtItsFirstAndLastSample) {
    // A cut-off block of 100 samples ends the move at its own last sample; a
    // cut-off without a channel holds its scalar value.
    auto shortRamp = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 300.0 + 10.0 * i; });
    shortRamp->returnsAtMost = 100;
    auto silent = TestSource::constant(0.0);
    silent->returns = TestSource::Returns::noChannel;
    silent->scalar = 700.0;
    struct Case {
        std::shared_ptr<TestSource> cutoff;
        double start;
        double end;
    };
    const std::vector<double> input = [] {
        std::vector<double> x(512);
        for (int i = 0; i < 512; ++i) x[static_cast<std::size_t>(i)] = hashNoise(i);
        return x;
    }();
    for (const Case& c : {Case{shortRamp, 300.0, 1290.0}, Case{silent, 700.0, 700.0}}) {
        SCOPED_TRACE(c.start);
        auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return hashNoise(i); });
        GeneratorHarness h;
        const Built f = build({.kind = Kind::lowPass, .order = 6}, source, nullptr, 1.0, 0.0, ValidGeneratorInput(c.cutoff));
        const std::vector<double> out = guardedRender(h, f.generator, 1);
        ButterworthSectionEngine reference({.order = 6});
        std::vector<double> expected(512);
        {
            AllocationGuard guard;
            reference.processModulated(input.data(), 512, expected.data(), 512, c.start, c.end, 48000.0);
        }
        EXPECT_EQ(out, expected);
    }
}

TEST(ButterworthFilterTest, SplitPullsGiveTheSameBitsOnBothPaths) {
    // The constant path may meet its cascade at any block: the cascade and the
    // scalar sections give the same bits. The moving path's cut-off is a
    // generator holding 1200 Hz, so that its moves are the same however cut.
    for (const Kind kind : {Kind::lowPass, Kind::highPass, Kind::bandPass, Kind::bandReject}) {
        for (const bool moving : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << (moving ? ", moving cut-off" : ""));
            const auto render = [&](std::initializer_list<int> cuts) {
                GeneratorHarness h;
                std::optional<ValidGeneratorInput> cutoff;
                if (moving) cutoff = ValidGeneratorInput(TestSource::constant(1200.0));
                const Built f = build({.kind = kind, .order = 7, .freq = 1200.0, .lowFreq = 1200.0, .highFreq = 5000.0},
                                      runningNoise(), nullptr, 1.0, 0.0, cutoff);
                // Cut, a block may meet its setups before it ends.
                const auto arrived = [&](int b) {
                    if (b == 1 && !moving) {
                        ASSERT_TRUE(eventually(f.setupsArrived));
                    }
                };
                std::vector<double> out = guardedRender(h, f.generator, 12, arrived, cuts);
                if (!moving) {
                    EXPECT_TRUE(f.cascadesRunning());
                }
                return out;
            };
            EXPECT_EQ(render({100, 300}), render({}));
        }
    }
}

TEST(ButterworthFilterTest, PullsAllocateNothingWhetherSetupsArriveOrNot) {
    // Varied segments, with a moving cut-off from a smoother and a constant
    // one; the setups of one set arrive whenever the threads are done, those
    // of the other are held back for good.
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> generators;
    std::vector<Built> built;
    auto held = std::make_shared<TestSetupFactory>(Mode::hold);
    for (const Kind kind : {Kind::lowPass, Kind::highPass, Kind::bandPass, Kind::bandReject}) {
        for (const auto& factory : {std::shared_ptr<TestSetupFactory>(), held}) {
            for (const bool moving : {false, true}) {
                std::optional<ValidGeneratorInput> cutoff;
                if (moving)
                    cutoff = ValidGeneratorInput(std::make_shared<Lag::Audio>(Lag::Parameters{.in = 2000.0, .time = 0.1}));
                built.push_back(build({.kind = kind, .order = 8, .freq = 1500.0, .lowFreq = 300.0}, runningNoise(),
                                      factory, 1.0, 0.0, cutoff));
                generators.push_back(built.back().generator);
            }
        }
    }
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    for (int round = 0; round < 6; ++round) {
        {
            AllocationGuard guard;
            h.pullRoots(generators, segments);
        }
        if (round == 2) {
            for (std::size_t i = 0; i < built.size(); i += 4) ASSERT_TRUE(eventually(built[i].setupsArrived));
        }
    }
    for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i].cascadesRunning(), i % 4 == 0) << i;
    held->open();
}

}  // namespace
}  // namespace fuzzmoor::test
