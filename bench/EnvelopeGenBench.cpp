// What the envelope generator costs per block. Its incremental curves (a
// rotating phasor for sine, a running product for custom -4) against the
// look-up fed a sample-time ramp over the same envelope, which evaluates the
// closed form per sample: aim at least 3x faster. And a lin segment against a
// fused loop of a + r (k + 1) / N: aim at most 1.5x.
#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"
#include "BrellinSynth/Generators/Envelopes/EnvelopePoll.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
// Long enough that no timed block reaches the segment's end.
constexpr double segmentSeconds = 100000.0;

Envelope oneSegment(EnvelopeCurve curve) {
    return Envelope(Envelope::Breakpoints{.levels = {0.0, 1.0}, .durations = {segmentSeconds}, .curves = {curve}});
}

/// The seconds of each sample since the start, running on from block to block.
class SampleTime final : public AudioGenerator {
public:
    SampleTime() : AudioGenerator(1) {}
    BlockResult computeSamples(const SynthGraph&, int count) override {
        double* out = _result.channel(0);
        for (int i = 0; i < count; ++i) out[i] = static_cast<double>(++_n) / bench::applicationSampleRate;
        return _result.view();
    }

private:
    std::int64_t _n = 0;
};

void BM_EnvelopeGenSine(benchmark::State& state) {
    bench::runPulled(state, EnvelopeGen::Audio::make({.envelope = oneSegment(EnvelopeCurve::sine)}), 4);
}
void BM_EnvelopePollSine(benchmark::State& state) {
    bench::runPulled(state,
                     std::make_shared<EnvelopePoll::Audio>(EnvelopePoll::Parameters{
                         .envelope = oneSegment(EnvelopeCurve::sine), .time = std::make_shared<SampleTime>()}),
                     4);
}
void BM_EnvelopeGenCustom(benchmark::State& state) {
    bench::runPulled(state, EnvelopeGen::Audio::make({.envelope = oneSegment(EnvelopeCurve::custom(-4.0))}), 4);
}
void BM_EnvelopePollCustom(benchmark::State& state) {
    bench::runPulled(state,
                     std::make_shared<EnvelopePoll::Audio>(EnvelopePoll::Parameters{
                         .envelope = oneSegment(EnvelopeCurve::custom(-4.0)), .time = std::make_shared<SampleTime>()}),
                     4);
}
void BM_EnvelopeGenLin(benchmark::State& state) {
    bench::runPulled(state, EnvelopeGen::Audio::make({.envelope = oneSegment(EnvelopeCurve::lin)}), 4);
}

/// a + r (k + 1) / N, with the position carried from block to block.
void BM_FusedLinLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    const double a = 0.0;
    const double r = 1.0;
    const double n = segmentSeconds * bench::applicationSampleRate;
    std::int64_t k = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = a + r * static_cast<double>(++k) / n;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

BENCHMARK(BM_EnvelopeGenSine);
BENCHMARK(BM_EnvelopePollSine);
BENCHMARK(BM_EnvelopeGenCustom);
BENCHMARK(BM_EnvelopePollCustom);
BENCHMARK(BM_EnvelopeGenLin);
BENCHMARK(BM_FusedLinLoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("EnvelopePoll sine / EnvelopeGen sine", "BM_EnvelopePollSine", "BM_EnvelopeGenSine",
                              "at least 3");
        r.printRatioWithRange("EnvelopePoll custom -4 / EnvelopeGen custom -4", "BM_EnvelopePollCustom",
                              "BM_EnvelopeGenCustom", "at least 3");
        r.printRatioWithRange("EnvelopeGen lin / fused loop", "BM_EnvelopeGenLin", "BM_FusedLinLoop", "at most 1.5");
    });
}
