#include "Platform/ForkJoinPool.h"

#include "Platform/FlushToZero.h"
#include "Platform/Futex.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// Nested runs and runs from several threads each need a slot; sixteen covers
// any parallel-group nesting a board builds. Beyond that a run goes serial.
constexpr std::size_t jobSlotCount = 16;

// Checks of a flag before blocking on it, each followed by a pause (20 to 40 ns
// on current cores): some tens of microseconds, enough to catch back-to-back
// groups within one render block without a wake-up system call, short enough
// not to hold a core through the idle rest of the block.
constexpr int spinChecks = 1000;

void cpuRelax() noexcept {
#if defined(__x86_64__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// One published run. The slot lives in the pool, not on the caller's stack,
// so a worker's last touch (leaving, waking the owner) can never reach freed
// memory. A worker reads the task only after it has joined (`helpers`) and
// seen the job open; the owner closes the job and waits for `helpers` to fall
// to zero before the slot is reused, so no worker runs a stale task.
struct alignas(64) JobSlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> open{false};
    ForkJoinPool::TaskFunction function = nullptr;
    void* context = nullptr;
    std::size_t count = 0;
    alignas(64) std::atomic<std::size_t> next{0};
    alignas(64) std::atomic<std::uint32_t> helpers{0};
    std::atomic<bool> ownerSleeping{false};
};

// Returns whether any index ran here.
bool runIndices(JobSlot& slot) noexcept {
    bool ran = false;
    for (;;) {
        const std::size_t index = slot.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= slot.count) return ran;
        slot.function(slot.context, index);
        ran = true;
    }
}

void leave(JobSlot& slot) noexcept {
    if (slot.helpers.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        slot.ownerSleeping.load(std::memory_order_seq_cst))
        futexWake(slot.helpers, 1);
}

void waitForHelpers(JobSlot& slot) noexcept {
    for (int i = 0; i < spinChecks; ++i) {
        if (slot.helpers.load(std::memory_order_acquire) == 0) return;
        cpuRelax();
    }
    for (;;) {
        slot.ownerSleeping.store(true, std::memory_order_seq_cst);
        const std::uint32_t helpers = slot.helpers.load(std::memory_order_seq_cst);
        if (helpers == 0) break;
        futexWait(slot.helpers, helpers);
    }
    slot.ownerSleeping.store(false, std::memory_order_relaxed);
}

}  // namespace

struct ForkJoinPool::State {
    std::array<JobSlot, jobSlotCount> slots;
    // Bumped on every publication (and on shutdown); idle workers sleep on it.
    alignas(64) std::atomic<std::uint32_t> epoch{0};
    alignas(64) std::atomic<std::uint32_t> sleepers{0};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint32_t> started{0};
    std::atomic<std::size_t> realtimeWorkers{0};
    int priority = defaultRealtimePriority;
    std::vector<std::thread> workers;

    JobSlot* acquireSlot() noexcept {
        for (auto& slot : slots) {
            if (!slot.taken.load(std::memory_order_relaxed) &&
                !slot.taken.exchange(true, std::memory_order_acquire))
                return &slot;
        }
        return nullptr;
    }

    // Joins every open job in turn; returns whether any index ran here.
    bool helpOpenJobs() noexcept {
        bool ran = false;
        for (auto& slot : slots) {
            if (!slot.open.load(std::memory_order_relaxed)) continue;
            slot.helpers.fetch_add(1, std::memory_order_seq_cst);
            if (slot.open.load(std::memory_order_seq_cst)) {
                setRealtimeThreadMark(true);
                ran = runIndices(slot) || ran;
                setRealtimeThreadMark(false);
            }
            leave(slot);
        }
        return ran;
    }

    void workerMain() noexcept {
        enableFlushToZero();
        if (requestRealtimePriority(priority)) realtimeWorkers.fetch_add(1, std::memory_order_relaxed);
        started.fetch_add(1, std::memory_order_release);
        started.notify_all();

        for (;;) {
            const std::uint32_t seen = epoch.load(std::memory_order_seq_cst);
            if (stopping.load(std::memory_order_seq_cst)) return;
            if (helpOpenJobs()) continue;

            bool published = false;
            for (int i = 0; i < spinChecks && !published; ++i) {
                published = epoch.load(std::memory_order_relaxed) != seen;
                cpuRelax();
            }
            if (published) continue;

            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (epoch.load(std::memory_order_seq_cst) == seen) futexWait(epoch, seen);
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    void publish(std::size_t wakeCount) noexcept {
        epoch.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) != 0)
            futexWake(epoch, static_cast<int>(std::min<std::size_t>(wakeCount, INT_MAX)));
    }
};

ForkJoinPool::ForkJoinPool(std::size_t workerCount, int realtimePriority) : _state(std::make_unique<State>()) {
    _state->priority = realtimePriority;
    _state->workers.reserve(workerCount);
    try {
        for (std::size_t i = 0; i < workerCount; ++i) {
            _state->workers.emplace_back([state = _state.get()] { state->workerMain(); });
            const std::string name = "ForkJoin " + std::to_string(i);
            ::pthread_setname_np(_state->workers.back().native_handle(), name.substr(0, 15).c_str());
        }
    } catch (...) {
        stopWorkers();  // the system refused a thread: join the ones that started
        throw;
    }
    // Wait for every worker's priority request so realtimeWorkerCount() is final.
    for (;;) {
        const std::uint32_t started = _state->started.load(std::memory_order_acquire);
        if (started == workerCount) break;
        _state->started.wait(started, std::memory_order_acquire);
    }
}

ForkJoinPool::~ForkJoinPool() {
    for (const auto& slot : _state->slots)
        precondition(!slot.taken.load(std::memory_order_acquire), "ForkJoinPool destroyed during a run");
    stopWorkers();
}

void ForkJoinPool::stopWorkers() noexcept {
    _state->stopping.store(true, std::memory_order_seq_cst);
    _state->publish(INT_MAX);
    for (auto& worker : _state->workers) worker.join();
}

std::size_t ForkJoinPool::workerCount() const noexcept { return _state->workers.size(); }

std::size_t ForkJoinPool::realtimeWorkerCount() const noexcept {
    return _state->realtimeWorkers.load(std::memory_order_relaxed);
}

void ForkJoinPool::runErased(std::size_t count, TaskFunction function, void* context) noexcept {
    State& state = *_state;
    JobSlot* slot = count > 1 && !state.workers.empty() ? state.acquireSlot() : nullptr;
    if (slot == nullptr) {
        for (std::size_t i = 0; i < count; ++i) function(context, i);
        return;
    }

    slot->function = function;
    slot->context = context;
    slot->count = count;
    // Index 0 is the caller's own: it takes part even when the workers are
    // quick enough to claim everything else.
    slot->next.store(1, std::memory_order_relaxed);
    slot->open.store(true, std::memory_order_seq_cst);
    state.publish(count - 1);

    function(context, 0);
    runIndices(*slot);

    slot->open.store(false, std::memory_order_seq_cst);
    waitForHelpers(*slot);
    slot->taken.store(false, std::memory_order_release);
}

}  // namespace platform
