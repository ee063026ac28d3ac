// What a synthesised cabinet response costs at graph-build time: one
// CabinetIRFactory::makeIR of 1024 frames at 48 kHz with a ten-section voice
// (cabinet and a three-section microphone), against a plain loop that runs
// the same ten transposed-direct-form-II sections, their coefficients made
// beforehand, over a unit impulse of 1024 samples and peak-normalises the
// result. The difference is the design (the trigonometry and powers of ten)
// and the new buffer.
//
// Closing note: the ratio, and the time of one call (goal: under 1 ms).
#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace fuzzmoor;

namespace {

constexpr std::int64_t frames = CabinetIRFactory::defaultFrames;
constexpr double sampleRate = brellin::bench::applicationSampleRate;
constexpr std::size_t sectionCount = 10;

void BM_CabinetMakeIR(benchmark::State& state) {
    for (auto _ : state) {
        const CabinetVoice voice =
            CabinetVoice::allCases()[brellin::bench::opaque(std::size_t{CabinetVoice::britishStack})];
        const MicVoice mic = MicVoice::allCases()[brellin::bench::opaque(std::size_t{MicVoice::dynamic})];
        const auto ir = CabinetIRFactory::makeIR(voice, mic, brellin::bench::opaque(sampleRate), frames);
        benchmark::DoNotOptimize(ir->data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CabinetMakeIR);

// ---- The reference: ten sections and the normalisation, written out -------

struct Coefficients {
    double b0, b1, b2, a1, a2;
};

void BM_PlainSections(benchmark::State& state) {
    const std::vector<CabinetSection> designed =
        CabinetIRFactory::sections(CabinetVoice::britishStack, MicVoice::dynamic, sampleRate);
    if (designed.size() != sectionCount) {
        state.SkipWithError("the voice does not have ten sections");
        return;
    }
    std::array<Coefficients, sectionCount> c{};
    for (std::size_t k = 0; k < sectionCount; ++k) {
        const OfflineBiquad& b = designed[k].biquad;
        c[k] = {b.b0, b.b1, b.b2, b.a1, b.a2};
    }
    std::vector<double> out(frames);
    for (auto _ : state) {
        std::array<double, sectionCount> z1{};
        std::array<double, sectionCount> z2{};
        for (std::int64_t n = 0; n < frames; ++n) {
            double x = n == 0 ? 1.0 : 0.0;
            for (std::size_t k = 0; k < sectionCount; ++k) {
                const double y = c[k].b0 * x + z1[k];
                z1[k] = c[k].b1 * x - c[k].a1 * y + z2[k];
                z2[k] = c[k].b2 * x - c[k].a2 * y;
                x = y;
            }
            out[static_cast<std::size_t>(n)] = x;
        }
        double peak = 0.0;
        for (double v : out) peak = std::max(peak, std::fabs(v));
        const double scale = 1.0 / peak;
        for (double& v : out) v *= scale;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainSections);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("CabinetIRFactory::makeIR / plain sections", "BM_CabinetMakeIR", "BM_PlainSections");
        if (const auto t = r.cpu("BM_CabinetMakeIR"))
            std::printf("CabinetIRFactory::makeIR, 1024 frames: %.1f us per call (aim: under 1000 us)\n", *t / 1000.0);
    });
}
