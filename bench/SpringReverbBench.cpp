// What the spring reverb costs over the arithmetic it stands for: one
// SpringReverb::Audio, mono and stereo, over 512-frame blocks of a plucked
// string (48 kHz, warm state, constant controls), against one hand-written
// loop per case that keeps the same rings at the same lengths and does the
// same double-precision steps in the same order: pre-delay, loop delay, eight
// allpasses, damping low-pass and the mix, both sides in one loop.
//
// The plucked string is the board's test loop (an impulse stepping a
// four-note sequence that plucks a noise-excited string), rendered once
// before anything is timed. Before timing, each reference must give
// the generator's output bit for bit, so both do the same work.
//
// Closing note: each spring should take at most 1.3x its fused loop.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Reverb/SpringReverb.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;

// The spring's controls: a long-ish decay, audible drip, some damping, a
// third wet; the amplifiers' 5 ms pre-delay.
constexpr double decay = 2.0;
constexpr double tension = 0.6;
constexpr double damping = 0.3;
constexpr double mix = 0.35;
constexpr double preDelay = 0.005;

// Three seconds of the test loop: nine plucks, every pitch of the sequence.
constexpr int signalBlocks = 282;
// Blocks compared with the reference before timing: past the first wet sample
// and a few trips round the loop.
constexpr int checkedBlocks = 40;

const bench::PluckedString& signal() {
    static const bench::PluckedString samples(signalBlocks);
    return samples;
}

const double* signalBlock(int b) { return signal().block(b); }

// ---- The reference: the tank written out in one loop ----------------------

constexpr int sideCount = 2;
constexpr int stages = SpringReverb::allpassCount;

/// trunc(v + 0.5), and 1 below 2, as the spring sizes its rings.
int ringSize(double v) { return std::max(1, static_cast<int>(v + 0.5)); }

template <int Sides>
class FusedSpring {
public:
    FusedSpring() {
        constexpr std::array<int, stages> primes = {37, 41, 47, 53, 59, 67, 73, 79};
        const double ratio = sampleRate / 44100.0;
        _preDelaySize = ringSize(preDelay * sampleRate) + 1;
        _loopSize = ringSize(0.05 * sampleRate);
        _totalLoopSamples = _loopSize;
        int slots = _preDelaySize + sideCount * _loopSize;
        for (int side = 0; side < sideCount; ++side)
            for (int k = 0; k < stages; ++k) {
                _sizes[side][k] = ringSize(primes[k] * ratio) + 7 * side;
                slots += _sizes[side][k];
                if (side == 0) _totalLoopSamples += _sizes[side][k];
            }
        // Every ring in one array: the pre-delay, each side's loop, each
        // side's eight allpasses.
        _memory.assign(static_cast<std::size_t>(slots), 0.0);
        double* next = _memory.data();
        _preDelay = next;
        next += _preDelaySize;
        for (int side = 0; side < sideCount; ++side) {
            _loop[side] = next;
            next += _loopSize;
            for (int k = 0; k < stages; ++k) {
                _rings[side][k] = next;
                next += _sizes[side][k];
            }
        }
    }

    /// One block of `x` into `out` (one array per side).
    void render(const double* x, std::array<double*, sideCount> out) {
        // The controls, read once per block as the generator reads them.
        const double t = bench::opaque(decay);
        const double g = std::min(std::exp(-6.907755278982137 * _totalLoopSamples / (std::max(t, 0.001) * sampleRate)), 0.999);
        const double c = 0.9 * std::clamp(bench::opaque(tension), 0.0, 1.0);
        const double d = 0.95 * std::clamp(bench::opaque(damping), 0.0, 1.0);
        const double wet = std::clamp(bench::opaque(mix), 0.0, 1.0);
        const double dry = 1.0 - wet;
        const auto flushed = [](double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; };

        // The state in locals for the loop.
        int preDelayPos = _preDelayPos;
        std::array<int, sideCount> loopPos = _loopPos;
        std::array<std::array<int, stages>, sideCount> pos = _pos;
        std::array<double, sideCount> lowpass = _lowpass;
        for (int i = 0; i < blockSize; ++i) {
            _preDelay[preDelayPos] = x[i];
            if (++preDelayPos == _preDelaySize) preDelayPos = 0;
            const double p = _preDelay[preDelayPos];
            for (int side = 0; side < Sides; ++side) {
                _loop[side][loopPos[side]] = flushed(p + g * lowpass[side]);
                if (++loopPos[side] == _loopSize) loopPos[side] = 0;
                double s = _loop[side][loopPos[side]];
                for (int k = 0; k < stages; ++k) {
                    double& b = _rings[side][k][pos[side][k]];
                    const double y = b - c * s;
                    b = flushed(s + c * y);
                    if (++pos[side][k] == _sizes[side][k]) pos[side][k] = 0;
                    s = y;
                }
                lowpass[side] = flushed(d * lowpass[side] + (1.0 - d) * s);
                out[side][i] = s * wet + x[i] * dry;
            }
        }
        _preDelayPos = preDelayPos;
        _loopPos = loopPos;
        _pos = pos;
        _lowpass = lowpass;
    }

private:
    std::vector<double> _memory;
    double* _preDelay = nullptr;
    int _preDelaySize = 0;
    int _preDelayPos = 0;
    std::array<double*, sideCount> _loop{};
    int _loopSize = 0;
    std::array<int, sideCount> _loopPos{};
    std::array<std::array<double*, stages>, sideCount> _rings{};
    std::array<std::array<int, stages>, sideCount> _sizes{};
    std::array<std::array<int, stages>, sideCount> _pos{};
    std::array<double, sideCount> _lowpass{};
    double _totalLoopSamples = 0.0;
};

std::shared_ptr<SpringReverb::Audio> makeSpring(bool stereo) {
    return std::make_shared<SpringReverb::Audio>(SpringReverb::Parameters{
        .input = std::make_shared<bench::PluckedBlocks>(signal()),
        .decay = decay,
        .tension = tension,
        .damping = damping,
        .mix = mix,
        .preDelay = preDelay,
        .sampleRate = sampleRate,
        .stereo = stereo});
}

template <int Sides>
void runSpring(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto spring = makeSpring(Sides == 2);
    constexpr int sides = Sides;

    // The first blocks against the reference, bit for bit.
    FusedSpring<Sides> fused;
    std::vector<double> expected(static_cast<std::size_t>(sideCount) * blockSize);
    for (int b = 0; b < checkedBlocks; ++b) {
        engine->advanceSegmentSerial();
        const BlockResult out = spring->calculatedSamples(graph, blockSize);
        fused.render(signalBlock(b), {expected.data(), expected.data() + blockSize});
        for (int side = 0; side < sides; ++side) {
            if (std::memcmp(out.channel(side), expected.data() + side * blockSize, sizeof(double) * blockSize) != 0) {
                state.SkipWithError("the spring does not sound as the fused loop");
                return;
            }
        }
    }

    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = spring->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(sides - 1)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

template <int Sides>
void runFused(benchmark::State& state) {
    FusedSpring<Sides> fused;
    std::vector<double> out(static_cast<std::size_t>(sideCount) * blockSize);
    int block = 0;
    for (auto _ : state) {
        fused.render(signalBlock(block), {out.data(), out.data() + blockSize});
        block = (block + 1) % signalBlocks;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_SpringReverbMono(benchmark::State& state) { runSpring<1>(state); }
BENCHMARK(BM_SpringReverbMono);

void BM_FusedSpringMono(benchmark::State& state) { runFused<1>(state); }
BENCHMARK(BM_FusedSpringMono);

void BM_SpringReverbStereo(benchmark::State& state) { runSpring<2>(state); }
BENCHMARK(BM_SpringReverbStereo);

void BM_FusedSpringStereo(benchmark::State& state) { runFused<2>(state); }
BENCHMARK(BM_FusedSpringStereo);

}  // namespace

int main(int argc, char** argv) {
    signal();  // rendered before anything is timed
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("SpringReverb mono / fused loop", "BM_SpringReverbMono", "BM_FusedSpringMono", "at most 1.3");
        r.printRatio("SpringReverb stereo / fused loop", "BM_SpringReverbStereo", "BM_FusedSpringStereo", "at most 1.3");
    });
}
