/*
 * Renders a batch of jobs on a few threads and queues the results for next(). Each worker loops in
 * work(): it claims an index under the lock, renders without it, then stores a result or the first
 * failure and signals `changed`, on which next() waits. The batch is over for the reader when
 * `running` reaches zero and the queue is empty. The threads refer to the Batch by plain
 * reference, so it lives on the heap, keeps its address when the stream is moved, and is freed
 * only once no thread is left.
 */
#include "BrellinSynth/Host/NRTResultStream.h"

#include "BrellinSynth/Host/NRTJob.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace brellin {

struct NRTResultStream::Batch {
    Batch(std::vector<NRTJob> jobs_, RenderJob render_) : jobs(std::move(jobs_)), render(std::move(render_)) {}

    void work();

    // Const, so workers read both without the lock; `render` may be called by several threads at
    // once.
    const std::vector<NRTJob> jobs;
    const RenderJob render;

    std::mutex lock;  // everything below
    std::condition_variable changed;
    std::deque<NRTResult> results;
    std::exception_ptr error;
    bool errorDelivered = false;
    std::size_t nextJob = 0;
    int running = 0;  // threads that have not finished yet
    // A failure and a cancellation both set this: no job starts once it is set.
    bool stopped = false;
    bool cancelled = false;

    std::vector<std::thread> threads;
};

void NRTResultStream::Batch::work() {
    // Linux keeps 15 characters of a thread name: this one has exactly that.
    pthread_setname_np(pthread_self(), "brellin.nrtjob");
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard hold(lock);
            if (stopped || nextJob >= jobs.size()) break;
            index = nextJob++;
        }
        // A begun render runs to its end, whatever happens meanwhile.
        std::optional<NRTResult> result;
        std::exception_ptr failure;
        try {
            result = render(jobs[index], static_cast<int>(index));
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard hold(lock);
            if (failure) {
                if (!error) error = std::move(failure);
                stopped = true;
            } else if (!error) {
                // Once a job has failed, later results are not delivered.
                results.push_back(std::move(*result));
            }
        }
        changed.notify_all();
    }
    {
        std::lock_guard hold(lock);
        // Counted down only after this thread's last outcome is stored, so a reader that sees zero
        // and an empty queue has missed nothing.
        --running;
    }
    changed.notify_all();
}

NRTResultStream::NRTResultStream() = default;

NRTResultStream::NRTResultStream(std::vector<NRTJob> jobs, int limit, RenderJob render) {
    if (jobs.empty()) return;
    platform::precondition(limit >= 1, "a batch renders at least one job at a time");
    const std::size_t threads = std::min(jobs.size(), static_cast<std::size_t>(limit));
    _batch = std::make_unique<Batch>(std::move(jobs), std::move(render));
    Batch& batch = *_batch;
    // Counts every planned thread before the first one starts, since a worker may finish and count
    // itself down while the loop below still runs.
    batch.running = static_cast<int>(threads);
    batch.threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            batch.threads.emplace_back([&batch] { batch.work(); });
        } catch (const std::system_error&) {
            // The batch renders on the threads it got; with none, nothing started.
            {
                std::lock_guard hold(batch.lock);
                // Takes off the threads that never started, or next() would wait for them forever:
                // with 4 planned and a failure at i == 2, 2 are taken off.
                batch.running -= static_cast<int>(threads - i);
            }
            if (i == 0) {
                _batch.reset();
                throw;
            }
            break;
        }
    }
}

NRTResultStream::~NRTResultStream() { finish(); }

NRTResultStream::NRTResultStream(NRTResultStream&& other) noexcept : _batch(std::move(other._batch)) {}

NRTResultStream& NRTResultStream::operator=(NRTResultStream&& other) noexcept {
    if (this != &other) {
        // The old threads must be joined before their batch is replaced, because destroying a
        // joinable std::thread ends the program.
        finish();
        _batch = std::move(other._batch);
    }
    return *this;
}

void NRTResultStream::finish() noexcept {
    if (!_batch) return;
    cancel();
    // Joined without holding the lock, which the workers still need to store their outcome and
    // leave.
    for (std::thread& thread : _batch->threads) thread.join();
    _batch.reset();
}

void NRTResultStream::cancel() {
    if (!_batch) return;
    {
        std::lock_guard hold(_batch->lock);
        _batch->cancelled = true;
        _batch->stopped = true;
    }
    _batch->changed.notify_all();
}

std::optional<NRTResult> NRTResultStream::next() {
    if (!_batch) return std::nullopt;
    Batch& batch = *_batch;
    std::unique_lock hold(batch.lock);
    for (;;) {
        // Tested ahead of the queue, so results still waiting are not delivered after a
        // cancellation.
        if (batch.cancelled) return std::nullopt;
        if (!batch.results.empty()) {
            NRTResult result = std::move(batch.results.front());
            batch.results.pop_front();
            return result;
        }
        // The end, or the failure, once every begun render is over.
        if (batch.running == 0) {
            if (batch.error && !batch.errorDelivered) {
                batch.errorDelivered = true;
                std::rethrow_exception(batch.error);
            }
            return std::nullopt;
        }
        batch.changed.wait(hold);
    }
}

}  // namespace brellin
