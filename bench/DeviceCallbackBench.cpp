// What a device callback costs around the engine's render, and how evenly the
// null device paces its callbacks.
//
// AdapterCallback: one device period through the block-size adapter with a
// renderer that only copies its input block to its output block, 2 in and
// 2 out, block 512, at periods 512 (pass-through), 256, 441 and 1024. Beside
// it, MemcpyCallback copies the same device bytes (period x 2 in + 2 out) with
// memcpy; the adapter's own run reports the ratio to that as `vs_memcpy`.
//
// NullDevicePacing: a short run of the null device on the real clock; the
// mean and largest distance of callback times from their deadlines (counted
// from the first callback), in microseconds.
#include "Platform/Audio/BlockSizeAdapter.h"
#include "Platform/Audio/NullAudioBackend.h"
#include "Platform/WakeSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t blockSize = 512;
constexpr std::uint32_t channels = 2;

class CopyRenderer final : public platform::BlockSizeAdapter::Renderer {
public:
    void renderBlock(const float* const* input, float* const* output) noexcept override {
        for (std::uint32_t c = 0; c < channels; ++c)
            std::memcpy(output[c], input[c], blockSize * sizeof(float));
    }
};

// Device and scratch arrays in one arena, each a cache line aligned and a
// few lines apart, so no two start a multiple of 4 KiB apart: loads and
// stores that alias in the low address bits would slow one side of the
// comparison for reasons that have nothing to do with the adapter.
struct DeviceBuffers {
    explicit DeviceBuffers(std::uint32_t period)
        : stride((period + 64 + 15) / 16 * 16), arena(stride * (4 * channels) + 16, 0.25f) {
        float* base = arena.data() + (16 - reinterpret_cast<std::uintptr_t>(arena.data()) / sizeof(float) % 16) % 16;
        for (std::uint32_t c = 0; c < channels; ++c) {
            inputs[c] = base + stride * c;
            outputs[c] = base + stride * (channels + c);
            scratch[c] = base + stride * (2 * channels + c);
            scratch[channels + c] = base + stride * (3 * channels + c);
        }
    }
    std::size_t stride;
    std::vector<float> arena;
    const float* inputs[channels]{};
    float* outputs[channels]{};
    float* scratch[2 * channels]{};
};

// The bytes a device callback moves: each input channel in, each output
// channel out.
void memcpyCallback(DeviceBuffers& b, std::uint32_t period) {
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::memcpy(b.scratch[c], b.inputs[c], period * sizeof(float));
        std::memcpy(b.outputs[c], b.scratch[channels + c], period * sizeof(float));
    }
    benchmark::DoNotOptimize(b.outputs[0]);
    benchmark::ClobberMemory();
}

double memcpyNanosecondsPerCallback(DeviceBuffers& b, std::uint32_t period) {
    constexpr int reps = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        memcpyCallback(b, period);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / reps;
}

void AdapterCallback(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    platform::BlockSizeAdapter adapter(blockSize, channels, channels, 1024);
    CopyRenderer renderer;
    DeviceBuffers buffers(period);
    std::int64_t callbacks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        adapter.process(buffers.inputs, buffers.outputs, period, renderer);
        benchmark::DoNotOptimize(buffers.outputs[0]);
        benchmark::ClobberMemory();
        ++callbacks;
    }
    const double adapterNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<std::int64_t>(callbacks, 1));
    const double memcpyNs = memcpyNanosecondsPerCallback(buffers, period);
    state.SetItemsProcessed(callbacks * period);
    state.counters["ns_per_callback"] = adapterNs;
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["vs_memcpy"] = adapterNs / memcpyNs;
    state.counters["latency"] = adapter.latencyFrames();
}
BENCHMARK(AdapterCallback)->Arg(512)->Arg(256)->Arg(441)->Arg(1024);

void MemcpyCallback(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    DeviceBuffers buffers(period);
    for (auto _ : state)
        memcpyCallback(buffers, period);
    state.SetItemsProcessed(state.iterations() * period);
}
BENCHMARK(MemcpyCallback)->Arg(512)->Arg(256)->Arg(441)->Arg(1024);

// Stamps each callback on the steady clock into storage reserved up front.
class StampingCallback final : public platform::AudioDeviceCallback {
public:
    explicit StampingCallback(std::size_t count) : stamps(count) {}

    void deviceCallback(const float* const*, std::uint32_t, float* const*, std::uint32_t,
                        std::uint32_t) noexcept override {
        const std::size_t n = taken.load(std::memory_order_relaxed);
        if (n >= stamps.size())
            return;
        stamps[n] = std::chrono::steady_clock::now();
        taken.store(n + 1, std::memory_order_release);
        if (n + 1 == stamps.size())
            done.signal();
    }

    std::vector<std::chrono::steady_clock::time_point> stamps;
    std::atomic<std::size_t> taken{0};
    platform::WakeSignal done;
};

void NullDevicePacing(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    const double rate = 48000.0;
    double meanUs = 0.0, maxUs = 0.0;
    for (auto _ : state) {
        platform::NullAudioBackend backend;
        StampingCallback callback(count);
        platform::AudioStreamRequest request;
        request.outputChannels = 2;
        request.sampleRate = rate;
        request.periodFrames = period;
        auto stream = backend.open(request, callback);
        stream->start();
        while (callback.taken.load(std::memory_order_acquire) < count)
            callback.done.waitFor(std::chrono::seconds(1));
        stream->stop();

        const double periodNs = period * 1e9 / rate;
        double sum = 0.0;
        maxUs = 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            const double actual = std::chrono::duration<double, std::nano>(callback.stamps[k] - callback.stamps[0]).count();
            const double deviation = std::abs(actual - static_cast<double>(k) * periodNs) / 1000.0;
            sum += deviation;
            maxUs = std::max(maxUs, deviation);
        }
        meanUs = sum / static_cast<double>(count);
    }
    state.counters["mean_dev_us"] = meanUs;
    state.counters["max_dev_us"] = maxUs;
    state.counters["callbacks"] = static_cast<double>(count);
}
BENCHMARK(NullDevicePacing)->Args({512, 100})->Args({128, 300})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
