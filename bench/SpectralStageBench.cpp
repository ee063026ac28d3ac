// What each spectral stage costs per frame beside the transforms a chain
// cannot avoid, and what a pitch-shifting chain costs per block beside a
// phase-vocoder library, 48 kHz, hop 512, on frames of the board's test loop
// (PluckedString.h), warm:
//
// - BM_Transforms/N: one forward and one inverse N-point real FFT through
//   platform::RealFft: the reference every stage is a ratio to.
// - BM_FrameCopy/N: copying a stored frame into the working frame, which
//   every stage's iteration does first (its share is taken off in the ratios).
// - BM_Stage/<name>/N: that copy and one process() of the stage, cycling
//   through 32 consecutive analysed frames so stateful stages see a real
//   stream. Aims (ratio to the transforms): magnitude-only stages at most
//   0.25; phase shift, convolution and the mono diffuser 1; the classifiers
//   1.5; the pitch shifter 2.5; the empty complex closure and the bin delay
//   3; the cepstral formant shift 3.5.
// - BM_PitchChainBlocks: a 2048/512 chain holding a SpectralPitchShift at
//   1.5, pulled block by block, 10 000 blocks, each timed for the worst.
//   Aim: worst block at most 5 % of the block.
// - BM_RubberBandBlocks: the phase-vocoder library in real-time mode with
//   its faster engine, pitch scale 1.5, fed the same blocks. Aim: our chain's
//   mean block at or below it. Without the library the program says so.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the ranges; note the machine's load (uptime) with the figures.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralBinDelay.h"
#include "BrellinSynth/Generators/Spectral/SpectralBlur.h"
#include "BrellinSynth/Generators/Spectral/SpectralBrickwall.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralComplexClosure.h"
#include "BrellinSynth/Generators/Spectral/SpectralConvolve.h"
#include "BrellinSynth/Generators/Spectral/SpectralDiffuse.h"
#include "BrellinSynth/Generators/Spectral/SpectralFormantShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralGate.h"
#include "BrellinSynth/Generators/Spectral/SpectralHarmonicEnhance.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeMap.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeScale.h"
#include "BrellinSynth/Generators/Spectral/SpectralNoiseFilter.h"
#include "BrellinSynth/Generators/Spectral/SpectralPartialFilter.h"
#include "BrellinSynth/Generators/Spectral/SpectralPhaseShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralPitchShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralPolarClosure.h"
#include "BrellinSynth/Generators/Spectral/SpectralStereoDiffuse.h"
#include "BrellinSynth/Generators/Spectral/SpectralTilt.h"
#include "Platform/RealFft.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"
#include "bench/SpectralTransforms.h"
#include "bench/WorstBlock.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;

// One analysis frame advances by this many samples. loopFrames() keeps one frame per pulled block,
// so its frames are consecutive hops only while the pulled block is also 512 samples.
constexpr int hop = 512;
constexpr double rate = 48000.0;
// The length of the frame cycle. Every user steps with (f + 1) % storedFrames, so frame 31 is
// followed by frame 0, a jump in the signal once per 32 frames.
constexpr int storedFrames = 32;

/// 32 consecutive frames of the test loop, analysed by an N/512 chain.
const std::vector<std::shared_ptr<SpectralBuffer>>& loopFrames(int n) {
    // Keyed by FFT size and kept for the whole run. Callers hold a reference to one entry while
    // another size may be added; a std::map leaves existing entries in place on insertion, which a
    // vector or a rehashing table of values might not.
    static std::map<int, std::vector<std::shared_ptr<SpectralBuffer>>> byN;
    // Indexing creates an empty vector for a new size, and empty is what marks it as not yet
    // analysed. Callers fetch the frames before their timed loop, so the analysis is never part of
    // a figure.
    auto& frames = byN[n];
    if (!frames.empty()) return frames;
    auto analysis = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = bench::testLoopBlocksSource(), .fftSize = n, .hopSize = hop, .analyzeOnly = true});
    bench::GeneratorPuller puller(analysis);
    // 16 blocks of 512 are 8192 samples, two full windows at N = 4096 and four at 2048, so no
    // stored frame still contains the silence before the start.
    for (int b = 0; b < 16; ++b) puller.next();
    for (int f = 0; f < storedFrames; ++f) {
        puller.next();
        // This refers to the chain's own current frame. The values are copied out because storing
        // the pointer instead could leave all 32 entries showing whatever the chain analysed last.
        const SpectralBuffer& live = *analysis->spectralBuffer();
        auto copy = std::make_shared<SpectralBuffer>(n);
        // DC and Nyquist are set apart from the arrays, which are copied for n / 2 bins: 1024
        // values each at N = 2048.
        copy->setDcValue(live.dcValue());
        copy->setNyquistValue(live.nyquistValue());
        std::copy_n(live.magnitudes(), n / 2, copy->magnitudes());
        std::copy_n(live.phases(), n / 2, copy->phases());
        frames.push_back(copy);
    }
    return frames;
}

// Overwrites every part of the frame that the stages are given: DC, Nyquist, magnitudes and
// phases. The count comes from the source alone, so both frames must have the same FFT size.
// BM_FrameCopy times exactly this function, so a change here shifts the amount main() subtracts
// from each stage.
void copyFrame(const SpectralBuffer& from, SpectralBuffer& to) {
    to.setDcValue(from.dcValue());
    to.setNyquistValue(from.nyquistValue());
    std::copy_n(from.magnitudes(), from.halfSize(), to.magnitudes());
    std::copy_n(from.phases(), from.halfSize(), to.phases());
}

// Builds the one-channel tables some stages take as parameters. The callback gets the index first
// and, as the MagnitudeMap curve uses it, the count second: for 64 values the last is sqrt(63 /
// 63) = 1.
std::shared_ptr<BrellinBuffer> filled(int count, const std::function<double(std::int64_t, std::int64_t)>& f) {
    auto b = std::make_shared<BrellinBuffer>(count, 1);
    b->fill(f);
    return b;
}

using StageMaker = std::function<std::shared_ptr<SpectralProcessor>(int n)>;

struct StageKind {
    // Becomes part of the benchmark's name, and main() rebuilds that name to find the result and
    // compares it in aimOf, so renaming a stage means changing aimOf too.
    std::string name;
    // Takes the FFT size because each run builds its own stage for its N. It is null only in the
    // extra stereo entry main() adds to its report.
    StageMaker make;
    // Opts the stage into a second run at N = 4096. Stages left at false have no result there, and
    // the report passes over them.
    bool at4096 = false;
};

// Called once for registration and again for each size in the report, so both work from the same
// table. Only the makers are created here; the stages, and the frame Convolve borrows from
// loopFrames(), come into being when a maker is called.
std::vector<StageKind> stageKinds() {
    return {
        {"Blur", [](int n) { return std::make_shared<SpectralBlur>(n, 4); }},
        {"Brickwall", [](int n) { return std::make_shared<SpectralBrickwall>(SpectralBrickwall::Parameters{
                                      .fftSize = n, .sampleRate = rate, .mode = BrickwallMode::bp, .lowHz = 200.0, .highHz = 5000.0}); }},
        {"Gate", [](int n) { return std::make_shared<SpectralGate>(n, 0.05, 0.0); }},
        {"Tilt", [](int n) { return std::make_shared<SpectralTilt>(SpectralTilt::Parameters{.fftSize = n, .sampleRate = rate, .slope = -3.0, .pivotHz = 1000.0}); }},
        {"MagnitudeMap", [](int) { return std::make_shared<SpectralMagnitudeMap>(filled(64, [](std::int64_t i, std::int64_t c) { return std::sqrt(double(i) / double(c - 1)); }), 1e-6); }},
        {"MagnitudeScale", [](int) { return std::make_shared<SpectralMagnitudeScale>(0.9f); }},
        {"HarmonicEnhance", [](int n) { return std::make_shared<SpectralHarmonicEnhance>(SpectralHarmonicEnhance::Parameters{.fftSize = n, .numPartials = 3, .ratio = 2.0, .strength = 0.3}); }},
        {"PhaseShift", [](int n) { return std::make_shared<SpectralPhaseShift>(n, PhaseShiftAmount::deg90()); }},
        {"Convolve", [](int n) { return std::make_shared<SpectralConvolve>(n, loopFrames(n)[3]); }},
        {"Diffuse", [](int n) { return std::make_shared<SpectralDiffuse>(n, 0.5, 1); }},
        {"PartialFilter", [](int n) { return std::make_shared<SpectralPartialFilter>(SpectralBinClassifier::Parameters{.fftSize = n, .numFrames = 8, .hopSize = hop, .sampleRate = rate, .threshold = 5.0}); }},
        {"NoiseFilter", [](int n) { return std::make_shared<SpectralNoiseFilter>(SpectralBinClassifier::Parameters{.fftSize = n, .numFrames = 8, .hopSize = hop, .sampleRate = rate, .threshold = 5.0}); }},
        {"PitchShift", [](int n) { return std::make_shared<SpectralPitchShift>(n, hop, 1.5); }, true},
        {"ComplexClosure", [](int n) { return std::make_shared<SpectralComplexClosure>(n, hop, rate, [](const SpectralComplexContext&) {}); }, true},
        {"PolarClosure", [](int n) { return std::make_shared<SpectralPolarClosure>(n, hop, rate, [](const SpectralPolarContext&) {}); }},
        {"BinDelay", [](int n) { return std::make_shared<SpectralBinDelay>(SpectralBinDelay::Parameters{
                                     .fftSize = n, .hopSize = hop, .delayTimes = filled(n / 2, [](std::int64_t i, std::int64_t) { return 0.002 * double(i % 50); }),
                                     .feedbacks = filled(n / 2, [](std::int64_t, std::int64_t) { return 0.3; }), .maxDelay = 0.2, .sampleRate = rate}); }, true},
        {"FormantSmoothing", [](int n) { return std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{.fftSize = n, .method = FormantShiftMethod::magnitudeSmoothing(8), .shiftRatio = 1.3}); }},
        {"FormantCepstral", [](int n) { return std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{.fftSize = n, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 40, .shiftRatio = 1.3}); }, true},
    };
}

void BM_Transforms(benchmark::State& state) { bench::runBareTransforms(state); }
// Both sizes are needed: main() prints nothing for an N whose transforms or frame copy were not
// measured.
BENCHMARK(BM_Transforms)->Arg(2048)->Arg(4096);

void BM_FrameCopy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& frames = loopFrames(n);
    SpectralBuffer work(n);
    int f = 0;
    for (auto _ : state) {
        copyFrame(*frames[std::size_t(f)], work);
        f = (f + 1) % storedFrames;
        // Reading the last bin after the copy keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(work.magnitudes()[n / 2 - 1]);
    }
}
BENCHMARK(BM_FrameCopy)->Arg(2048)->Arg(4096);

// Each call makes a fresh stage, so no state carries over from an earlier repetition or size. What
// runs untimed before the loop must therefore bring the stage to its steady state.
void runStage(benchmark::State& state, const StageMaker& make) {
    const int n = static_cast<int>(state.range(0));
    const auto& frames = loopFrames(n);
    const std::shared_ptr<SpectralProcessor> stage = make(n);
    SpectralBuffer work(n);
    const SynthGraph graph;
    int f = 0;
    // Two passes are 64 frames, which fills the classifiers' 8-frame history and outlasts the bin
    // delay's 0.2 s maximum: 0.2 * 48000 / 512 = 18.75 hops. As 64 is a multiple of 32, f is back
    // at 0 and the timed loop continues the cycle without an extra jump.
    for (int warm = 0; warm < 2 * storedFrames; ++warm) {
        copyFrame(*frames[std::size_t(f)], work);
        stage->process(work, graph);
        f = (f + 1) % storedFrames;
    }
    for (auto _ : state) {
        // The stage works in place, so the frame must be restored each time; otherwise it would
        // process its own output again and, with a gate or a gain below 1, drift away from real
        // material.
        copyFrame(*frames[std::size_t(f)], work);
        stage->process(work, graph);
        f = (f + 1) % storedFrames;
        benchmark::DoNotOptimize(work.magnitudes()[n / 2 - 1]);
    }
}

void BM_StereoDiffuse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& frames = loopFrames(n);
    // This stage writes to a separate output per channel instead of working in place, so it does
    // not fit StageMaker and has its own benchmark.
    SpectralStereoDiffuse fan(0.5, 1);
    SpectralBuffer work(n), left(n), right(n);
    int f = 0;
    for (auto _ : state) {
        copyFrame(*frames[std::size_t(f)], work);
        // Both channels read the same untouched working frame, so one iteration is one copy and
        // two process() calls. The report compares that total with a single pair of transforms.
        fan.process(work, left, 0);
        fan.process(work, right, 1);
        f = (f + 1) % storedFrames;
        benchmark::DoNotOptimize(right.phases()[n / 2 - 1]);
    }
}
BENCHMARK(BM_StereoDiffuse)->Arg(2048);

// The names are put together at run time, so the BENCHMARK macro cannot be used. Initialising this
// constant runs the lambda before main(), early enough for the benchmarks to be known when they
// are run; the value itself carries nothing.
const bool registered = [] {
    for (const StageKind& kind : stageKinds()) {
        // The maker is captured by value because the table is a temporary that is gone after this
        // loop, long before the benchmark runs.
        auto* b = benchmark::RegisterBenchmark(("BM_Stage/" + kind.name).c_str(),
                                               [make = kind.make](benchmark::State& state) { runStage(state, make); });
        b->Arg(2048);
        if (kind.at4096) b->Arg(4096);
    }
    return true;
}();

constexpr int blockSize = bench::applicationBlockSize;

void BM_PitchChainBlocks(benchmark::State& state) {
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = bench::testLoopBlocksSource(), .fftSize = 2048, .hopSize = hop,
        .stages = {SpectralStage::mono(std::make_shared<SpectralPitchShift>(2048, hop, 1.5))}});
    bench::GeneratorPuller puller(chain);
    // 64 blocks are 32768 samples, sixteen windows of 2048, so start-up blocks do not count
    // towards the mean or the worst.
    for (int b = 0; b < 64; ++b) puller.next();
    // main() fetches the timings under this same string, so the two must agree.
    bench::WorstBlock worst("BM_PitchChainBlocks");
    for (auto _ : state) {
        worst.time([&] {
            const BlockResult out = puller.next();
            benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
        });
    }
}
// A fixed count gives the worst block the same number of chances here and in the library's run.
// 10000 blocks of 512 are about 107 s of audio.
BENCHMARK(BM_PitchChainBlocks)->Iterations(10000);

#if FUZZMOOR_HAVE_RUBBERBAND
void BM_RubberBandBlocks(benchmark::State& state) {
    // One channel, time ratio 1.0 and pitch scale 1.5: the length stays and only the pitch moves,
    // as in the chain.
    RubberBand::RubberBandStretcher stretcher(static_cast<std::size_t>(rate), 1,
                                              RubberBand::RubberBandStretcher::OptionProcessRealTime |
                                                  RubberBand::RubberBandStretcher::OptionEngineFaster,
                                              1.0, 1.5);
    stretcher.setMaxProcessSize(blockSize);
    std::vector<float> in(blockSize), out(8 * blockSize);
    // Counts on through warm-up into the timed calls, so the library is fed consecutive blocks
    // with no restart between the two.
    int b = 0;
    const auto block = [&] {
        const double* samples = bench::testLoop().block(b++);
        // The library takes float samples while the loop holds doubles; this conversion is inside
        // the timed block.
        for (int i = 0; i < blockSize; ++i) in[std::size_t(i)] = static_cast<float>(samples[i]);
        const float* channels[1] = {in.data()};
        stretcher.process(channels, blockSize, false);
        float* outs[1] = {out.data()};
        // A real-time stretcher may have nothing ready after one block and more than a block after
        // another, so it is drained until empty and output cannot pile up. Each retrieve is capped
        // at the 4096 frames out can hold and overwrites the previous one.
        while (stretcher.available() > 0)
            stretcher.retrieve(outs, std::min<std::size_t>(std::size_t(stretcher.available()), out.size()));
        benchmark::DoNotOptimize(out[0]);
    };
    for (int warm = 0; warm < 64; ++warm) block();
    bench::WorstBlock worst("BM_RubberBandBlocks");
    for (auto _ : state) worst.time(block);
}
BENCHMARK(BM_RubberBandBlocks)->Iterations(10000);
#endif

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        // Any name not listed falls through to the magnitude-only aim, so a costlier new stage
        // needs its own line. Null means that no aim is printed.
        const auto aimOf = [](const std::string& name) -> const char* {
            if (name == "PitchShift") return "at most 2.5";
            if (name == "ComplexClosure" || name == "BinDelay") return "at most 3";
            if (name == "FormantCepstral") return "at most 3.5";
            if (name == "PartialFilter" || name == "NoiseFilter") return "at most 1.5";
            if (name == "PhaseShift" || name == "Convolve" || name == "Diffuse") return "at most 1";
            if (name == "PolarClosure" || name == "FormantSmoothing") return nullptr;
            return "at most 0.25";
        };
        for (const int n : {2048, 4096}) {
            const std::string size = std::to_string(n);
            const auto transforms = r.cpu("BM_Transforms/" + size);
            const auto copy = r.cpu("BM_FrameCopy/" + size);
            // A benchmark filter can leave out either reference, and without both there is nothing
            // to subtract or divide by.
            if (!transforms || !copy) continue;
            std::printf("N = %d: transforms %.2f us, frame copy %.3f of them\n", n, *transforms / 1e3, *copy / *transforms);
            std::vector<StageKind> kinds = stageKinds();
            // The null maker marks this row: it selects the BM_StereoDiffuse name and a fixed aim
            // below. That benchmark runs only at 2048, so the row is dropped for 4096.
            kinds.push_back({"StereoDiffuse (both channels)", nullptr});
            for (const StageKind& kind : kinds) {
                const std::string name = kind.make ? "BM_Stage/" + kind.name + "/" + size : "BM_StereoDiffuse/" + size;
                const auto stage = r.cpu(name);
                if (!stage) continue;
                // The copy is taken off before dividing. With transforms of 20 us, a copy of 1 us
                // and a stage run of 6 us, the ratio is (6 - 1) / 20 = 0.25, against 0.3 with the
                // copy left in.
                const auto [low, high] = r.realRatioRange(name, "BM_Transforms/" + size, (*stage - *copy) / *transforms);
                const char* aim = kind.make ? aimOf(kind.name) : "at most 1";
                // A null aim is replaced by two empty strings, because passing null to %s is
                // undefined.
                std::printf("  %-30s %.3f of the transforms without the copy (%.3f with it; real-time range %.3f to %.3f)%s%s\n",
                            kind.name.c_str(), (*stage - *copy) / *transforms, *stage / *transforms, low, high,
                            aim ? "; aim " : "", aim ? aim : "");
            }
        }
        if (const auto chain = r.cpu("BM_PitchChainBlocks")) {
            bench::printBlockShares("Pitch-shifting chain 2048/512", *chain, bench::WorstBlock::runs("BM_PitchChainBlocks"),
                                    "worst at most 5 %");
#if FUZZMOOR_HAVE_RUBBERBAND
            // Nested in the chain's branch, since the comparison needs both results; a run
            // filtered to the library alone prints no block shares.
            if (const auto peer = r.cpu("BM_RubberBandBlocks")) {
                bench::printBlockShares("Phase-vocoder library, faster engine, 1.5", *peer, bench::WorstBlock::runs("BM_RubberBandBlocks"));
                r.printRatioWithRange("Chain mean block / library mean block", "BM_PitchChainBlocks", "BM_RubberBandBlocks", "at most 1");
            }
#else
            std::printf("The phase-vocoder library was not found at configure time: the chain is measured alone\n");
#endif
        }
    });
}
