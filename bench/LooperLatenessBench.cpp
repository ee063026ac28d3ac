// How early the four-track looper's beat-quantised steps post their stamps,
// on a real audio server: the engine on the JACK backend of the test
// command's server (FUZZMOOR_JACK_SERVER) at 120 bpm, the looper alone on a
// board with the tempo clock, synced begins and closes pressed a tenth of a
// beat after a beat (so each waits most of a beat on its routine, which posts
// the stamps a lead before the beat). For every step: how far before its
// beat the stamps were posted, and whether they came too late for it (the
// step then moves to a later sample). Reports the minimum and median lead and
// the late count (aim: none). A report, not a ratio; without a server it says
// so and measures nothing.
//
// 200 steps by default (100 loops, about 100 s); FUZZMOOR_LOOPER_LATENESS_STEPS
// sets another count (CTest runs a few).
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brellin;

struct Report {
    std::size_t steps = 0;
    std::size_t late = 0;
    double minimumLeadMs = 0.0;
    double medianLeadMs = 0.0;
};
std::optional<Report> gReport;

std::size_t stepCount() {
    const char* text = std::getenv("FUZZMOOR_LOOPER_LATENESS_STEPS");
    const long value = text ? std::strtol(text, nullptr, 10) : 200;
    return value >= 2 ? static_cast<std::size_t>(value) : 200;
}

/// Runs the main thread's work until `done` holds; false after a minute.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::MainExecutor::current().pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_LooperStampLead(benchmark::State& state) {
    const char* server = std::getenv("FUZZMOOR_JACK_SERVER");
    if (server == nullptr) {
        for (auto _ : state) {
        }
        state.SkipWithError("FUZZMOOR_JACK_SERVER is not set: no JACK server to run on");
        return;
    }
    SynthesisEngineConfig config = bench::applicationConfig();
    config.driver = std::make_unique<CoreAudioDriver>(std::make_shared<platform::JackAudioBackend>(
        platform::JackAudioBackend::Options{.serverName = std::string(server)}));
    config.controlBlockSize = 64;
    config.numInputChannels = 1;
    config.numOutputChannels = 2;
    auto engine = SynthesisEngine::make(std::move(config));
    auto clock = std::make_shared<BrellinClock>(engine, 120.0);
    auto board = std::make_shared<fuzzmoor::PedalBoard>(engine, clock);
    auto looper = std::dynamic_pointer_cast<fuzzmoor::LooperPedal>(fuzzmoor::PedalRegistry::makePedal("Looper"));
    board->add(looper);
    engine->start();

    std::vector<double> leads;
    std::size_t late = 0;
    const std::size_t steps = stepCount();
    const double samplesPerMs = engine->sampleRate() / 1000.0;
    for (auto _ : state) {
        while (leads.size() < steps) {
            for (const auto phase : {fuzzmoor::LooperTransportState::recordingMaster, fuzzmoor::LooperTransportState::playing}) {
                // A tenth of a beat past a beat: the step waits most of a beat.
                const double beat = clock->currentBeat();
                const double pressAt = std::floor(beat) + 1.1;
                if (!pumpUntil([&] { return clock->currentBeat() >= pressAt; })) break;
                looper->pressLoop();
                if (!pumpUntil([&] { return looper->transportState() == phase; })) break;
                const auto step = looper->lastTransportStep();
                if (!step) break;
                leads.push_back(static_cast<double>(step->beat - step->postedAt) / samplesPerMs);
                if (step->sampleTime != step->beat) ++late;
            }
            if (looper->transportState() != fuzzmoor::LooperTransportState::playing) break;
            looper->resetLoop();
        }
    }
    board->teardown();
    engine->stop();
    if (leads.size() < steps) {
        state.SkipWithError("a step did not come to pass within a minute");
        return;
    }
    std::vector<double> sorted = leads;
    std::sort(sorted.begin(), sorted.end());
    gReport = Report{.steps = leads.size(),
                     .late = late,
                     .minimumLeadMs = sorted.front(),
                     .medianLeadMs = sorted[sorted.size() / 2]};
    state.counters["late"] = static_cast<double>(late);
    state.counters["min lead ms"] = sorted.front();
}
BENCHMARK(BM_LooperStampLead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter&) {
        if (!gReport) {
            std::printf("Looper stamps: not measured (no JACK server)\n");
            return;
        }
        std::printf("Looper stamps over %zu synced begins and closes at 120 bpm: posted at least %.1f ms before "
                    "their beat, %.1f ms at the median; %zu came too late for it (aim: none)\n",
                    gReport->steps, gReport->minimumLeadMs, gReport->medianLeadMs, gReport->late);
    });
}
