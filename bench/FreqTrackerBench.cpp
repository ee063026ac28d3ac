// What the pitch tracker costs over the arithmetic it stands for. Its worst
// block is one with an analysis: at N 512 and decimation 1, (H - 1) x H =
// 65,280 squared differences and the normalisation. The tracker here uses a
// hop of 512, so every 512-frame block holds exactly one analysis, against a
// hand-written loop of the same differences over a plain array. The closing
// note prints the ratio (aim: at most 1.2) and the share of the 10.67 ms
// block period, for one analysis and for the default hop's two (aim: 1 %).
// It also prints the ratio to the same difference function and normalisation
// worked out through FFTs, as the usual faster road to it.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int fftSize = 512;
constexpr int half = fftSize / 2;

/// A guitar-like input: 110 Hz with a few harmonics, as a constant block
/// source would not exercise the ring.
std::vector<double> testSignal(int length) {
    std::vector<double> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double t = i / bench::applicationSampleRate;
        double s = 0.0;
        for (int k = 1; k <= 6; ++k) s += std::sin(2.0 * std::numbers::pi * 110.0 * k * t) / k;
        x[static_cast<std::size_t>(i)] = 0.3 * s;
    }
    return x;
}

/// Plays a looped signal, block after block.
class LoopedSignal final : public AudioGenerator {
public:
    explicit LoopedSignal(std::vector<double> signal) : AudioGenerator(1), _signal(std::move(signal)) {}
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        double* out = _result.channel(0);
        for (int i = 0; i < count; ++i) {
            out[i] = _signal[_position];
            if (++_position == _signal.size()) _position = 0;
        }
        return finish(graph, count);
    }

private:
    std::vector<double> _signal;
    std::size_t _position = 0;
};

void runTracker(benchmark::State& state, std::optional<int> hop) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto in = std::make_shared<LoopedSignal>(testSignal(blockSize * 64));
    auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = in, .fftSize = fftSize, .hopSize = hop, .minFreq = 60.0, .maxFreq = 1000.0, .decimation = 1});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = tracker->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_FreqTrackerWorstBlock(benchmark::State& state) { runTracker(state, fftSize); }
BENCHMARK(BM_FreqTrackerWorstBlock);

void BM_FreqTrackerDefaultHop(benchmark::State& state) { runTracker(state, std::nullopt); }
BENCHMARK(BM_FreqTrackerDefaultHop);

/// The cumulative-mean normalised difference function of the newest half of
/// `x` (N samples) against the same samples tau earlier, tau 1 ... H - 1.
void squaredDifferences(const double* x, double* yin) {
    yin[0] = 1.0;
    double sum = 0.0;
    for (int tau = 1; tau < half; ++tau) {
        double d = 0.0;
        for (int k = half; k < fftSize; ++k) {
            const double diff = x[k] - x[k - tau];
            d += diff * diff;
        }
        sum += d;
        yin[tau] = sum > 0.0 ? d * tau / sum : 1.0;
    }
}

// The same differences and cumulative normalisation over a plain array.
void BM_SquaredDifferenceLoop(benchmark::State& state) {
    const std::vector<double> x = testSignal(fftSize);
    std::vector<double> yin(half);
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.data());
        squaredDifferences(x.data(), yin.data());
        benchmark::DoNotOptimize(yin.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SquaredDifferenceLoop);

/// The same function through FFTs of the window's size. Expanded,
/// d(tau) = sum of x[k]^2 + sum of x[k - tau]^2 - 2 r(tau) over k = H ... N - 1:
/// the first sum is fixed, the second slides by one sample a lag, and r is the
/// cross-correlation of the newest half (the window with its older half zeroed)
/// with the whole window: the inverse of A times the conjugate of X. Its
/// indices k - tau stay within 1 ... N - 1, so the circular correlation of
/// size N is the linear one and no padding to 2N is needed. Plans and buffers
/// are made once.
class FftDifferences {
public:
    FftDifferences()
        : _window(fftw_alloc_real(fftSize)),
          _newest(fftw_alloc_real(fftSize)),
          _correlation(fftw_alloc_real(fftSize)),
          _windowSpectrum(fftw_alloc_complex(bins)),
          _newestSpectrum(fftw_alloc_complex(bins)) {
        _forwardWindow = fftw_plan_dft_r2c_1d(fftSize, _window, _windowSpectrum, FFTW_MEASURE);
        _forwardNewest = fftw_plan_dft_r2c_1d(fftSize, _newest, _newestSpectrum, FFTW_MEASURE);
        _inverse = fftw_plan_dft_c2r_1d(fftSize, _newestSpectrum, _correlation, FFTW_MEASURE);
    }
    ~FftDifferences() {
        fftw_destroy_plan(_inverse);
        fftw_destroy_plan(_forwardNewest);
        fftw_destroy_plan(_forwardWindow);
        fftw_free(_newestSpectrum);
        fftw_free(_windowSpectrum);
        fftw_free(_correlation);
        fftw_free(_newest);
        fftw_free(_window);
    }
    FftDifferences(const FftDifferences&) = delete;
    FftDifferences& operator=(const FftDifferences&) = delete;

    void run(const double* x, double* yin) {
        std::copy(x, x + fftSize, _window);
        std::fill(_newest, _newest + half, 0.0);
        std::copy(x + half, x + fftSize, _newest + half);
        fftw_execute(_forwardWindow);
        fftw_execute(_forwardNewest);
        for (int b = 0; b < bins; ++b) {  // A times conj(X), in place over A
            const double ar = _newestSpectrum[b][0], ai = _newestSpectrum[b][1];
            const double xr = _windowSpectrum[b][0], xi = _windowSpectrum[b][1];
            _newestSpectrum[b][0] = ar * xr + ai * xi;
            _newestSpectrum[b][1] = ai * xr - ar * xi;
        }
        fftw_execute(_inverse);  // unnormalised: N r(tau)

        double newestEnergy = 0.0;
        for (int k = half; k < fftSize; ++k) newestEnergy += x[k] * x[k];
        double earlierEnergy = newestEnergy;
        const double twoOverN = 2.0 / fftSize;
        yin[0] = 1.0;
        double sum = 0.0;
        for (int tau = 1; tau < half; ++tau) {
            earlierEnergy += x[half - tau] * x[half - tau] - x[fftSize - tau] * x[fftSize - tau];
            const double d = newestEnergy + earlierEnergy - twoOverN * _correlation[tau];
            sum += d;
            yin[tau] = sum > 0.0 ? d * tau / sum : 1.0;
        }
    }

private:
    static constexpr int bins = fftSize / 2 + 1;

    double* _window;
    double* _newest;
    double* _correlation;
    fftw_complex* _windowSpectrum;
    fftw_complex* _newestSpectrum;
    fftw_plan _forwardWindow;
    fftw_plan _forwardNewest;
    fftw_plan _inverse;
};

void BM_FftDifferenceFunction(benchmark::State& state) {
    const std::vector<double> x = testSignal(fftSize);
    std::vector<double> yin(half), direct(half);
    FftDifferences fft;
    // The two roads must give the same function, to rounding.
    fft.run(x.data(), yin.data());
    squaredDifferences(x.data(), direct.data());
    for (int tau = 0; tau < half; ++tau)
        if (std::abs(yin[tau] - direct[tau]) > 1e-9) {
            state.SkipWithError("the FFT difference function does not match the squared differences");
            break;
        }
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.data());
        fft.run(x.data(), yin.data());
        benchmark::DoNotOptimize(yin.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FftDifferenceFunction);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const double period = blockSize / bench::applicationSampleRate * 1e9;
        r.printRatio("FreqTracker worst block / squared-difference loop", "BM_FreqTrackerWorstBlock",
                     "BM_SquaredDifferenceLoop", "at most 1.2");
        r.printRatio("FreqTracker worst block / FFT difference function", "BM_FreqTrackerWorstBlock",
                     "BM_FftDifferenceFunction");
        r.printRatio("Squared-difference loop / FFT difference function", "BM_SquaredDifferenceLoop",
                     "BM_FftDifferenceFunction");
        if (const auto worst = r.cpu("BM_FreqTrackerWorstBlock"))
            std::printf("FreqTracker worst block, share of the %.2f ms period: %.3f %% (aim: at most 1 %%)\n",
                        period / 1e6, 100.0 * *worst / period);
        if (const auto defaultHop = r.cpu("BM_FreqTrackerDefaultHop"))
            std::printf("FreqTracker, default hop (two analyses a block), share of the period: %.3f %%\n",
                        100.0 * *defaultHop / period);
    });
}
