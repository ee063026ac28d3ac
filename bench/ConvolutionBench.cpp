// What the partitioned convolution costs over the arithmetic it cannot avoid:
// per partition of B = 256 input samples, one forward and K inverse 512-point
// real transforms and K x 4 x 256 complex multiply-adds (a 1024-frame impulse
// response: P = 4), K the response's channel count. 48 kHz, 512-frame blocks
// of noise, warm state.
//
// Closing note: ConvolutionReverb.Audio should take at most 1.5x the time of
// the reference per 256 input samples, for one channel and for two. Its share
// of the 10.67 ms a 512-frame block lasts at 48 kHz is printed too.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace {

using bench::FixedBlock;
using bench::noiseBlock;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int partitionSize = 256;
constexpr int fftSize = 2 * partitionSize;
constexpr int irFrames = 1024;
constexpr int partitions = irFrames / partitionSize;
constexpr double blockBudgetNs = 1e9 * blockSize / bench::applicationSampleRate;

/// A decaying noise tail, one independent tail per channel.
std::shared_ptr<BrellinBuffer> impulseResponse(int channels) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto ir = std::make_shared<BrellinBuffer>(irFrames, channels);
    for (int f = 0; f < irFrames; ++f)
        for (int c = 0; c < channels; ++c) ir->setValue(unit(random) * (1.0 - f / double(irFrames)), f, c);
    return ir;
}

/// One 512-frame block per iteration: two partitions.
void BM_ConvolutionReverbAudio(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto reverb = std::make_shared<ConvolutionReverb::Audio>(ConvolutionReverb::Parameters{
        .in = std::make_shared<FixedBlock>(noiseBlock()),
        .ir = impulseResponse(channels),
        .partitionSize = partitionSize,
        .mix = 1.0});
    for (int warm = 0; warm < 8; ++warm) {
        engine->advanceSegmentSerial();
        reverb->calculatedSamples(graph, blockSize);
    }
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = reverb->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(channels - 1)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ConvolutionReverbAudio)->Arg(1)->Arg(2);

/// The reference, one partition per iteration: the library's own 512-point
/// real transforms on its own aligned arrays, and the spectral products as a
/// plain loop over split arrays.
void BM_FftAndMultiplyAddReference(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    constexpr int bins = fftSize / 2 + 1;
    float* time = fftwf_alloc_real(fftSize);
    float* timeOut = fftwf_alloc_real(fftSize);
    fftwf_complex* spectrum = fftwf_alloc_complex(bins);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(fftSize, time, spectrum, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(fftSize, spectrum, timeOut, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    const std::vector<double> noise = noiseBlock();
    for (int i = 0; i < fftSize; ++i) time[i] = static_cast<float>(noise[static_cast<std::size_t>(i)]);

    const std::size_t spectra = static_cast<std::size_t>(partitions) * partitionSize;
    std::vector<float> xRe(spectra), xIm(spectra), accRe(partitionSize), accIm(partitionSize);
    std::vector<std::vector<float>> hRe(channels, std::vector<float>(spectra)), hIm(channels, std::vector<float>(spectra));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (std::size_t i = 0; i < spectra; ++i) {
        xRe[i] = unit(random);
        xIm[i] = unit(random);
        for (int c = 0; c < channels; ++c) {
            hRe[c][i] = unit(random);
            hIm[c][i] = unit(random);
        }
    }

    for (auto _ : state) {
        fftwf_execute(forward);
        benchmark::DoNotOptimize(spectrum[1][0]);
        for (int c = 0; c < channels; ++c) {
            std::fill(accRe.begin(), accRe.end(), 0.0f);
            std::fill(accIm.begin(), accIm.end(), 0.0f);
            for (int p = 0; p < partitions; ++p) {
                const float* ar = xRe.data() + p * partitionSize;
                const float* ai = xIm.data() + p * partitionSize;
                const float* br = hRe[c].data() + p * partitionSize;
                const float* bi = hIm[c].data() + p * partitionSize;
                for (int k = 0; k < partitionSize; ++k) {
                    accRe[k] += ar[k] * br[k] - ai[k] * bi[k];
                    accIm[k] += ar[k] * bi[k] + ai[k] * br[k];
                }
            }
            for (int k = 0; k < partitionSize; ++k) {
                spectrum[k][0] = accRe[k];
                spectrum[k][1] = accIm[k];
            }
            spectrum[partitionSize][0] = accIm[0];
            spectrum[partitionSize][1] = 0.0f;
            fftwf_execute(inverse);
            benchmark::DoNotOptimize(timeOut[fftSize - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * partitionSize);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(timeOut);
    fftwf_free(spectrum);
}
BENCHMARK(BM_FftAndMultiplyAddReference)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const char* k : {"1", "2"}) {
            const auto generator = r.cpu(std::string("BM_ConvolutionReverbAudio/") + k);
            const auto reference = r.cpu(std::string("BM_FftAndMultiplyAddReference/") + k);
            if (!generator || !reference || *reference <= 0.0) continue;
            // The generator's iteration is a block, two partitions; the reference's is one.
            std::printf("ConvolutionReverb.Audio, K = %s, per 256 samples / transforms and multiply-adds: %.3f "
                        "(aim: at most 1.5)\n",
                        k, (*generator / 2.0) / *reference);
            std::printf("ConvolutionReverb.Audio, K = %s, share of a 512-frame block's 10.67 ms: %.4f%%\n", k,
                        100.0 * *generator / blockBudgetNs);
        }
    });
}
