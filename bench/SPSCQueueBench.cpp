// SPSCQueue push plus pop, in ns per item, on one thread and across a
// producer and a consumer thread, next to two references: the textbook ring
// (sequentially consistent counters side by side, no cached copies) and a
// mutex around a deque.
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Item = std::int64_t;
// A power of two, which TextbookRing needs because it wraps its indices with a mask instead of a
// division.
constexpr std::int64_t capacity = 1024;

// For one producer and one consumer: only enqueue() stores _write and only dequeue() stores _read,
// so neither needs a compare-and-swap. Both counters grow without wrapping to the ring size, so
// their difference is the number of items held.
class TextbookRing {
public:
    explicit TextbookRing(std::int64_t cap) : _slots(std::make_unique<Item[]>(static_cast<std::size_t>(cap))), _mask(cap - 1) {}
    bool enqueue(Item&& item) {
        const std::int64_t w = _write.load();
        // Full once the difference reaches the capacity: with 1024 slots, w = 1024 and r = 0 give
        // 1024 > 1023, and the push fails without touching a slot.
        if (w - _read.load() > _mask) return false;
        _slots[static_cast<std::size_t>(w & _mask)] = item;
        // Stored after the slot is written, since this makes the item visible to the consumer; the
        // other order would let it read a stale slot.
        _write.store(w + 1);
        return true;
    }
    std::optional<Item> dequeue() {
        const std::int64_t r = _read.load();
        if (r == _write.load()) return std::nullopt;
        Item item = _slots[static_cast<std::size_t>(r & _mask)];
        // Stored after the item is copied out, because it hands the slot back to the producer for
        // overwriting.
        _read.store(r + 1);
        return item;
    }

private:
    std::unique_ptr<Item[]> _slots;
    std::int64_t _mask;
    std::atomic<std::int64_t> _write{0};
    std::atomic<std::int64_t> _read{0};
};

class MutexDequeQueue {
public:
    explicit MutexDequeQueue(std::int64_t cap) : _capacity(static_cast<std::size_t>(cap)) {}
    bool enqueue(Item&& item) {
        std::lock_guard lock(_mutex);
        // The deque could grow, so this check bounds it as the ring is bounded.
        if (_items.size() >= _capacity) return false;
        _items.push_back(item);
        return true;
    }
    std::optional<Item> dequeue() {
        std::lock_guard lock(_mutex);
        if (_items.empty()) return std::nullopt;
        Item item = _items.front();
        _items.pop_front();
        return item;
    }

private:
    std::mutex _mutex;
    std::deque<Item> _items;
    std::size_t _capacity;
};

void reportPerItem(benchmark::State& state, std::int64_t items) {
    state.SetItemsProcessed(items);
    // An inverted rate is time per item: 1000 items in 2 µs show as 2 ns.
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Bursts of 64 pushes then 64 pops, so the ring really cycles through its slots.
template <typename Queue>
void oneThread(benchmark::State& state) {
    Queue queue(capacity);
    // Well below the capacity, and every burst is drained, so the ring's pushes never meet a full
    // queue; sixteen bursts go once round its 1024 slots.
    constexpr int burst = 64;
    std::int64_t items = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            Item item = i;
            benchmark::DoNotOptimize(queue.enqueue(std::move(item)));
        }
        for (int i = 0; i < burst; ++i) benchmark::DoNotOptimize(queue.dequeue());
        items += burst;
    }
    reportPerItem(state, items);
}

// Each iteration streams a million items from a producer thread to this one.
template <typename Queue>
void twoThreads(benchmark::State& state) {
    constexpr std::int64_t perIteration = 1 << 20;
    std::int64_t items = 0;
    for (auto _ : state) {
        Queue queue(capacity);
        std::thread producer([&] {
            for (std::int64_t i = 0; i < perIteration;) {
                Item item = i;
                // A full queue leaves i unchanged, so the same value is tried again, spinning, and
                // no item is lost.
                if (queue.enqueue(std::move(item))) ++i;
            }
        });
        std::int64_t received = 0;
        std::int64_t sum = 0;
        while (received < perIteration) {
            if (auto item = queue.dequeue()) {
                sum += *item;
                ++received;
            }
        }
        // The producer holds the queue by reference, so it must end before the iteration destroys
        // it.
        producer.join();
        benchmark::DoNotOptimize(sum);
        items += perIteration;
    }
    reportPerItem(state, items);
}

void SPSCQueue_OneThread(benchmark::State& state) { oneThread<brellin::SPSCQueue<Item>>(state); }
void TextbookRing_OneThread(benchmark::State& state) { oneThread<TextbookRing>(state); }
void MutexDeque_OneThread(benchmark::State& state) { oneThread<MutexDequeQueue>(state); }
void SPSCQueue_TwoThreads(benchmark::State& state) { twoThreads<brellin::SPSCQueue<Item>>(state); }
void TextbookRing_TwoThreads(benchmark::State& state) { twoThreads<TextbookRing>(state); }
void MutexDeque_TwoThreads(benchmark::State& state) { twoThreads<MutexDequeQueue>(state); }

BENCHMARK(SPSCQueue_OneThread);
BENCHMARK(TextbookRing_OneThread);
BENCHMARK(MutexDeque_OneThread);
// Wall-clock time, as the work is spread over two threads and the main thread's CPU time would
// miss the producer's share.
BENCHMARK(SPSCQueue_TwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextbookRing_TwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MutexDeque_TwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
