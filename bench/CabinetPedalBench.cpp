// What the "Cabinet" pedal costs per 512-frame block at 48 kHz, warm, on the
// plucked string: British 4x12, Dynamic microphone, Position 0.3, Proximity
// 0.4; with two microphones Mic B is the Ribbon, Mic Blend 0.5 and Mic Offset
// 0.5 (36 samples).
//
// - CabinetPedal/1 and /2: the registry's pedal as a node in the engine's
//   processBlock (the input copy, the pedal's graph and its shared stage, the
//   output bus), with one and with two microphones.
// - CabinetWetGraph/1 and /2: the pedal's wet graph alone (its public graph
//   hook over the signal), pulled as the engine pulls it, against
//   CabinetFusedWet: the reference below without the input copy and the stage.
// - CabinetFused/1 and /2: one hand-written loop per block doing the same
//   work: the input copy; per 256 samples the library's own 512-point real
//   transform of the last two partitions, the spectrum into a four-slot delay
//   line, per microphone the complex multiply-adds over four partitions of the
//   same 1024-frame response and one inverse transform; then per sample mic B's
//   delayed read and the blend, the two placement shelves (coefficients
//   designed once a block from the knobs), the look-ahead peak limiter
//   (96-sample window, monotonic queue) and the shared stage (mix, bypass
//   fade, level). Both microphones share one forward transform, as a
//   hand-written convolver would.
//
// Before timing, the first blocks of each reference must sound as the pedal
// within 1e-6, so both do the same work (on this machine they agree bit for
// bit: the same transforms, the same products in the same order).
//
// Closing note: each pedal should take at most 1.5x its fused loop, and with
// two microphones at most 3 % of the 10.67 ms a block lasts.
#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "bench/BenchSupport.h"
#include "bench/PedalStageLoop.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double blockBudgetNs = 1e9 * blockSize / sampleRate;
constexpr int inputBus = 2;  // the hardware input, after the two outputs
constexpr int outputBus = 0;
// A second of plucks: three of them, on changing pitches.
constexpr int signalBlocks = 96;
// Blocks of silence that let the add land and the knobs settle.
constexpr int settleBlocks = 8;
constexpr int checkedBlocks = 48;
constexpr float tolerance = 1e-6f;

// The pedal's fixed design, as its kind builds it.
constexpr int partitionSize = 256;
constexpr int fftSize = 2 * partitionSize;
constexpr int bins = partitionSize + 1;
constexpr int irFrames = 1024;
constexpr int partitions = irFrames / partitionSize;
constexpr double maxMicOffsetSeconds = 0.0015;
constexpr int micBRingSize = 128;  // a power of two above the longest offset, 72 samples
constexpr double positionShelfHz = 3500.0, positionMaxCutDb = 9.0;
constexpr double proximityShelfHz = 150.0, proximityMaxBoostDb = 6.0;
constexpr double shelfSlope = 0.7;
constexpr double ceiling = 1.0;
constexpr double releaseSeconds = 0.05;
constexpr int lookAhead = 96;  // 0.002 s
constexpr int limiterRingSize = 128;
constexpr int queueSize = 128;  // at least lookAhead + 2

struct Setting {
    double cab = 1.0;        // British 4x12
    double mic = 1.0;        // Dynamic
    double micB = 0.0;       // No Mic, or the Ribbon (2)
    double position = 0.3;
    double proximity = 0.4;
    double micBlend = 0.5;
    double micOffset = 0.5;
};

Setting settingFor(int microphones) {
    Setting s;
    if (microphones == 2) s.micB = 2.0;
    return s;
}

/// The same, the live knobs hidden from the optimiser, for the references.
Setting opaqueSetting(int microphones) {
    Setting s = settingFor(microphones);
    s.position = bench::opaque(s.position);
    s.proximity = bench::opaque(s.proximity);
    s.micBlend = bench::opaque(s.micBlend);
    s.micOffset = bench::opaque(s.micOffset);
    return s;
}

const bench::PluckedString& signal() {
    static const bench::PluckedString samples(signalBlocks);
    return samples;
}

/// The plucked string as the engine's hardware input hands it over: floats.
const std::vector<float>& inputSamples() {
    static const std::vector<float> samples = [] {
        std::vector<float> floats(static_cast<std::size_t>(signalBlocks) * blockSize);
        for (int b = 0; b < signalBlocks; ++b)
            for (int i = 0; i < blockSize; ++i)
                floats[static_cast<std::size_t>(b) * blockSize + i] = static_cast<float>(signal().block(b)[i]);
        return floats;
    }();
    return samples;
}

const float* inputBlock(int b) {
    return inputSamples().data() + static_cast<std::size_t>(b % signalBlocks) * blockSize;
}

// ---- The pedal on an engine ---------------------------------------------------

void setControl(const fuzzmoor::Pedal& pedal, const std::string& label, double value) {
    for (const auto& selector : pedal.effectSelectors())
        if (selector.label == label) selector.node->update(value);
    for (const auto& knob : pedal.advancedKnobs())
        if (knob.label == label) knob.node->update(value);
}

class PedalOnEngine {
public:
    explicit PedalOnEngine(const Setting& s) : _engine(bench::startedApplicationEngine()) {
        _pedal = fuzzmoor::PedalRegistry::makePedal("Cabinet");
        setControl(*_pedal, "Cab", s.cab);
        setControl(*_pedal, "Mic", s.mic);
        setControl(*_pedal, "Mic B", s.micB);
        setControl(*_pedal, "Position", s.position);
        setControl(*_pedal, "Proximity", s.proximity);
        setControl(*_pedal, "Mic Blend", s.micBlend);
        setControl(*_pedal, "Mic Offset", s.micOffset);
        _pedal->setInputBus(inputBus);
        _pedal->setOutputBus(outputBus);
        _engine->add(_pedal);
        const std::vector<float> silence(blockSize, 0.0f);
        for (int b = 0; b < settleBlocks; ++b) process(silence.data());
    }
    ~PedalOnEngine() { _engine->stop(); }

    void process(const float* input) {
        const std::span<const float> channel(input, blockSize);
        _engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
    }
    const float* output() const { return _engine->audioBus(outputBus); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::Pedal> _pedal;
};

// ---- The reference: the pedal written out by hand ------------------------------

template <class T>
struct FftwFree {
    void operator()(T* p) const { fftwf_free(p); }
};
template <class T>
using FftwArray = std::unique_ptr<T[], FftwFree<T>>;

/// DF1 with one coefficient set a block, as the pedal's shelves run.
struct Shelf {
    BiquadCoeffs k;
    BiquadState state;

    double step(double x) {
        const double y = k.nb0 * x + k.nb1 * state.x1 + k.nb2 * state.x2 - k.na1 * state.y1 - k.na2 * state.y2;
        state = BiquadState{x, state.x1, y, state.y1};
        return y;
    }
};

class FusedCabinet {
public:
    explicit FusedCabinet(const Setting& s)
        : _microphones(s.micB > 0.0 ? 2 : 1),
          _time(fftwf_alloc_real(fftSize)),
          _timeOut(fftwf_alloc_real(fftSize)),
          _spectrum(fftwf_alloc_complex(bins)),
          _setting(s) {
        std::fill_n(_time.get(), fftSize, 0.0f);
        _forward = fftwf_plan_dft_r2c_1d(fftSize, _time.get(), _spectrum.get(), FFTW_ESTIMATE);
        _inverse = fftwf_plan_dft_c2r_1d(fftSize, _spectrum.get(), _timeOut.get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        const fuzzmoor::CabinetVoice cab = fuzzmoor::CabinetVoice::voice(s.cab);
        const std::array<fuzzmoor::MicVoice, 2> mics = {fuzzmoor::MicVoice::voice(s.mic),
                                                         fuzzmoor::MicVoice::voice(s.micB)};
        for (int m = 0; m < _microphones; ++m) {
            const auto ir = fuzzmoor::CabinetIRFactory::makeIR(cab, mics[static_cast<std::size_t>(m)], sampleRate,
                                                               irFrames);
            for (int p = 0; p < partitions; ++p) {
                std::fill_n(_time.get(), fftSize, 0.0f);
                for (int i = 0; i < partitionSize; ++i)
                    _time[i] = static_cast<float>((*ir)(static_cast<std::int64_t>(p) * partitionSize + i, 0));
                fftwf_execute(_forward);
                for (int k = 0; k < bins; ++k) {
                    _hRe[m][p * bins + k] = _spectrum[k][0];
                    _hIm[m][p * bins + k] = _spectrum[k][1];
                }
            }
        }
        std::fill_n(_time.get(), fftSize, 0.0f);
    }
    ~FusedCabinet() {
        fftwf_destroy_plan(_forward);
        fftwf_destroy_plan(_inverse);
    }

    /// One block: reads `inBus`, adds into `outBus`.
    void render(const float* inBus, float* outBus) {
        run(inBus, [&](const auto& wetAt) { bench::fusedStage(inBus, outBus, _stage, wetAt); });
    }

    /// One block of the wet path alone: reads `inBus`, writes `out`.
    void renderWet(const float* inBus, double* out) {
        run(inBus, [&](const auto& wetAt) {
            for (int i = 0; i < blockSize; ++i) out[i] = wetAt(i, 0.0);
        });
    }

private:
    /// The block's convolutions, then `loop(wetAt)`, where wetAt(i, dry) runs
    /// the per-sample chain and gives wet sample i.
    template <class Loop>
    void run(const float* inBus, Loop&& loop) {
        // The wet samples heard this block: the half made last block, then
        // the one made from this block's first half; the second half's
        // result waits for the next block.
        float* heard[2] = {_wet[0][_side].data(), _wet[1][_side].data()};
        float* next[2] = {_wet[0][1 - _side].data(), _wet[1][1 - _side].data()};
        convolve(inBus, heard, partitionSize);
        convolve(inBus + partitionSize, next, 0);
        _side = 1 - _side;

        // Knobs read once a block: they hold still here.
        const double offsetSamples = _setting.micOffset * maxMicOffsetSeconds * sampleRate;
        const auto whole = static_cast<int>(offsetSamples);
        const double fraction = offsetSamples - whole;
        const double blend = _setting.micBlend;
        _high.k = RBJHighShelf::design(positionShelfHz, -positionMaxCutDb * _setting.position, shelfSlope, sampleRate);
        _low.k = RBJLowShelf::design(proximityShelfHz, proximityMaxBoostDb * _setting.proximity, shelfSlope,
                                     sampleRate);
        _release = std::exp(-1.0 / (releaseSeconds * sampleRate));

        const auto chain = [&](double miked) { return limit(_low.step(_high.step(miked))); };
        if (_microphones == 1) {
            loop([&](int i, double) { return chain(heard[0][i]); });
        } else {
            loop([&](int i, double) {
                const double b = heard[1][i];
                _micB[_micBWrite] = b;
                const double near = whole == 0 ? b : _micB[(_micBWrite - whole) & (micBRingSize - 1)];
                const double delayed = fraction * _micB[(_micBWrite - whole - 1) & (micBRingSize - 1)] +
                                       (1.0 - fraction) * near;
                _micBWrite = (_micBWrite + 1) & (micBRingSize - 1);
                return chain(heard[0][i] * (1.0 - blend) + delayed * blend);
            });
        }
        _high.state.flushOutputs();
        _low.state.flushOutputs();
        _gain = std::fabs(_gain) < 1e-30 ? 0.0 : _gain;
    }

    /// One partition of input in; each microphone's wet output for the next
    /// 256 samples into `out[m] + offset`.
    void convolve(const float* input, float* const* out, int offset) {
        std::copy_n(input, partitionSize, _time.get() + partitionSize);
        fftwf_execute(_forward);
        float* xRe = _fdlRe.data() + _fdlPos * bins;
        float* xIm = _fdlIm.data() + _fdlPos * bins;
        for (int k = 0; k < bins; ++k) {
            xRe[k] = _spectrum[k][0];
            xIm[k] = _spectrum[k][1];
        }
        constexpr float scale = 1.0f / fftSize;
        for (int m = 0; m < _microphones; ++m) {
            std::fill(_accRe.begin(), _accRe.end(), 0.0f);
            std::fill(_accIm.begin(), _accIm.end(), 0.0f);
            for (int p = 0; p < partitions; ++p) {
                const int slot = (_fdlPos - p + partitions) % partitions;
                const float* ar = _fdlRe.data() + slot * bins;
                const float* ai = _fdlIm.data() + slot * bins;
                const float* br = _hRe[m].data() + p * bins;
                const float* bi = _hIm[m].data() + p * bins;
                for (int k = 0; k < bins; ++k) {
                    _accRe[k] += ar[k] * br[k] - ai[k] * bi[k];
                    _accIm[k] += ar[k] * bi[k] + ai[k] * br[k];
                }
            }
            for (int k = 0; k < bins; ++k) {
                _spectrum[k][0] = _accRe[k];
                _spectrum[k][1] = _accIm[k];
            }
            fftwf_execute(_inverse);
            float* wet = out[m] + offset;
            for (int i = 0; i < partitionSize; ++i) wet[i] = _timeOut[partitionSize + i] * scale;
        }
        std::copy_n(_time.get() + partitionSize, partitionSize, _time.get());
        _fdlPos = (_fdlPos + 1) % partitions;
    }

    /// The look-ahead limiter: the sample of 96 earlier, times a gain that
    /// falls at once to what the window's peak allows and recovers with the
    /// release.
    double limit(double x) {
        _delay[_write & (limiterRingSize - 1)] = x;
        const double magnitude = std::fabs(x);
        while (_queueCount > 0 && magnitude >= _peaks[(_queueTail - 1) & (queueSize - 1)]) {
            --_queueTail;
            --_queueCount;
        }
        _peaks[_queueTail & (queueSize - 1)] = magnitude;
        _expiry[_queueTail & (queueSize - 1)] = _write + lookAhead;
        ++_queueTail;
        ++_queueCount;
        while (_expiry[_queueHead & (queueSize - 1)] < _write) {
            ++_queueHead;
            --_queueCount;
        }
        const double peak = _peaks[_queueHead & (queueSize - 1)];
        const double target = peak > ceiling && peak > 0.0 ? ceiling / peak : 1.0;
        _gain = target < _gain ? target : (1.0 - _release) * target + _release * _gain;
        const double out = _delay[(_write - lookAhead) & (limiterRingSize - 1)] * _gain;
        ++_write;
        return out;
    }

    int _microphones;
    FftwArray<float> _time;
    FftwArray<float> _timeOut;
    FftwArray<fftwf_complex> _spectrum;
    fftwf_plan _forward = nullptr;
    fftwf_plan _inverse = nullptr;
    // Per microphone, the response's partition spectra; the input's spectra, newest at _fdlPos.
    std::array<std::array<float, partitions * bins>, 2> _hRe{}, _hIm{};
    std::array<float, partitions * bins> _fdlRe{}, _fdlIm{};
    int _fdlPos = 0;
    std::array<float, bins> _accRe{}, _accIm{};
    // Per microphone, two blocks' worth of wet output used in turn.
    std::array<std::array<std::vector<float>, 2>, 2> _wet{{{std::vector<float>(blockSize, 0.0f),
                                                            std::vector<float>(blockSize, 0.0f)},
                                                           {std::vector<float>(blockSize, 0.0f),
                                                            std::vector<float>(blockSize, 0.0f)}}};
    int _side = 0;

    Setting _setting;
    std::array<double, micBRingSize> _micB{};
    int _micBWrite = 0;
    Shelf _high, _low;
    double _release = 0.0;
    double _gain = 1.0;
    std::array<double, limiterRingSize> _delay{};
    std::array<double, queueSize> _peaks{};
    std::array<std::int64_t, queueSize> _expiry{};
    std::int64_t _queueHead = 0, _queueTail = 0, _queueCount = 0;
    std::int64_t _write = 0;
    bench::StageState _stage;
};

/// Whether the pedal and the reference sound alike over the first blocks of
/// the signal; the reference is left warm for timing.
bool agree(PedalOnEngine& pedal, FusedCabinet& fused, float& worst) {
    std::vector<float> outBus(blockSize);
    worst = 0.0f;
    for (int b = 0; b < checkedBlocks; ++b) {
        pedal.process(inputBlock(b));
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fused.render(inputBlock(b), outBus.data());
        for (int i = 0; i < blockSize; ++i) worst = std::max(worst, std::abs(outBus[i] - pedal.output()[i]));
    }
    return worst <= tolerance;
}

void BM_CabinetPedal(benchmark::State& state) {
    const Setting setting = settingFor(static_cast<int>(state.range(0)));
    PedalOnEngine pedal(setting);
    FusedCabinet fused(setting);
    float worst = 0.0f;
    if (!agree(pedal, fused, worst)) {
        const std::string why = "the pedal does not sound as the fused loop: off by " + std::to_string(worst);
        state.SkipWithError(why.c_str());
        return;
    }
    int block = checkedBlocks;
    for (auto _ : state) {
        pedal.process(inputBlock(block++));
        benchmark::DoNotOptimize(pedal.output()[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CabinetPedal)->Arg(1)->Arg(2);

void BM_CabinetFused(benchmark::State& state) {
    FusedCabinet fused(opaqueSetting(static_cast<int>(state.range(0))));
    std::vector<float> inBus(blockSize), outBus(blockSize);
    for (int block = 0; block < checkedBlocks; ++block) {
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fused.render(inputBlock(block), outBus.data());
    }
    int block = checkedBlocks;
    for (auto _ : state) {
        const float* in = inputBlock(block++);
        std::copy(in, in + blockSize, inBus.begin());
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fused.render(inBus.data(), outBus.data());
        benchmark::DoNotOptimize(outBus[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CabinetFused)->Arg(1)->Arg(2);

/// The pedal's wet graph alone, through its public graph hook, pulled on a
/// graph as the engine pulls it, over the plucked string in doubles.
class WetGraph {
public:
    explicit WetGraph(const Setting& s)
        : _engine(SynthesisEngine::make(bench::applicationConfig())),
          _graph(_engine.get(), 0, blockSize),
          _pedal(fuzzmoor::PedalRegistry::makePedal("Cabinet")),
          _wet(built(s)) {}

    const double* pull() {
        _engine->advanceSegmentSerial();
        return _wet.calculatedSamples(_graph, blockSize).channel(0);
    }

private:
    ValidGeneratorInput built(const Setting& s) {
        const std::pair<const char*, double> values[] = {
            {"Cab", s.cab},     {"Mic", s.mic},           {"Mic B", s.micB},         {"Position", s.position},
            {"Proximity", s.proximity}, {"Mic Blend", s.micBlend}, {"Mic Offset", s.micOffset}};
        for (const auto& [label, value] : values) setControl(*_pedal, label, value);
        // A written node ramps to its value over the next segment: one pull
        // each settles them before the graph reads them.
        _engine->advanceSegmentSerial();
        for (const auto& knob : _pedal->advancedKnobs())
            (void)ValidGeneratorInput(knob.node).calculatedSamples(_graph, blockSize);
        return _pedal->effect(std::make_shared<bench::PluckedBlocks>(signal()));
    }

    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
    std::shared_ptr<fuzzmoor::Pedal> _pedal;
    ValidGeneratorInput _wet;
};

void BM_CabinetWetGraph(benchmark::State& state) {
    const Setting setting = settingFor(static_cast<int>(state.range(0)));
    WetGraph graph(setting);
    FusedCabinet fused(setting);
    std::vector<double> expected(blockSize);
    double worst = 0.0;
    for (int b = 0; b < checkedBlocks; ++b) {
        const double* heard = graph.pull();
        fused.renderWet(inputBlock(b), expected.data());
        for (int i = 0; i < blockSize; ++i) worst = std::max(worst, std::abs(heard[i] - expected[i]));
    }
    if (!(worst <= tolerance)) {
        const std::string why = "the wet graph does not sound as the fused loop: off by " + std::to_string(worst);
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(graph.pull()[blockSize - 1]);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CabinetWetGraph)->Arg(1)->Arg(2);

void BM_CabinetFusedWet(benchmark::State& state) {
    FusedCabinet fused(opaqueSetting(static_cast<int>(state.range(0))));
    std::vector<double> out(blockSize);
    int block = 0;
    for (; block < checkedBlocks; ++block) fused.renderWet(inputBlock(block), out.data());
    for (auto _ : state) {
        fused.renderWet(inputBlock(block++), out.data());
        benchmark::DoNotOptimize(out[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CabinetFusedWet)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
    inputSamples();  // rendered before anything is timed
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const char* k : {"1", "2"}) {
            const std::string microphones = std::string(k) == "1" ? "one microphone" : "two microphones";
            r.printRatio(("Cabinet pedal, " + microphones + " / fused loop").c_str(),
                         std::string("BM_CabinetPedal/") + k, std::string("BM_CabinetFused/") + k, "at most 1.5");
            r.printRatio(("Its wet graph alone, " + microphones + " / fused loop without the stage").c_str(),
                         std::string("BM_CabinetWetGraph/") + k, std::string("BM_CabinetFusedWet/") + k);
            if (const auto pedal = r.cpu(std::string("BM_CabinetPedal/") + k))
                std::printf("Cabinet pedal, %s: %.0f ns a block, %.3f%% of its 10.67 ms%s\n", microphones.c_str(),
                            *pedal, 100.0 * *pedal / blockBudgetNs, std::string(k) == "2" ? " (aim: at most 3%)" : "");
        }
    });
}
