// What the session's recording and tuner taps cost on the render thread.
// Recording: one block of the stereo output tap and the mono input tap (bus
// reads, the recorders' pass-through and ring copies) against a memcpy of the
// same frames from the buses into a ring; aim at most 2x. Tuner: one TunerTap
// block against the same work written plainly (a Direct Form I low-pass loop on
// the bus, then FreqTracker alone on its output), both for the mean block and
// for the block that runs an analysis (every fourth: 2048 input samples); aim
// at most 1.1x for the tap's own overhead. The closing note also gives the
// analysis block as a share of the 10.67 ms block period.
#include "BrellinFuzzmoor/Session/RecordTap.h"
#include "BrellinFuzzmoor/Session/TunerTap.h"
#include "BrellinFuzzmoor/Generators/TunerPitchCapture.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/DirectFormI.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int inputBus = 2;  // after the two outputs
constexpr int recordedChannels = 3;  // two outputs and the input
constexpr std::int64_t ringFrames = fuzzmoor::RecordTap::ringFrames;
constexpr int blocksPerAnalysis = 4;  // 2048 input samples
constexpr int signalBlocks = 64;
constexpr double blockPeriodNs = 1e9 * blockSize / bench::applicationSampleRate;

const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("sessiontapbench");
    return instance;
}

/// A guitar-like 110 Hz with a few harmonics, `signalBlocks` blocks long, looped.
std::vector<float> guitar() {
    std::vector<float> x(static_cast<std::size_t>(blockSize * signalBlocks));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / bench::applicationSampleRate;
        double s = 0.0;
        for (int k = 1; k <= 6; ++k) s += std::sin(2.0 * std::numbers::pi * 110.0 * k * t) / k;
        x[i] = static_cast<float>(0.3 * s);
    }
    return x;
}

/// Block `b` of the looped signal onto `bus`, as the driver puts the input there.
void feed(SynthesisEngine& engine, int bus, const std::vector<float>& signal, std::int64_t b) {
    const std::size_t start = static_cast<std::size_t>((b % signalBlocks) * blockSize);
    std::memcpy(engine.audioBus(bus), signal.data() + start, sizeof(float) * blockSize);
}

// ---- Recording --------------------------------------------------------------------------

void BM_RecordTaps(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    const std::vector<float> signal = guitar();
    for (int bus = 0; bus < recordedChannels; ++bus) feed(*engine, bus, signal, bus);
    auto output = std::make_shared<fuzzmoor::RecordTap>(fuzzmoor::RecordTap::Parameters{
        .firstBusIndex = 0, .channelCount = 2, .fileURL = folder().file("output.wav"), .recordSampleRate = 48000.0});
    auto input = std::make_shared<fuzzmoor::RecordTap>(fuzzmoor::RecordTap::Parameters{
        .firstBusIndex = inputBus, .channelCount = 1, .fileURL = folder().file("input.wav"), .recordSampleRate = 48000.0});
    output->rebuildGraph();
    input->rebuildGraph();
    const auto outputRoots = output->outputGenerators();
    const auto inputRoots = input->outputGenerators();
    // The writers wait; a ring about to overflow is emptied (one store), so
    // every block takes the ring path.
    output->diskOut()->setWriterPausedForTesting(true);
    input->diskOut()->setWriterPausedForTesting(true);
    const SynthGraph graph(engine.get(), 0, blockSize);
    std::int64_t queued = 0;
    for (auto _ : state) {
        if (queued + blockSize > ringFrames) {
            output->diskOut()->discardRingForTesting();
            input->diskOut()->discardRingForTesting();
            queued = 0;
        }
        engine->advanceSegmentSerial();
        for (const auto& root : outputRoots) benchmark::DoNotOptimize(root->calculatedSamples(graph, blockSize).channel(0));
        for (const auto& root : inputRoots) benchmark::DoNotOptimize(root->calculatedSamples(graph, blockSize).channel(0));
        queued += blockSize;
    }
    output->diskOut()->discardRingForTesting();
    input->diskOut()->discardRingForTesting();
    if (output->diskOut()->droppedFrames() != 0 || input->diskOut()->droppedFrames() != 0)
        state.SkipWithError("blocks were dropped: the ring path was not measured");
    output->diskOut()->close();
    input->diskOut()->close();
    engine->stop();
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_RecordTaps);

/// The same frames copied from the buses into a float ring per channel.
void BM_MemcpyIntoRing(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    const std::vector<float> signal = guitar();
    for (int bus = 0; bus < recordedChannels; ++bus) feed(*engine, bus, signal, bus);
    std::vector<float> ring(static_cast<std::size_t>(recordedChannels * ringFrames));
    std::int64_t position = 0;
    for (auto _ : state) {
        for (int c = 0; c < recordedChannels; ++c)
            std::memcpy(ring.data() + c * ringFrames + position, engine->audioBus(c), sizeof(float) * blockSize);
        position = (position + blockSize) & (ringFrames - 1);
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    engine->stop();
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_MemcpyIntoRing);

// ---- Tuner ------------------------------------------------------------------------------

/// What the plain reference's loop writes and its tracker reads.
class HeldBlock final : public AudioGenerator {
public:
    HeldBlock() : AudioGenerator(1) {}
    double* samples() { return _result.channel(0); }
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        return finish(graph, count);
    }
};

/// One block of the tap, or of the plain reference, on the looped input.
class TunerRender {
public:
    explicit TunerRender(bool tap) : _engine(bench::startedApplicationEngine()), _signal(guitar()), _graph(_engine.get(), 0, blockSize) {
        if (tap) {
            _tap = std::make_shared<fuzzmoor::TunerTap>(fuzzmoor::TunerTap::Parameters{
                .inputBusIndex = inputBus, .scratchControlBus = _engine->busAllocator().allocateControlBus(1)});
            _tap->rebuildGraph();
            _roots = _tap->outputGenerators();
        } else {
            _held = std::make_shared<HeldBlock>();
            _tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
                .in = _held,
                .fftSize = fuzzmoor::TunerPitchCapture::frameSize,
                .minFreq = fuzzmoor::TunerPitchCapture::lowestFrequency,
                .maxFreq = fuzzmoor::TunerPitchCapture::highestFrequency,
                .decimation = fuzzmoor::TunerPitchCapture::decimation});
            _filter.k = RBJLowPass::design(fuzzmoor::TunerTap::lowPassFrequency, fuzzmoor::TunerTap::lowPassQ,
                                    bench::applicationSampleRate);
        }
    }
    ~TunerRender() { _engine->stop(); }

    void block() {
        feed(*_engine, inputBus, _signal, _block++);
        _engine->advanceSegmentSerial();
        if (_tap) {
            for (const auto& root : _roots) benchmark::DoNotOptimize(root->calculatedSamples(_graph, blockSize).channel(0));
            return;
        }
        _filter.run(_engine->audioBus(inputBus), _held->samples(), _count);
        benchmark::DoNotOptimize(_tracker->calculatedSamples(_graph, blockSize).channel(0));
    }
    /// Whether the next block ends with an analysis.
    bool analysisNext() const { return _block % blocksPerAnalysis == blocksPerAnalysis - 1; }
    double reading() const {
        if (_tap) return _tap->pitchCapture()->publishedFrequency();
        return _tracker->calculatedSamples(_graph, blockSize).channel(0)[blockSize - 1];
    }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::vector<float> _signal;
    SynthGraph _graph;
    std::int64_t _block = 0;
    std::shared_ptr<fuzzmoor::TunerTap> _tap;
    std::vector<std::shared_ptr<Generator>> _roots;
    std::shared_ptr<HeldBlock> _held;
    std::shared_ptr<FreqTracker> _tracker;
    bench::DirectFormI _filter;
    // The block length is only known at run time, as in the render.
    volatile int _count = blockSize;
};

/// Blocks rendered before timing, so that the tracker's window is full of the input.
constexpr int warmUpBlocks = 4 * blocksPerAnalysis;

void meanBlock(benchmark::State& state, bool tap) {
    TunerRender render(tap);
    for (int b = 0; b < warmUpBlocks; ++b) render.block();
    for (auto _ : state) render.block();
    if (std::abs(render.reading() - 110.0) > 1.0) state.SkipWithError("the tuner does not read the 110 Hz input");
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Times only the block that ends with an analysis, by hand, since pausing the
// timer around the three blocks before it would cost more than they do.
void analysisBlock(benchmark::State& state, bool tap) {
    TunerRender render(tap);
    for (int b = 0; b < warmUpBlocks; ++b) render.block();
    for (auto _ : state) {
        while (!render.analysisNext()) render.block();
        const auto start = std::chrono::steady_clock::now();
        render.block();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (std::abs(render.reading() - 110.0) > 1.0) state.SkipWithError("the tuner does not read the 110 Hz input");
}

void BM_TunerTapMeanBlock(benchmark::State& state) { meanBlock(state, true); }
void BM_PlainTunerMeanBlock(benchmark::State& state) { meanBlock(state, false); }
void BM_TunerTapAnalysisBlock(benchmark::State& state) { analysisBlock(state, true); }
void BM_PlainTunerAnalysisBlock(benchmark::State& state) { analysisBlock(state, false); }
BENCHMARK(BM_TunerTapMeanBlock);
BENCHMARK(BM_PlainTunerMeanBlock);
BENCHMARK(BM_TunerTapAnalysisBlock)->UseManualTime();
BENCHMARK(BM_PlainTunerAnalysisBlock)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("Recording taps (stereo output + mono input) / memcpy of the frames into a ring",
                     "BM_RecordTaps", "BM_MemcpyIntoRing", "at most 2");
        r.printRatio("TunerTap mean block / biquad loop + FreqTracker", "BM_TunerTapMeanBlock",
                     "BM_PlainTunerMeanBlock", "at most 1.1");
        const auto tap = r.real("BM_TunerTapAnalysisBlock");
        const auto plain = r.real("BM_PlainTunerAnalysisBlock");
        if (tap && plain && *plain > 0.0)
            std::printf("TunerTap analysis block / biquad loop + FreqTracker: %.3f (aim: at most 1.1)\n", *tap / *plain);
        if (tap)
            std::printf("TunerTap analysis block / the %.2f ms block period: %.2f %%\n", blockPeriodNs / 1e6,
                        100.0 * *tap / blockPeriodNs);
    });
}
