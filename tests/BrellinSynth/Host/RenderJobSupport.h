#pragma once
// What the render-job tests share: a job synthesizer with a live parameter
// writing a sine per output, a probe that puts a job's render under the
// audio-thread guard and counts the jobs in flight, and meeting points with a
// deadline that only catches a hang.
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Host/NRTJob.h"
#include "tests/support/AllocationGuard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

/// A sine on every output it is given (frequency and amplitude per output),
/// all scaled by its live parameter "amplitude" (1 unless moved).
class SineJobSynth final : public brellin::SynthesizerBase {
public:
    struct Tone {
        double frequency;
        double amplitude;
    };

    explicit SineJobSynth(std::vector<Tone> tones) : _tones(std::move(tones)) {}

    brellin::LiveParam amplitude{this, "amplitude", 1.0};

    void build() override {
        for (std::size_t c = 0; c < _tones.size(); ++c) {
            auto sine = std::make_shared<brellin::OscSin::Audio>(
                brellin::OscSin::Parameters{.freq = _tones[c].frequency, .mul = _tones[c].amplitude});
            output(brellin::ValidBus(static_cast<std::int64_t>(c)), sine * amplitude.node());
        }
    }

private:
    std::vector<Tone> _tones;
};

/// Counts jobs in flight and the most seen at once.
struct FlightCounter {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void enter() {
        const int n = now.fetch_add(1) + 1;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void leave() { now.fetch_sub(1); }
};

/// Added by a job's build. From the end of the job's first block to its last
/// block the rendering thread is under the audio-thread guard (the build and
/// the driver's setup before, and the file's completion after, allocate as
/// they may), and the job counts itself out of `counter` on its last block
/// (and in on its first, when `countInOnFirstBlock`).
class JobProbe final : public brellin::Synthesizer {
public:
    JobProbe(std::int64_t totalFrames, FlightCounter* counter = nullptr, bool countInOnFirstBlock = true)
        : _totalFrames(totalFrames), _counter(counter), _countInOnFirstBlock(countInOnFirstBlock) {}

    void evaluate(const brellin::SynthGraph& graph, int count) override {
        const std::int64_t end = graph.segmentSampleTime + count;
        if (end == graph.engine->blockSize()) {
            if (_counter != nullptr && _countInOnFirstBlock) _counter->enter();
            AllocationGuard::markThisThread(true);
        }
        if (end == _totalFrames) {
            AllocationGuard::markThisThread(false);
            if (_counter != nullptr) _counter->leave();
            _ended.store(true);
        }
    }

    bool ended() const { return _ended.load(); }

private:
    std::int64_t _totalFrames;
    FlightCounter* _counter;
    bool _countInOnFirstBlock;
    std::atomic<bool> _ended{false};
};

/// The frames a job renders: its duration rounded up to whole blocks.
inline std::int64_t jobFrames(const brellin::NRTJob& job) {
    return brellin::NRTDriver::planRender(job.duration, job.sampleRate, job.blockSize, job.numOutputChannels,
                                          job.format)
        .frameTotal;
}

/// Long enough for any wait to be a hang, never a slow machine.
inline constexpr std::chrono::seconds hangDeadline{60};

/// The threads of this process.
inline std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

/// True once the process has `count` threads again. A joined thread leaves
/// the task list a moment after its join returns, so the count is awaited;
/// the deadline only catches a thread that stays.
inline bool waitForThreadCount(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + hangDeadline;
    while (threadCount() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

/// Opened once; every waiter passes from then on.
class Gate {
public:
    void open() {
        {
            std::lock_guard hold(_lock);
            _open = true;
        }
        _changed.notify_all();
    }
    /// False when the deadline passed first.
    bool wait() {
        std::unique_lock hold(_lock);
        return _changed.wait_for(hold, hangDeadline, [&] { return _open; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _open = false;
};

/// `count` parties meet: each waits until all have arrived.
class Rendezvous {
public:
    explicit Rendezvous(int count) : _left(count) {}
    /// False when the deadline passed before everyone arrived.
    bool arriveAndWait() {
        std::unique_lock hold(_lock);
        if (--_left <= 0) _changed.notify_all();
        return _changed.wait_for(hold, hangDeadline, [&] { return _left <= 0; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _left;
};

}  // namespace fuzzmoor::test
