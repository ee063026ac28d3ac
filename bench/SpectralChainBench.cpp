// What the spectral chain's framing costs over the transforms it cannot
// avoid, per hop, for the identity chain at 2048/512 and 4096/1024, 48 kHz,
// 512-frame blocks of the board's test loop (PluckedString.h), warm:
//
// - BM_ChainPerHop/N: the chain pulled block by block, as many blocks an
//   iteration as a hop spans (one at 2048/512, two at 4096/1024).
// - BM_ChainBlocks/N: 10 000 blocks, each timed, for the worst one (the hop's
//   work lands in one block).
// - BM_Transforms/N: the bare transforms of one hop, one forward and one
//   inverse N-point real FFT through platform::RealFft. Aim: the chain at most
//   3x these at both sizes.
// - BM_FusedHop/N: a hand-fused loop of the chain's arithmetic per hop: the
//   window over a history shifted by the hop, the transform, the polar
//   conversion there and back on the same vector passes, the inverse, the
//   window and the overlap-add. Aim: the chain at most 1.3x this.
// - BM_ScalarPolarHop/N: the fused loop with the polar conversion on libm,
//   one element at a time: what the chain would cost if its polar passes did
//   not vectorise.
//
// Before timing, the fused loop's output must match the chain's (within 1e-6
// of the signal's peak), so the two do the same work. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true for
// the ranges; note the machine's load (uptime) with the figures.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "Platform/RealFft.h"
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"
#include "bench/SpectralTransforms.h"
#include "bench/WorstBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int warmBlocks = 64;

int hopOf(int fftSize) { return fftSize / 4; }

std::shared_ptr<SpectralChain::Audio> identityChain(int fftSize) {
    return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = bench::testLoopBlocksSource(), .fftSize = fftSize, .hopSize = hopOf(fftSize)});
}

void BM_ChainPerHop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int blocksPerHop = hopOf(n) / blockSize;
    bench::GeneratorPuller puller(identityChain(n));
    for (int b = 0; b < warmBlocks; ++b) puller.next();
    for (auto _ : state) {
        for (int b = 0; b < blocksPerHop; ++b) {
            const BlockResult out = puller.next();
            benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * hopOf(n));
}
BENCHMARK(BM_ChainPerHop)->Arg(2048)->Arg(4096);

/// The same pulls, each block timed on its own for the worst one (apart from
/// the mean, which the clock reads would weigh down).
void BM_ChainBlocks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::GeneratorPuller puller(identityChain(n));
    for (int b = 0; b < warmBlocks; ++b) puller.next();
    bench::WorstBlock worst("BM_ChainBlocks/" + std::to_string(n));
    for (auto _ : state) {
        worst.time([&] {
            const BlockResult out = puller.next();
            benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
        });
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ChainBlocks)->Arg(2048)->Arg(4096)->Iterations(10000);

void BM_Transforms(benchmark::State& state) {
    bench::runBareTransforms(state);
    state.SetItemsProcessed(state.iterations() * hopOf(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Transforms)->Arg(2048)->Arg(4096);

/// The chain's arithmetic for one hop, written out: history, window,
/// transform, polar and back, inverse, window, overlap-add. Polar passes on
/// the vector routines, or on libm one element at a time.
template <bool scalarPolar>
class FusedHop {
public:
    explicit FusedHop(int n)
        : _n(n),
          _h(hopOf(n)),
          _fft(std::move(*platform::RealFft::plan(n))),
          _window(BrellinBuffer::sineWindow(n)),
          _synthesis(_window),
          _history(std::size_t(n)),
          _windowed(std::size_t(n)),
          _time(std::size_t(n)),
          _overlap(std::size_t(n)),
          _re(std::size_t(n / 2)),
          _im(std::size_t(n / 2)),
          _mag(std::size_t(n / 2)),
          _phase(std::size_t(n / 2)),
          out(std::size_t(_h)) {
        float squares = 0.0f;
        for (const float w : _window) squares += w * w;
        const float scale = 1.0f / (float(2 * n) * (squares / float(_h)));
        for (float& w : _synthesis) w *= scale;
    }

    int hop() const { return _h; }

    void render(const double* in) {
        const int n = _n, h = _h, half = n / 2;
        std::copy(_history.begin() + h, _history.end(), _history.begin());
        platform::vec::convertToFloat(in, _history.data() + (n - h), h);
        platform::vec::multiply(_history.data(), _window.data(), _windowed.data(), n);
        _fft.forward(_windowed.data(), _re.data(), _im.data());
        float* re = _re.data() + 1;
        float* im = _im.data() + 1;
        float* mag = _mag.data() + 1;
        float* phase = _phase.data() + 1;
        const int bins = half - 1;
        if constexpr (scalarPolar) {
            for (int k = 0; k < bins; ++k) {
                mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
                phase[k] = std::atan2(im[k], re[k]);
            }
            for (int k = 0; k < bins; ++k) {
                re[k] = mag[k] * std::cos(phase[k]);
                im[k] = mag[k] * std::sin(phase[k]);
            }
        } else {
            platform::vec::squaredMagnitude(re, im, mag, bins);
            platform::vec::squareRoot(mag, mag, bins);
            platform::vec::arcTangent2(im, re, phase, bins);
            platform::vec::sineCosine(phase, im, re, bins);
            platform::vec::multiply(re, mag, re, bins);
            platform::vec::multiply(im, mag, im, bins);
        }
        _fft.inverse(_re.data(), _im.data(), _time.data());
        for (int i = 0; i < n; ++i) _overlap[std::size_t(i)] += _time[std::size_t(i)] * _synthesis[std::size_t(i)];
        platform::vec::convertToDouble(_overlap.data(), out.data(), h);
        std::copy(_overlap.begin() + h, _overlap.end(), _overlap.begin());
        std::fill(_overlap.end() - h, _overlap.end(), 0.0f);
    }

private:
    int _n, _h;
    platform::RealFft _fft;
    std::vector<float> _window, _synthesis, _history, _windowed, _time, _overlap, _re, _im, _mag, _phase;

public:
    /// The hop's H output samples: the input N - H samples late (the chain
    /// reads a hop later, N late).
    std::vector<double> out;
};

/// The test loop's samples from `first` on, a hop at a time.
struct HopCursor {
    int hop;
    std::size_t next = 0;
    const double* take() {
        const auto& samples = bench::testLoop().samples();
        if (next + std::size_t(hop) > samples.size()) next = 0;
        const double* in = samples.data() + next;
        next += std::size_t(hop);
        return in;
    }
};

/// Whether the fused loop gives the chain's output: the chain's sample n is
/// the fused loop's sample n - H (the chain waits a hop longer to read).
bool fusedMatchesChain(int n) {
    const int h = hopOf(n);
    bench::GeneratorPuller puller(identityChain(n));
    std::vector<double> chain;
    for (int b = 0; b < 32; ++b) {
        const BlockResult out = puller.next();
        chain.insert(chain.end(), out.channel(0), out.channel(0) + blockSize);
    }
    FusedHop<false> fused(n);
    HopCursor cursor{h};
    std::vector<double> loop;
    while (loop.size() < chain.size()) {
        fused.render(cursor.take());
        loop.insert(loop.end(), fused.out.begin(), fused.out.end());
    }
    double peak = 0.0;
    for (const double v : bench::testLoop().samples()) peak = std::max(peak, std::fabs(v));
    for (std::size_t i = std::size_t(h); i < chain.size(); ++i)
        if (std::fabs(chain[i] - loop[i - std::size_t(h)]) > 1e-6 * peak) return false;
    return true;
}

template <bool scalarPolar>
void BM_Fused(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!fusedMatchesChain(n)) return state.SkipWithError("the fused loop does not give the chain's output");
    FusedHop<scalarPolar> fused(n);
    HopCursor cursor{fused.hop()};
    for (int i = 0; i < 16; ++i) fused.render(cursor.take());
    for (auto _ : state) {
        fused.render(cursor.take());
        benchmark::DoNotOptimize(fused.out.back());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * hopOf(n));
}
BENCHMARK(BM_Fused<false>)->Name("BM_FusedHop")->Arg(2048)->Arg(4096);
BENCHMARK(BM_Fused<true>)->Name("BM_ScalarPolarHop")->Arg(2048)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const int n : {2048, 4096}) {
            const std::string size = std::to_string(n);
            const std::string chain = "BM_ChainPerHop/" + size;
            const std::string label = size + "/" + std::to_string(hopOf(n));
            r.printRatioWithRange(("Chain " + label + " per hop / bare transforms").c_str(), chain,
                                  "BM_Transforms/" + size, "at most 3");
            r.printRatioWithRange(("Chain " + label + " per hop / fused hop").c_str(), chain, "BM_FusedHop/" + size,
                                  "at most 1.3");
            r.printRatioWithRange(("Scalar-polar fused hop " + label + " / bare transforms").c_str(),
                                  "BM_ScalarPolarHop/" + size, "BM_Transforms/" + size);
            if (const auto perHop = r.cpu(chain)) {
                std::printf("Chain %s: %.1f us per hop\n", label.c_str(), *perHop / 1e3);
                bench::printBlockShares("Chain " + label, *perHop * blockSize / hopOf(n),
                                        bench::WorstBlock::runs("BM_ChainBlocks/" + size));
            }
        }
    });
}
