#pragma once
// The results of a batch of render jobs, in the order the jobs finish, while
// the batch renders on threads of its own ("brellin.nrtjob", one per job that
// may render at once). Rendering is under way from the moment the stream
// exists, whether or not anyone reads it.
//
//   NRTResultStream results = host->renderConcurrent(jobs, 4);
//   while (std::optional<NRTResult> result = results.next()) use(*result);
//
// The first job that fails stops the batch: no job starts after it, a render
// already begun runs to its end (its file is written, its result is not
// delivered), and once those renders are over next() rethrows the failure
// unchanged, after the results that came before it. cancel() stops the batch
// the same way, and next() answers the end from then on, without error.
// Destroying the stream cancels it and returns once the renders begun have
// ended; no thread of the batch outlives it.
#include "BrellinSynth/Host/NRTResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

struct NRTJob;

class NRTResultStream {
public:
    /// Renders one job on the calling thread (a batch thread).
    using RenderJob = std::function<NRTResult(const NRTJob& job, int index)>;

    /// Renders `jobs` with `render`, at most `limit` (at least 1) at once. A
    /// batch without jobs makes no thread and ends at once. Throws
    /// std::system_error only when the system refuses every thread.
    NRTResultStream(std::vector<NRTJob> jobs, int limit, RenderJob render);
    /// A stream that has ended.
    NRTResultStream();
    ~NRTResultStream();
    NRTResultStream(NRTResultStream&& other) noexcept;
    /// Cancels and waits for the batch this stream held before.
    NRTResultStream& operator=(NRTResultStream&& other) noexcept;
    NRTResultStream(const NRTResultStream&) = delete;
    NRTResultStream& operator=(const NRTResultStream&) = delete;

    /// Blocks until the next result and returns it; none at the end. Rethrows
    /// what ended the batch once the results before it are taken (once).
    std::optional<NRTResult> next();
    /// No job starts from now on, and next() answers the end. Any thread.
    void cancel();

private:
    struct Batch;
    void finish() noexcept;

    std::unique_ptr<Batch> _batch;
};

}  // namespace brellin
