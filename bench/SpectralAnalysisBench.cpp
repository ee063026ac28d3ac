// What the listening generators cost, at 48 kHz on 512-frame blocks of the
// board's test loop (PluckedString.h), warm:
//
// - BM_DetectorProcess/N/method: the onset detector's process on one frame
//   (two frames of the test loop's analysis in turn), against
//   BM_ForwardTransform/N, one N-point real forward FFT through
//   platform::RealFft: an analysis chain's only transform. Aims: spectral
//   flux at most 0.3x, complex domain at most 1.5x.
// - BM_ChainOnsetPerHop against BM_PeerOnsetPerHop: an analysis chain at
//   1024/256 with the detector (spectral flux), per hop, against the outside
//   library's whole detector ("specflux", 1024/256) per hop, on the same
//   signal. Aim at most 1x.
// - BM_ChainBeatTrackPerBlock against BM_PeerTempoPerBlock: a 1024/512 chain
//   with BeatTrack::Control, against the outside library's tempo tracker at
//   1024/512, per 512-frame block. Aim at most 1x.
// - BM_BeatAnalysis: one estimateTempo() plus alignPhase() at limits 60/200,
//   window 6 s (62 lags x 516 frames), and its share of the 10.67 ms block.
//   Aim at most 2 %.
// - BM_SixFeatures against BM_FusedFeatures: the six feature controls on one
//   2048-point frame per block, against a hand-written loop of each feature
//   over the same bins. Aim at most 1.3x.
// - BM_LoudnessCompute/model against BM_FusedLoudness/model: Loudness::Control
//   per compute on a 4096-point frame of the test loop, for each model (0
//   iso532b free field, 1 the real-time variant, 2 the quick estimate),
//   against a hand-fused loop summing each band's bins straight from its
//   first to its last bin, then the same band arithmetic (the core's model
//   step) and the output ramp. Aim at most 1.3x.
//
// The outside library (Debian's libaubio-dev) is bench-only; without it the
// program says so and measures ours alone. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true for
// the ranges; note the machine's load (uptime) with the figures.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Analysis/BeatTrack.h"
#include "BrellinSynth/Generators/Analysis/Loudness.h"
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"
#include "BrellinSynth/Generators/Spectral/SpectralCentroid.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralEntropy.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlatness.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlux.h"
#include "BrellinSynth/Generators/Spectral/SpectralRolloff.h"
#include "BrellinSynth/Generators/Spectral/SpectralSpread.h"
#include "Platform/RealFft.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_AUBIO
#include <aubio/aubio.h>
#endif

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

/// Two frames of the test loop's analysis at N, a hop apart.
struct AnalysedFrames {
    explicit AnalysedFrames(int n) {
        auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = bench::testLoopBlocksSource(), .fftSize = n, .hopSize = n / 4, .analyzeOnly = true});
        bench::GeneratorPuller puller(chain);
        for (int f = 0; f < 2; ++f) {
            for (int b = 0; b < 40 + f; ++b) puller.next();
            auto frame = std::make_shared<SpectralBuffer>(n);
            const SpectralBuffer& from = *chain->spectralBuffer();
            frame->setDcValue(from.dcValue());
            frame->setNyquistValue(from.nyquistValue());
            std::copy_n(from.magnitudes(), n / 2, frame->magnitudes());
            std::copy_n(from.phases(), n / 2, frame->phases());
            frames.push_back(frame);
        }
    }
    std::vector<std::shared_ptr<SpectralBuffer>> frames;
};

void BM_DetectorProcess(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto method = state.range(1) == 0 ? OnsetDetectionMethod::spectralFlux : OnsetDetectionMethod::complexDomain;
    AnalysedFrames input(n);
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    OnsetDetector detector({.fftSize = n, .hopSize = n / 4, .method = method});
    int f = 0;
    for (int i = 0; i < 16; ++i) detector.process(*input.frames[(f++) & 1], graph);
    for (auto _ : state) {
        detector.process(*input.frames[(f++) & 1], graph);
        benchmark::DoNotOptimize(detector.lastODF());
    }
}
BENCHMARK(BM_DetectorProcess)->Args({1024, 0})->Args({2048, 0})->Args({1024, 1})->Args({2048, 1});

void BM_ForwardTransform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto fft = platform::RealFft::plan(n);
    std::vector<float> time(static_cast<std::size_t>(n)), re(static_cast<std::size_t>(n / 2)), im(re.size());
    const double* block = bench::testLoopBlock(30);
    for (int i = 0; i < n; ++i) time[std::size_t(i)] = static_cast<float>(block[i % blockSize]);
    for (auto _ : state) {
        fft->forward(time.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re[1]);
    }
}
BENCHMARK(BM_ForwardTransform)->Arg(1024)->Arg(2048);

void BM_ChainOnsetPerHop(benchmark::State& state) {
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{.fftSize = 1024, .hopSize = 256});
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = bench::testLoopBlocksSource(), .fftSize = 1024, .hopSize = 256,
        .stages = {SpectralStage::mono(detector)}, .analyzeOnly = true});
    bench::GeneratorPuller puller(chain);
    for (int b = 0; b < warmBlocks; ++b) puller.next();
    for (auto _ : state) benchmark::DoNotOptimize(puller.next().channel(0)[0]);
    state.SetItemsProcessed(state.iterations() * 2);  // two hops a block
}
BENCHMARK(BM_ChainOnsetPerHop);

void BM_ChainBeatTrackPerBlock(benchmark::State& state) {
    auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{
        .source = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = bench::testLoopBlocksSource(), .fftSize = 1024, .hopSize = 512, .analyzeOnly = true})});
    bench::GeneratorPuller puller(beats);
    for (int b = 0; b < 400; ++b) puller.next();
    for (auto _ : state) benchmark::DoNotOptimize(puller.next().channel(3)[0]);
}
BENCHMARK(BM_ChainBeatTrackPerBlock);

#if FUZZMOOR_HAVE_AUBIO
void BM_PeerOnsetPerHop(benchmark::State& state) {
    aubio_onset_t* onset = new_aubio_onset("specflux", 1024, 256, 48000);
    fvec_t* in = new_fvec(256);
    fvec_t* out = new_fvec(2);
    int block = 0;
    auto hopPair = [&] {
        const double* x = bench::testLoopBlock(block++);
        for (int h = 0; h < 2; ++h) {
            for (int i = 0; i < 256; ++i) in->data[i] = static_cast<smpl_t>(x[h * 256 + i]);
            aubio_onset_do(onset, in, out);
        }
    };
    for (int b = 0; b < warmBlocks; ++b) hopPair();
    for (auto _ : state) {
        hopPair();
        benchmark::DoNotOptimize(out->data[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    del_fvec(out);
    del_fvec(in);
    del_aubio_onset(onset);
}
BENCHMARK(BM_PeerOnsetPerHop);

void BM_PeerTempoPerBlock(benchmark::State& state) {
    aubio_tempo_t* tempo = new_aubio_tempo("default", 1024, 512, 48000);
    fvec_t* in = new_fvec(512);
    fvec_t* out = new_fvec(2);
    int block = 0;
    auto one = [&] {
        const double* x = bench::testLoopBlock(block++);
        for (int i = 0; i < 512; ++i) in->data[i] = static_cast<smpl_t>(x[i]);
        aubio_tempo_do(tempo, in, out);
    };
    for (int b = 0; b < 400; ++b) one();
    for (auto _ : state) {
        one();
        benchmark::DoNotOptimize(out->data[0]);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_tempo(tempo);
}
BENCHMARK(BM_PeerTempoPerBlock);
#endif

void BM_BeatAnalysis(benchmark::State& state) {
    BeatTrackerCore core(60.0, 200.0, 120.0, 6.0);
    // A novelty of the test loop's level, one value a frame, filling the window.
    for (int f = 0; f < 1024; ++f) core.push(std::fabs(bench::testLoopBlock(f)[f % blockSize]) + (f % 43 == 0 ? 1.0 : 0.0));
    for (auto _ : state) {
        core.estimateTempo();
        core.alignPhase(core.period);
        benchmark::DoNotOptimize(core.phase);
    }
}
BENCHMARK(BM_BeatAnalysis);

void BM_SixFeatures(benchmark::State& state) {
    AnalysedFrames input(2048);
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto frame = std::make_shared<SpectralBuffer>(2048);
    const SpectralFeatureControlBase::Parameters p{.frame = frame};
    const std::vector<std::shared_ptr<Generator>> features = {
        std::make_shared<SpectralCentroid::Control>(p), std::make_shared<SpectralSpread::Control>(p),
        std::make_shared<SpectralRolloff::Control>(p),  std::make_shared<SpectralEntropy::Control>(p),
        std::make_shared<SpectralFlatness::Control>(p), std::make_shared<SpectralFlux::Control>(p)};
    int f = 0;
    for (auto _ : state) {
        // A new frame each block, as a chain's hop gives (the copy is outside the features' cost, but tiny).
        const SpectralBuffer& from = *input.frames[(f++) & 1];
        frame->setDcValue(from.dcValue());
        frame->setNyquistValue(from.nyquistValue());
        std::copy_n(from.magnitudes(), 1024, frame->magnitudes());
        engine->advanceSegmentSerial();
        for (const auto& g : features) benchmark::DoNotOptimize(g->calculatedSamples(graph, blockSize).channel(0)[0]);
    }
}
BENCHMARK(BM_SixFeatures);

/// The six features by hand: one loop over the H + 1 bins each, the output ramp written once each.
void BM_FusedFeatures(benchmark::State& state) {
    AnalysedFrames input(2048);
    const int bins = 1025;
    std::vector<float> mags(static_cast<std::size_t>(bins)), prev(mags.size());
    std::vector<double> out(static_cast<std::size_t>(blockSize));
    double last[6] = {};
    const double w = 48000.0 / 2048.0;
    int f = 0;
    for (auto _ : state) {
        const SpectralBuffer& from = *input.frames[(f++) & 1];
        mags[0] = std::fabs(from.dcValue());
        std::copy_n(from.magnitudes() + 1, 1023, mags.begin() + 1);
        mags[1024] = std::fabs(from.nyquistValue());
        double values[6];
        double s = 0.0, c = 0.0;
        for (int k = 0; k < bins; ++k) {
            s += mags[k];
            c += k * double(mags[k]);
        }
        values[0] = s > 0.0 ? c / s * w : 0.0;
        double s2 = 0.0, c2 = 0.0;
        for (int k = 0; k < bins; ++k) {
            s2 += mags[k];
            c2 += k * double(mags[k]);
        }
        const double centre = c2 / s2;
        double v = 0.0;
        for (int k = 0; k < bins; ++k) v += ((k - centre) * w) * ((k - centre) * w) * mags[k] / s2;
        values[1] = std::sqrt(v);
        double e = 0.0;
        for (int k = 0; k < bins; ++k) e += double(mags[k]) * mags[k];
        double run = 0.0;
        int at = bins - 1;
        for (int k = 0; k < bins; ++k) {
            run += double(mags[k]) * mags[k];
            if (run >= 0.85 * e) {
                at = k;
                break;
            }
        }
        values[2] = at * w;
        double s3 = 0.0, c3 = 0.0;
        for (int k = 0; k < bins; ++k) {
            s3 += mags[k];
            c3 += k * double(mags[k]);
        }
        double h = 0.0;
        for (int k = 0; k < bins; ++k) {
            const double p = mags[k] / s3;
            if (p > 0.0) h -= p * std::log2(p);
        }
        values[3] = std::min(h / std::log2(double(bins)), 1.0);
        double s4 = 0.0, l = 0.0;
        for (int k = 0; k < bins; ++k) {
            s4 += mags[k];
            l += std::log(double(mags[k]));
        }
        values[4] = std::exp(l / bins) / (s4 / bins);
        double d = 0.0;
        for (int k = 0; k < bins; ++k) {
            const double diff = double(mags[k]) - prev[k];
            d += diff * diff;
            prev[k] = mags[k];
        }
        values[5] = std::sqrt(d / bins);
        for (int j = 0; j < 6; ++j) {
            const double span = values[j] - last[j];
            for (int i = 0; i < blockSize; ++i) out[std::size_t(i)] = last[j] + (i + 1) * span / blockSize;
            last[j] = values[j];
            benchmark::DoNotOptimize(out[0]);
        }
    }
}
BENCHMARK(BM_FusedFeatures);

LoudnessModel loudnessModel(std::int64_t which) {
    if (which == 0) return LoudnessModel::iso532b(LoudnessField::free);
    if (which == 1) return LoudnessModel::realtimeZwicker(0.25, 0.5);
    return LoudnessModel::barkEstimate();
}

/// A new frame each compute, as a chain's hop gives (the copy is outside the
/// measured work, but tiny beside it).
void copyFrame(const SpectralBuffer& from, SpectralBuffer& to) {
    to.setDcValue(from.dcValue());
    to.setNyquistValue(from.nyquistValue());
    std::copy_n(from.magnitudes(), from.halfSize(), to.magnitudes());
}

void BM_LoudnessCompute(benchmark::State& state) {
    AnalysedFrames input(4096);
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto frame = std::make_shared<SpectralBuffer>(4096);
    auto loudness = std::make_shared<Loudness::Control>(
        Loudness::Parameters{.model = loudnessModel(state.range(0)), .frame = frame});
    int f = 0;
    for (auto _ : state) {
        copyFrame(*input.frames[(f++) & 1], *frame);
        engine->advanceSegmentSerial();
        benchmark::DoNotOptimize(loudness->calculatedSamples(graph, blockSize).channel(0)[0]);
    }
}
BENCHMARK(BM_LoudnessCompute)->Arg(0)->Arg(1)->Arg(2);

/// The same compute by hand: each band's bins summed from its first to its
/// last (they are contiguous), the levels, the model on the core's band
/// arrays, and the ramp.
void BM_FusedLoudness(benchmark::State& state) {
    AnalysedFrames input(4096);
    auto frame = std::make_shared<SpectralBuffer>(4096);
    LoudnessBandCore core(4096, 2049, 48000.0, loudnessReferenceLevelDB);
    int first[loudnessThirdOctaveBands], end[loudnessThirdOctaveBands];
    std::fill_n(first, loudnessThirdOctaveBands, 0);
    std::fill_n(end, loudnessThirdOctaveBands, 0);
    for (int k = 2048; k >= 1; --k)
        if (const int b = core.binBand[std::size_t(k)]; b >= 0) {
            first[b] = k;
            if (end[b] == 0) end[b] = k + 1;
        }
    const std::int64_t which = state.range(0);
    std::vector<double> out(static_cast<std::size_t>(blockSize));
    double last = 0.0;
    int f = 0;
    for (auto _ : state) {
        copyFrame(*input.frames[(f++) & 1], *frame);
        const float* m = frame->magnitudes();
        for (int b = 0; b < loudnessThirdOctaveBands; ++b) {
            double p = 0.0;
            for (int k = first[b]; k < end[b]; ++k) p += double(m[k]) * m[k];
            core.bandPower[std::size_t(b)] = p;
            core.bandLevel[std::size_t(b)] =
                std::min(10.0 * std::log10(p + 1e-30) + core.calibrationDB, loudnessLevelLimitDB);
        }
        const double sone = which == 0   ? core.iso532bLoudness(LoudnessField::free)
                            : which == 1 ? core.realtimeLoudness(0.25, 0.5, blockSize / 48000.0)
                                         : core.barkEstimate();
        for (int i = 0; i < blockSize; ++i) out[std::size_t(i)] = last + (i + 1) * (sone - last) / blockSize;
        last = sone;
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(BM_FusedLoudness)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
#if !FUZZMOOR_HAVE_AUBIO
    std::printf("libaubio-dev not found at build time: the outside onset and tempo trackers are not measured\n");
#endif
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("detector (spectral flux) / forward FFT, N 1024", "BM_DetectorProcess/1024/0",
                              "BM_ForwardTransform/1024", "at most 0.3");
        r.printRatioWithRange("detector (spectral flux) / forward FFT, N 2048", "BM_DetectorProcess/2048/0",
                              "BM_ForwardTransform/2048", "at most 0.3");
        r.printRatioWithRange("detector (complex domain) / forward FFT, N 1024", "BM_DetectorProcess/1024/1",
                              "BM_ForwardTransform/1024", "at most 1.5");
        r.printRatioWithRange("detector (complex domain) / forward FFT, N 2048", "BM_DetectorProcess/2048/1",
                              "BM_ForwardTransform/2048", "at most 1.5");
        r.printRatioWithRange("chain + detector / outside onset detector, per hop", "BM_ChainOnsetPerHop",
                              "BM_PeerOnsetPerHop", "at most 1");
        r.printRatioWithRange("chain + beat tracker / outside tempo tracker, per block", "BM_ChainBeatTrackPerBlock",
                              "BM_PeerTempoPerBlock", "at most 1");
        r.printRatioWithRange("six feature controls / hand loops, per block", "BM_SixFeatures", "BM_FusedFeatures",
                              "at most 1.3");
        r.printRatioWithRange("loudness (iso532b free) / fused loop, per compute", "BM_LoudnessCompute/0",
                              "BM_FusedLoudness/0", "at most 1.3");
        r.printRatioWithRange("loudness (real-time) / fused loop, per compute", "BM_LoudnessCompute/1",
                              "BM_FusedLoudness/1", "at most 1.3");
        r.printRatioWithRange("loudness (quick estimate) / fused loop, per compute", "BM_LoudnessCompute/2",
                              "BM_FusedLoudness/2", "at most 1.3");
        if (const auto analysis = r.cpu("BM_BeatAnalysis"))
            std::printf("beat analysis: %.1f us, %.2f %% of the 10.67 ms block (aim: at most 2 %%)\n", *analysis / 1000.0,
                        100.0 * *analysis / (512.0 / 48000.0 * 1e9));
    });
}
