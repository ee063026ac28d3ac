// What "British Plexi" costs per 512-frame block at 48 kHz, warm, at its
// defaults (British 4×12 cabinet), on a plucked string (the board's test
// loop, rendered once before timing and replayed block by block):
//
// - AmpNode/<model>: a model made by the registry as a node in the engine's
//   processBlock, its whole wet chain plus the stage every pedal shares, as a
//   share of the 10.67 ms a block lasts; one line of nodeModels per model.
// - AmpHeaviest/<family>/<model>: the same, for each family at its heaviest
//   setting (4x power amp, the Lead, Drive or Dist channel on).
// - BritishPlexiWetGraph: the wet graph alone, pulled on a graph.
// - BritishPlexiFused: one hand-written loop of the same arithmetic: the
//   bright shelf, the 4x preamp triode, the tone stack, two 2x power-amp
//   triodes averaged, the presence shelf, the sag follower and gain, the same
//   1024-frame response convolved in 256-sample partitions with FFTW directly,
//   the 2x output triode and the clip.
// Before timing, the wet graph's first blocks must agree with the fused
// loop's within 1e-4 at Gain 1, below the ceiling (they agree bit for bit), so
// the two do the same work.
//
// Closing note: the wet graph should take at most 1.5x the fused loop; each
// model as a node at most 5 % of the block's budget (Jazz Clean, with two
// convolutions and two output stages, at most 8 %).
#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/ToneStack.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Math/InlineTanh.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace brellin;
using fuzzmoor::AmpVoicePedal;
using fuzzmoor::BritishPlexiAmpPedal;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double blockBudgetNs = 1e9 * blockSize / sampleRate;
constexpr int pluckBlocks = bench::testLoopBlocks;
constexpr int checkedBlocks = 16;

/// The plucked string, rendered once.
const std::vector<double>& pluckedString() {
    return bench::testLoop().samples();
}

std::shared_ptr<AudioGenerator> pluckSource() { return bench::testLoopBlocksSource(); }

std::shared_ptr<BritishPlexiAmpPedal> plexi() {
    auto pedal = std::make_shared<BritishPlexiAmpPedal>(0, 0);
    pedal->setSampleRate(sampleRate);
    return pedal;
}

// ---- The fused loop ----------------------------------------------------------------

/// Direct Form I with fixed coefficients.
struct PlainBiquad {
    BiquadCoeffs c;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double run(double x) {
        const double y = c.nb0 * x + c.nb1 * x1 + c.nb2 * x2 - c.na1 * y1 - c.na2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void flush() {
        if (std::fabs(y1) < 1e-30) y1 = 0.0;
        if (std::fabs(y2) < 1e-30) y2 = 0.0;
    }
};

/// The triode's curve between the library's half-band resamplers, then the
/// coupling high-pass.
template <int Factor>
struct PlainTriode {
    HalfbandUpsampler2x up2;
    HalfbandDownsampler2x down2;
    HalfbandUpsampler4x up4;
    HalfbandDownsampler4x down4;
    double x1 = 0.0, y1 = 0.0;
    double run(double x, double drive, double bias, double offset, double pole) {
        double y;
        if constexpr (Factor == 4) {
            const auto u = up4.process(x);
            y = down4.process(inlineTanh(u[0] * drive + bias) - offset, inlineTanh(u[1] * drive + bias) - offset,
                              inlineTanh(u[2] * drive + bias) - offset, inlineTanh(u[3] * drive + bias) - offset);
        } else {
            const auto u = up2.process(x);
            y = down2.process(inlineTanh(u[0] * drive + bias) - offset, inlineTanh(u[1] * drive + bias) - offset);
        }
        double o = pole * y1 + (y - x1);
        if (std::fabs(o) < 1e-30) o = 0.0;
        x1 = y;
        y1 = o;
        return o;
    }
};

/// Uniformly partitioned overlap-save on FFTW's own single-precision real
/// transforms: B = 256, N = 512, four partitions of the response.
class PlainConvolution {
public:
    static constexpr int partition = AmpVoicePedal::cabinetPartitionSize;
    static constexpr int fftSize = 2 * partition;
    static constexpr int bins = partition + 1;

    explicit PlainConvolution(const BrellinBuffer& ir) {
        _partitions = static_cast<int>((ir.count() + partition - 1) / partition);
        _time = fftwf_alloc_real(fftSize);
        _spectrum = fftwf_alloc_complex(bins);
        _forward = fftwf_plan_dft_r2c_1d(fftSize, _time, _spectrum, FFTW_ESTIMATE);
        _inverse = fftwf_plan_dft_c2r_1d(fftSize, _spectrum, _time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        const auto spectra = static_cast<std::size_t>(_partitions) * bins;
        _h.assign(spectra, {0.0f, 0.0f});
        _x.assign(spectra, {0.0f, 0.0f});
        for (int p = 0; p < _partitions; ++p) {
            std::fill_n(_time, fftSize, 0.0f);
            for (int i = 0; i < partition && p * partition + i < ir.count(); ++i)
                _time[i] = static_cast<float>(ir(p * partition + i, 0));
            fftwf_execute(_forward);
            for (int k = 0; k < bins; ++k) _h[static_cast<std::size_t>(p * bins + k)] = {_spectrum[k][0], _spectrum[k][1]};
        }
        _window.assign(fftSize, 0.0f);
        _out.assign(partition, 0.0f);
    }
    ~PlainConvolution() {
        fftwf_destroy_plan(_forward);
        fftwf_destroy_plan(_inverse);
        fftwf_free(_time);
        fftwf_free(_spectrum);
    }
    PlainConvolution(const PlainConvolution&) = delete;
    PlainConvolution& operator=(const PlainConvolution&) = delete;

    /// One sample in, the wet sample one partition earlier out.
    double run(double x) {
        const double y = _out[static_cast<std::size_t>(_pos)];
        _window[static_cast<std::size_t>(partition + _pos)] = static_cast<float>(x);
        if (++_pos == partition) {
            processPartition();
            _pos = 0;
        }
        return y;
    }

private:
    void processPartition() {
        std::copy(_window.begin(), _window.end(), _time);
        fftwf_execute(_forward);
        _slot = _slot == 0 ? _partitions - 1 : _slot - 1;
        for (int k = 0; k < bins; ++k) _x[static_cast<std::size_t>(_slot * bins + k)] = {_spectrum[k][0], _spectrum[k][1]};
        for (int k = 0; k < bins; ++k) _spectrum[k][0] = _spectrum[k][1] = 0.0f;
        for (int p = 0; p < _partitions; ++p) {
            const int s = (_slot + p) % _partitions;
            const auto* x = _x.data() + s * bins;
            const auto* h = _h.data() + p * bins;
            for (int k = 0; k < bins; ++k) {
                _spectrum[k][0] += x[k][0] * h[k][0] - x[k][1] * h[k][1];
                _spectrum[k][1] += x[k][0] * h[k][1] + x[k][1] * h[k][0];
            }
        }
        fftwf_execute(_inverse);
        for (int i = 0; i < partition; ++i) _out[static_cast<std::size_t>(i)] = _time[partition + i] * (1.0f / fftSize);
        std::copy(_window.begin() + partition, _window.end(), _window.begin());
    }

    int _partitions = 0;
    float* _time = nullptr;
    fftwf_complex* _spectrum = nullptr;
    fftwf_plan _forward = nullptr;
    fftwf_plan _inverse = nullptr;
    std::vector<std::array<float, 2>> _h, _x;
    std::vector<float> _window, _out;
    int _slot = 0;
    int _pos = 0;
};

/// The tone stack's coefficients for Plexi's knobs, as the library designs them.
ToneStack::Coefficients plexiToneStack() {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto amp = plexi();
    auto stack = std::make_shared<ToneStack>(ToneStack::Parameters{
        .input = 0.0, .bass = amp->bass.value(), .mid = amp->mid.value(), .treble = amp->treble.value(),
        .model = ToneStackModel::marshall});
    engine->advanceSegmentSerial();
    stack->calculatedSamples(graph, blockSize);
    return stack->coefficients();
}

class FusedPlexi {
public:
    /// At Plexi's defaults, or with its Gain dial at `gainDial`.
    explicit FusedPlexi(std::optional<double> gainDial = std::nullopt)
        : _stack(plexiToneStack()),
          _cabinet(*fuzzmoor::CabinetIRFactory::makeIR(fuzzmoor::CabinetVoice::britishStack, fuzzmoor::MicVoice::off,
                                                       sampleRate, fuzzmoor::CabinetIRFactory::defaultFrames)) {
        auto amp = plexi();
        _bright.c = RBJHighShelf::design(amp->brightFreqHz, amp->bright.value() * amp->brightMaxGainDb, amp->brightSlope,
                                         sampleRate);
        _presence.c = RBJHighShelf::design(amp->presenceFreqHz, amp->presence.value() * amp->presenceMaxGainDb,
                                           amp->presenceSlope, sampleRate);
        _gainDial = gainDial.value_or(amp->gain.value());
        _bias = amp->bias.value();
        _sag = amp->sag.value();
    }

    void render(const double* in, double* out) {
        const double gainDial = bench::opaque(_gainDial);
        const double preDrive = std::pow(30.0, (gainDial - 1.0) / 10.0);
        const double preBias = bench::opaque(AmpVoicePedal::preampBias);
        const double preOffset = inlineTanh(preBias);
        const double powerDrive = bench::opaque(AmpVoicePedal::powerAmpDrive);
        const double powerBias = -0.25 + bench::opaque(_bias) * 0.5;
        const double powerOffset = inlineTanh(powerBias);
        const double sag = bench::opaque(_sag);
        const double pole = std::exp(-2.0 * std::numbers::pi * TriodeStage::couplingCornerHz / sampleRate);
        const double attack = std::exp(-1.0 / (AmpVoicePedal::sagAttackSeconds * sampleRate));
        const double release = std::exp(-1.0 / (AmpVoicePedal::sagReleaseSeconds * sampleRate));
        const ToneStack::Coefficients& t = _stack;
        for (int i = 0; i < blockSize; ++i) {
            const double bright = _bright.run(in[i]);
            const double pre = _preamp.run(bright, preDrive, preBias, preOffset, pole);
            double tone = t.b0 * pre + t.b1 * _tx1 + t.b2 * _tx2 + t.b3 * _tx3 - t.a1 * _ty1 - t.a2 * _ty2 - t.a3 * _ty3;
            if (std::fabs(tone) < 1e-30) tone = 0.0;
            _tx3 = _tx2;
            _tx2 = _tx1;
            _tx1 = pre;
            _ty3 = _ty2;
            _ty2 = _ty1;
            _ty1 = tone;
            const double push = _pushing.run(tone, powerDrive, powerBias, powerOffset, pole);
            const double pull = _pulling.run(tone, powerDrive, powerBias, powerOffset, pole);
            const double voiced = _presence.run((push + pull) * 0.5);
            const double level = std::fabs(voiced);
            const double c = _envelope < level ? attack : release;
            _envelope = (1.0 - c) * level + c * _envelope;
            const double supply = std::clamp(1.0 - sag * _envelope, AmpVoicePedal::sagGainFloor, 1.0);
            const double cab = _cabinet.run(voiced * supply);
            out[i] = std::clamp(_output.run(cab, 1.0, 0.0, 0.0, pole), -1.0, 1.0);
        }
        _bright.flush();
        _presence.flush();
        if (std::fabs(_envelope) < 1e-30) _envelope = 0.0;
    }

private:
    ToneStack::Coefficients _stack;
    PlainConvolution _cabinet;
    PlainBiquad _bright, _presence;
    PlainTriode<4> _preamp;
    PlainTriode<2> _pushing, _pulling, _output;
    double _tx1 = 0.0, _tx2 = 0.0, _tx3 = 0.0, _ty1 = 0.0, _ty2 = 0.0, _ty3 = 0.0;
    double _envelope = 0.0;
    double _gainDial = 0.0, _bias = 0.0, _sag = 0.0;
};

// ---- Benchmarks -----------------------------------------------------------------------

/// The wet graph and a graph to pull it on, the pedal's nodes settled.
struct WetGraph {
    explicit WetGraph(std::optional<double> gainDial = std::nullopt)
        : wet([&] {
              if (gainDial) amp->gain.set(*gainDial);
              return amp->effect(pluckSource());
          }()) {}
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(bench::applicationConfig());
    SynthGraph graph{engine.get(), 0, blockSize};
    std::shared_ptr<BritishPlexiAmpPedal> amp = plexi();
    ValidGeneratorInput wet;
    const double* next() {
        engine->advanceSegmentSerial();
        return wet.generator()->calculatedSamples(graph, blockSize).channel(0);
    }
};

bool agrees() {
    // At Gain 1 the output stays below the ceiling, so every sample is compared.
    WetGraph graph(1.0);
    FusedPlexi fused(1.0);
    const std::vector<double>& plucks = pluckedString();
    std::vector<double> expected(blockSize);
    double worst = 0.0, loudest = 0.0;
    for (int b = 0; b < checkedBlocks; ++b) {
        const double* got = graph.next();
        fused.render(plucks.data() + b * blockSize, expected.data());
        for (int i = 0; i < blockSize; ++i) {
            worst = std::max(worst, std::fabs(got[i] - expected[i]));
            loudest = std::max(loudest, std::fabs(expected[i]));
        }
    }
    std::printf("wet graph against the fused loop over %d blocks: largest difference %.3g at a peak of %.3g\n",
                checkedBlocks, worst, loudest);
    return worst < 1e-4 && loudest > 0.01 && loudest < 1.0;
}

void BM_BritishPlexiWetGraph(benchmark::State& state) {
    if (!agrees()) {
        state.SkipWithError("the wet graph does not compute what the fused loop computes");
        return;
    }
    WetGraph graph;
    for (int warm = 0; warm < 8; ++warm) graph.next();
    for (auto _ : state) benchmark::DoNotOptimize(graph.next()[blockSize - 1]);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BritishPlexiWetGraph);

void BM_BritishPlexiFused(benchmark::State& state) {
    FusedPlexi fused;
    const std::vector<double>& plucks = pluckedString();
    std::vector<double> out(blockSize);
    int block = 0;
    for (auto _ : state) {
        fused.render(plucks.data() + block * blockSize, out.data());
        block = (block + 1) % pluckBlocks;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BritishPlexiFused);

/// Models timed as engine nodes at their defaults, by registry name.
const char* const nodeModels[] = {
    "British Plexi",
    "Anaheim",
    "California",
    "Citrus",
    "Jazz Clean",
    "Magna Vibrato",
    "Sixties Combo",
    "Chime",
    "Chime Baby",
    "Chime 15",
    "Chime Normal",
    "Chime Top Boost",
    "Fullerton Reverb",
    "Fullerton Deluxe",
    "Fullerton Ivy League",
    "Fullerton Drive",
    "British",
    "British Bluesbreaker",
    "British Dual",
    "British JTM",
    "British Master",
    "Command",
    "Boutique Lead",
    "Boutique OD",
    "Cali Hi-Gain",
    "Modern High-Gain",
};

/// Each family at its heaviest setting: its models with a 4x power amp, with
/// the Channel switch on its last option (Lead, Drive or Dist) where they
/// have one, and a channel model with a 2x power amp beside them; the summary
/// names the heaviest of each family.
struct HeaviestSetting {
    const char* family;
    const char* model;
    bool channelOn;
};
const HeaviestSetting heaviestSettings[] = {
    {"Boutique", "Boutique Lead", true},
    {"Boutique", "Boutique OD", true},
    {"Boutique", "Cali Hi-Gain", true},
    {"Boutique", "Modern High-Gain", true},
    {"British", "British Dual", true},
    {"Chime", "Chime Baby", false},
    {"Chime", "Chime 15", false},
    {"Fullerton", "Fullerton Drive", true},
    {"Fullerton", "Fullerton Deluxe", false},
    {"Fullerton", "Fullerton Ivy League", false},
    {"Jazz Clean", "Jazz Clean", true},
    {"Single voice", "Sixties Combo", false},
};

std::string heaviestName(const HeaviestSetting& setting) {
    return std::string("BM_AmpHeaviest/") + setting.family + "/" + setting.model +
           (setting.channelOn ? ", Channel on" : "");
}

/// Moves the "Channel" switch to its last option; false when there is none.
bool turnChannelOn(fuzzmoor::Pedal& amp) {
    for (const fuzzmoor::PedalSwitch& s : amp.effectSwitches()) {
        if (s.label != "Channel") continue;
        s.node->writeAtomicValue(s.options.back().value);
        return true;
    }
    return false;
}

void runAmpNode(benchmark::State& state, const char* model, bool channelOn = false) {
    auto engine = bench::startedApplicationEngine();
    auto amp = fuzzmoor::PedalRegistry::makePedal(model);
    if (channelOn && !turnChannelOn(*amp)) {
        state.SkipWithError("the model has no Channel switch");
        engine->stop();
        return;
    }
    amp->setSampleRate(sampleRate);
    amp->setInputBus(engine->numOutputChannels());  // input channel 0
    amp->setOutputBus(0);
    // A widener writes its right side only where the lane has one.
    if (amp->channelKind() == fuzzmoor::PedalChannelKind::widener) amp->setOutputBusRight(1);
    engine->add(amp);
    const std::vector<double>& plucks = pluckedString();
    std::vector<float> samples(plucks.begin(), plucks.end());
    int block = 0;
    const auto render = [&] {
        const std::span<const float> channel(samples.data() + block * blockSize, blockSize);
        engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
        block = (block + 1) % pluckBlocks;
    };
    for (int warm = 0; warm < 16; ++warm) render();
    for (auto _ : state) {
        render();
        benchmark::DoNotOptimize(engine->audioBus(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}

[[maybe_unused]] const bool nodeBenchmarksRegistered = [] {
    for (const char* model : nodeModels)
        benchmark::RegisterBenchmark((std::string("BM_AmpNode/") + model).c_str(),
                                     [model](benchmark::State& state) { runAmpNode(state, model); });
    for (const HeaviestSetting& setting : heaviestSettings)
        benchmark::RegisterBenchmark(heaviestName(setting).c_str(), [setting](benchmark::State& state) {
            runAmpNode(state, setting.model, setting.channelOn);
        });
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("British Plexi wet graph / fused loop", "BM_BritishPlexiWetGraph", "BM_BritishPlexiFused",
                     "at most 1.5");
        for (const char* model : nodeModels)
            if (const auto node = r.cpu(std::string("BM_AmpNode/") + model))
                std::printf("%s as a node, share of a 512-frame block's 10.67 ms: %.3f%% (aim: at most %d%%)\n", model,
                            100.0 * *node / blockBudgetNs, std::string(model) == "Jazz Clean" ? 8 : 5);
        // Rows of one family stand together in the table.
        const HeaviestSetting* heaviest = nullptr;
        double heaviestNs = 0.0;
        for (std::size_t i = 0; i < std::size(heaviestSettings); ++i) {
            const HeaviestSetting& setting = heaviestSettings[i];
            const auto node = r.cpu(heaviestName(setting));
            if (node && *node > heaviestNs) {
                heaviest = &setting;
                heaviestNs = *node;
            }
            const bool familyEnds = i + 1 == std::size(heaviestSettings) ||
                                    std::string(heaviestSettings[i + 1].family) != setting.family;
            if (!familyEnds || heaviest == nullptr) continue;
            std::printf("%s at its heaviest, %s%s, share of a 512-frame block's 10.67 ms: %.3f%% (aim: at most %d%%)\n",
                        heaviest->family, heaviest->model, heaviest->channelOn ? " with Channel on" : "",
                        100.0 * heaviestNs / blockBudgetNs, std::string(heaviest->model) == "Jazz Clean" ? 8 : 5);
            heaviest = nullptr;
            heaviestNs = 0.0;
        }
    });
}
