// The tuner against a peer's: the six open strings of a guitar in standard
// tuning (E2 A2 D3 G3 B3 E4: 82.41, 110, 146.83, 196, 246.94, 329.63 Hz), each
// a plucked string's tone of 2 s written to one WAV, played through our
// rig's tuner and through the peer tuner plug-in (gxtuner, from
// guitarix-lv2, through the shared offline LV2 host). At the end of each
// string both readings are taken; the summary gives, per string, our
// reading's note and cents and the difference in cents between the peer's
// frequency and ours. Aim: within 2 cents of the peer on every string.
//
// Timing is reported too: the CPU per block of our rig with the tuner
// engaged against the peer's run(). The peer analyses on a thread of its own,
// which that figure does not see, so it flatters the peer.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace brellin::bench;
using brellin::bench::peer::blockSize;
using brellin::bench::peer::sampleRate;
using brellin::bench::peer::threadCpuSeconds;

constexpr const char* peerUri = "http://guitarix.sourceforge.net/plugins/gxtuner#tuner";
constexpr std::array<double, 6> strings{82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
constexpr double secondsPerString = 2.0;
constexpr int blocksPerString = static_cast<int>(secondsPerString * sampleRate / blockSize);

/// One string's pluck: a few decaying harmonics, as a guitar string sounds.
std::vector<float> pluck(double hertz) {
    std::vector<float> tone(static_cast<std::size_t>(blocksPerString) * blockSize);
    for (std::size_t n = 0; n < tone.size(); ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        double sample = 0.0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic)
            sample += std::exp(-t * (0.6 + 0.5 * harmonic)) / harmonic *
                      std::sin(2.0 * std::numbers::pi * hertz * harmonic * t);
        tone[n] = static_cast<float>(0.3 * sample);
    }
    return tone;
}

const std::vector<std::vector<float>>& openStrings() {
    static const std::vector<std::vector<float>> all = [] {
        std::vector<std::vector<float>> made;
        for (const double hertz : strings) made.push_back(pluck(hertz));
        return made;
    }();
    return all;
}

struct Readings {
    std::array<std::optional<double>, 6> ours{};
    std::array<std::optional<double>, 6> theirs{};
    double oursCpu = 0.0;
    double theirsCpu = 0.0;
};

Readings& readings() {
    static Readings kept;
    return kept;
}

/// Our rig: live input 0 into an empty rig with the tuner engaged; the
/// caller is the render thread.
void BM_OurTuner(benchmark::State& state) {
    const platform::ScopedFlushToZero flushToZero;
    auto config = applicationConfig();
    config.controlBlockSize = 64;
    const auto engine = brellin::SynthesisEngine::make(std::move(config));
    const auto rig = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0));
    engine->start();
    rig->toggleTunerEngaged();
    if (!rig->tunerEngaged.get()) {
        state.SkipWithError("the tuner did not engage");
        return;
    }
    for (auto _ : state) {
        double cpu = 0.0;
        for (std::size_t s = 0; s < strings.size(); ++s) {
            const auto& tone = openStrings()[s];
            for (int b = 0; b < blocksPerString; ++b) {
                const std::span<const float> channel(tone.data() + static_cast<std::size_t>(b) * blockSize, blockSize);
                const double start = threadCpuSeconds();
                engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
                cpu += threadCpuSeconds() - start;
            }
            readings().ours[s] = rig->currentPitchHz();
        }
        readings().oursCpu = cpu;
        state.SetIterationTime(cpu);
    }
    rig->toggleTunerEngaged();
    engine->stop();
}

/// The peer analyses on a thread of its own and publishes its frequency
/// later: it is played at the pace of real time, as a device would play it,
/// so its analysis keeps up with the strings.
void BM_PeerTuner(benchmark::State& state) {
    const platform::ScopedFlushToZero flushToZero;
    PeerPlugin tuner(peerUri);
    tuner.activate();
    const auto period = std::chrono::nanoseconds(static_cast<long>(1e9 * blockSize / sampleRate));
    for (auto _ : state) {
        double cpu = 0.0;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t s = 0; s < strings.size(); ++s) {
            const auto& tone = openStrings()[s];
            for (int b = 0; b < blocksPerString; ++b) {
                tuner.feedMono(tone.data() + static_cast<std::size_t>(b) * blockSize);
                const double start = threadCpuSeconds();
                tuner.process();
                cpu += threadCpuSeconds() - start;
                next += period;
                std::this_thread::sleep_until(next);
            }
            const double frequency = tuner.control("FREQ");
            readings().theirs[s] = frequency > 0.0 ? std::optional<double>(frequency) : std::nullopt;
        }
        readings().theirsCpu = cpu;
        state.SetIterationTime(cpu);
    }
}

void printSummary(const MedianReporter& r) {
    static const char* names[] = {"E2", "A2", "D3", "G3", "B3", "E4"};
    const Readings& seen = readings();
    double worst = 0.0;
    bool compared = false;
    for (std::size_t s = 0; s < strings.size(); ++s) {
        std::printf("%s (%.2f Hz): ", names[s], strings[s]);
        if (seen.ours[s]) {
            const auto reading = fuzzmoor::ui::readingOfFrequency(*seen.ours[s]);
            std::printf("ours %.3f Hz, %s %+.2f cents", *seen.ours[s], reading.noteName.c_str(), reading.cents);
        } else {
            std::printf("ours: no reading");
        }
        if (seen.theirs[s]) {
            std::printf("; peer %.3f Hz", *seen.theirs[s]);
            if (seen.ours[s]) {
                const double difference = 1200.0 * std::log2(*seen.ours[s] / *seen.theirs[s]);
                worst = std::max(worst, std::abs(difference));
                compared = true;
                std::printf("; ours - peer %+.2f cents", difference);
            }
        }
        std::printf("\n");
    }
    if (compared) std::printf("Largest difference from the peer: %.2f cents (aim: within 2)\n", worst);
    r.printRatioWithRange("Tuner CPU, ours (rig with the tuner engaged) / peer", "BM_OurTuner", "BM_PeerTuner");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_OurTuner", BM_OurTuner)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (const auto missing = PeerPlugin::unavailable(peerUri))
        std::printf("Peer unavailable: %s; measuring ours alone\n", missing->c_str());
    else
        benchmark::RegisterBenchmark("BM_PeerTuner", BM_PeerTuner)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    return runWithSummary(argc, argv, printSummary);
}
