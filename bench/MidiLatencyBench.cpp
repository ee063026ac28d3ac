// How long a MIDI event takes from the JACK cycle that carries it to the
// engine client's handler, over a JACK server: a player client writes one
// note-on per cycle into "BrellinIn" and stamps the moment it wrote it on
// JACK's clock, and the handler stamps each arrival on the same clock. Reports the median and the 99th percentile against one
// period. Needs the server the test command starts (FUZZMOOR_JACK_SERVER);
// without one it says so and measures nothing.
#include "BrellinSynth/Midi/MIDI.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t eventCount = 400;

// Writes one note-on at the start of each cycle while armed, and keeps the
// time it wrote it; everything it touches is made beforehand.
struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<jack_time_t> writtenAt = std::vector<jack_time_t>(eventCount);
    std::atomic<bool> armed{false};
    std::atomic<std::size_t> written{0};

    static int process(jack_nframes_t n, void* arg) {
        auto& self = *static_cast<Player*>(arg);
        void* buffer = jack_port_get_buffer(self.port, n);
        jack_midi_clear_buffer(buffer);
        const std::size_t i = self.written.load(std::memory_order_relaxed);
        if (!self.armed.load(std::memory_order_acquire) || i == eventCount)
            return 0;
        const unsigned char note[3] = {0x90, static_cast<unsigned char>(i & 0x7F), 100};
        jack_midi_event_write(buffer, 0, note, sizeof note);
        self.writtenAt[i] = jack_get_time();
        self.written.store(i + 1, std::memory_order_release);
        return 0;
    }
};

struct Result {
    double medianMs = 0;
    double p99Ms = 0;
    double periodMs = 0;
};
std::optional<Result> gResult;

void BM_ReceiveToHandlerLatency(benchmark::State& state) {
    if (std::getenv("FUZZMOOR_JACK_SERVER") == nullptr) {
        state.SkipWithError("FUZZMOOR_JACK_SERVER is not set: no JACK server to measure over");
        for (auto _ : state) {
        }
        return;
    }
    Player player;
    jack_status_t status{};
    player.client = jack_client_open("fz-latency-player", JackNoStartServer, &status);
    if (player.client == nullptr) {
        state.SkipWithError("no JACK server answers");
        for (auto _ : state) {
        }
        return;
    }
    player.port = jack_port_register(player.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(player.client, &Player::process, &player);
    jack_activate(player.client);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<jack_time_t> arrivals;
    arrivals.reserve(eventCount);
    {
        brellin::MIDI midi(brellin::SynthesisEngine::make(brellin::bench::applicationConfig()), "FuzzmoorLatency",
                           std::make_shared<platform::JackMidiBackend>());
        midi.addHandler("stamp", [&](const brellin::MIDIMessage&, const brellin::BrellinMessageContext&) {
            const jack_time_t now = jack_get_time();
            std::lock_guard lock(mutex);
            arrivals.push_back(now);
            changed.notify_all();
        });
        midi.start();  // connects every source, the player's port among them
        for (auto _ : state) {
            player.armed.store(true, std::memory_order_release);
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return arrivals.size() == eventCount; }))
                state.SkipWithError("not every event arrived");
        }
    }
    const std::size_t written = player.written.load();
    jack_deactivate(player.client);
    std::vector<double> latencies;
    for (std::size_t i = 0; i < std::min(written, arrivals.size()); ++i)
        latencies.push_back((static_cast<double>(arrivals[i]) - static_cast<double>(player.writtenAt[i])) / 1000.0);
    const double period = 1000.0 * jack_get_buffer_size(player.client) / jack_get_sample_rate(player.client);
    jack_client_close(player.client);
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    gResult = Result{latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], period};
    state.counters["median_ms"] = gResult->medianMs;
    state.counters["p99_ms"] = gResult->p99Ms;
    state.counters["period_ms"] = period;
}

BENCHMARK(BM_ReceiveToHandlerLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter&) {
        if (!gResult) {
            std::printf("receive-to-handler latency: not measured (no JACK server)\n");
            return;
        }
        std::printf("receive-to-handler latency over %zu events: median %.3f ms, 99th percentile %.3f ms "
                    "(aim: median below one period, %.2f ms)\n",
                    eventCount, gResult->medianMs, gResult->p99Ms, gResult->periodMs);
    });
}
