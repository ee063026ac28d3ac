// ForkJoinPool::run round trips against a fork-join on std::barrier with the
// same threads and against running the same tasks serially; and the task cost
// from which the pool beats serial (counter "crossoverIterations").
#include "Platform/ForkJoinPool.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// k steps of a dependent multiply-add: a task whose cost scales with k.
float work(std::size_t index, std::int64_t iterations) {
    float x = static_cast<float>(index);
    for (std::int64_t i = 0; i < iterations; ++i) x = x * 0.999f + 0.001f;
    return x;
}

struct alignas(64) Slot {
    float value = 0.0f;
};

// The caller plus count - 1 threads meet at a start barrier, each runs its
// task, and all meet again at an end barrier.
class BarrierForkJoin {
public:
    explicit BarrierForkJoin(std::size_t threads) : _start(static_cast<std::ptrdiff_t>(threads)),
                                                    _end(static_cast<std::ptrdiff_t>(threads)) {
        for (std::size_t t = 1; t < threads; ++t) {
            _threads.emplace_back([this, t] {
                for (;;) {
                    _start.arrive_and_wait();
                    if (_stop.load(std::memory_order_relaxed)) return;
                    _taskFunction(_taskObject, t);
                    _end.arrive_and_wait();
                }
            });
        }
    }
    ~BarrierForkJoin() {
        _stop = true;
        _start.arrive_and_wait();
        for (auto& t : _threads) t.join();
    }

    template <typename Task>
    void run(Task task) {
        _taskObject = &task;
        _taskFunction = [](void* object, std::size_t i) { (*static_cast<Task*>(object))(i); };
        _start.arrive_and_wait();
        task(0);
        _end.arrive_and_wait();
    }

private:
    std::barrier<> _start;
    std::barrier<> _end;
    std::atomic<bool> _stop{false};
    void* _taskObject = nullptr;
    void (*_taskFunction)(void*, std::size_t) = nullptr;
    std::vector<std::thread> _threads;
};

void ForkJoinPoolRun(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    platform::ForkJoinPool pool(count - 1);
    std::array<Slot, 8> out{};
    for (auto _ : state) pool.run(count, [&](std::size_t i) { out[i].value += 1.0f; });
    benchmark::DoNotOptimize(out);
}

void BarrierRun(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    BarrierForkJoin forkJoin(count);
    std::array<Slot, 8> out{};
    for (auto _ : state) forkJoin.run([&](std::size_t i) { out[i].value += 1.0f; });
    benchmark::DoNotOptimize(out);
}

void SerialRun(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::array<Slot, 8> out{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) out[i].value += 1.0f;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out);
}

constexpr std::size_t workTasks = 4;

void ForkJoinPoolWork(benchmark::State& state) {
    platform::ForkJoinPool pool(workTasks - 1);
    std::array<Slot, workTasks> out{};
    for (auto _ : state) pool.run(workTasks, [&](std::size_t i) { out[i].value = work(i, state.range(0)); });
    benchmark::DoNotOptimize(out);
}

void SerialWork(benchmark::State& state) {
    std::array<Slot, workTasks> out{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < workTasks; ++i) out[i].value = work(i, state.range(0));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out);
}

// The smallest per-task iteration count (powers of two) at which four tasks on
// the pool finish sooner than the same four in a row on one thread.
void Crossover(benchmark::State& state) {
    platform::ForkJoinPool pool(workTasks - 1);
    std::array<Slot, workTasks> out{};
    using Clock = std::chrono::steady_clock;
    auto timeOf = [](auto&& body) {
        constexpr int rounds = 2000;
        for (int r = 0; r < rounds / 10; ++r) body();  // warm up
        const auto begin = Clock::now();
        for (int r = 0; r < rounds; ++r) body();
        return (Clock::now() - begin) / rounds;
    };
    std::int64_t crossover = -1;
    for (auto _ : state) {
        crossover = -1;
        for (std::int64_t k = 1; k <= (std::int64_t{1} << 16); k *= 2) {
            const auto pooled =
                timeOf([&] { pool.run(workTasks, [&](std::size_t i) { out[i].value = work(i, k); }); });
            const auto serial = timeOf([&] {
                for (std::size_t i = 0; i < workTasks; ++i) out[i].value = work(i, k);
                benchmark::ClobberMemory();
            });
            if (pooled < serial) {
                crossover = k;
                break;
            }
        }
    }
    benchmark::DoNotOptimize(out);
    state.counters["crossoverIterations"] = static_cast<double>(crossover);
}

}  // namespace

BENCHMARK(ForkJoinPoolRun)->DenseRange(1, 8);
BENCHMARK(BarrierRun)->DenseRange(1, 8);
BENCHMARK(SerialRun)->DenseRange(1, 8);
BENCHMARK(ForkJoinPoolWork)->RangeMultiplier(4)->Range(1, 1 << 14);
BENCHMARK(SerialWork)->RangeMultiplier(4)->Range(1, 1 << 14);
BENCHMARK(Crossover)->Iterations(1)->Unit(benchmark::kMillisecond);
