#pragma once
// Event lists on a stepping-driver engine (48 kHz, block 512, a manual clock,
// the test thread as main thread) with the processes the event-list tests
// play: each body adds, at the head of its group, a synth writing a constant
// into both channels of its route bus; amplitude 1 without a lag, so a
// process adds exactly its constant from its first sample to outputs 0 and 1.
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/BrellinProcessContext.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedSteps.h"
#include "tests/support/NodeTreeQueries.h"

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {

/// Full level from the first sample, held at node 1 until released, then a
/// 0.05 s fall. The envelope generator plays a segment before the release
/// node to its end even when the gate closes early, so the first segment
/// (flat at 1) is kept shorter than any release the tests give.
inline brellin::Envelope heldEnvelope() {
    return brellin::Envelope(
        brellin::Envelope::Breakpoints{.levels = {1, 1, 0}, .durations = {0.5, 0.05}, .releaseNode = 1});
}

/// Full level on the first sample, then a fall over `decay` seconds.
inline brellin::Envelope percussiveEnvelope(double decay) {
    return brellin::Envelope(brellin::Envelope::Breakpoints{.levels = {1, 1, 0}, .durations = {0, decay}});
}

/// Adds a constant writer per route channel at the head of the group.
inline brellin::BrellinProcess::Body constantBody(float value) {
    return [value](std::shared_ptr<brellin::BrellinProcessContext> context) -> platform::MainTask {
        std::vector<std::shared_ptr<brellin::Synthesizer>> writers;
        for (std::int64_t c = 0; c < context->numChannels(); ++c)
            writers.push_back(std::make_shared<ConstantWriter>(static_cast<int>(context->routeBus().index + c), value));
        context->add(writers, brellin::BrellinProcessContext::Position::head());
        co_return;
    };
}

struct EventListRig {
    explicit EventListRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust = {}) : rig(std::move(adjust)) {
        rig.engine->start();
        rig.driver->setGuardRenderThread(true);
    }
    ~EventListRig() { rig.driver->setGuardRenderThread(false); }

    std::shared_ptr<brellin::BrellinProcess> process(const std::string& id, float value, brellin::Envelope envelope) {
        auto made = std::make_shared<brellin::BrellinProcess>(brellin::BrellinProcess::Parameters{
            .id = id,
            .envelope = std::move(envelope),
            .amp = 1.0,
            .ampLag = 0.0,
            .numChannels = 2,
            .procOut = std::int64_t{0},
            .body = constantBody(value),
            .onFinished = [this, id] { freedAt[id].push_back(rig.engine->currentTime()); }});
        processes.push_back(made);
        return made;
    }
    std::shared_ptr<brellin::BrellinProcess> pad(const std::string& id = "pad") { return process(id, 0.1f, heldEnvelope()); }
    std::shared_ptr<brellin::BrellinProcess> bass(const std::string& id = "bass") { return process(id, 0.2f, heldEnvelope()); }
    std::shared_ptr<brellin::BrellinProcess> hit(const std::string& id = "hit") {
        return process(id, 0.3f, percussiveEnvelope(0.1));
    }
    std::shared_ptr<brellin::BrellinProcess> drone(const std::string& id = "drone") {
        return process(id, 0.05f, heldEnvelope());
    }

    /// The four processes by base id, for lists built from files.
    std::map<std::string, brellin::BrellinEventList::ProcessFactory> factories() {
        return {{"pad", [this](const std::string& id) { return pad(id); }},
                {"bass", [this](const std::string& id) { return bass(id); }},
                {"hit", [this](const std::string& id) { return hit(id); }},
                {"drone", [this](const std::string& id) { return drone(id); }}};
    }

    /// e0 starts pad; e1 starts bass; e2 starts hit and drone and releases
    /// pad; e3 releases bass; e4 releases drone.
    std::vector<brellin::BrellinEvent> fiveEvents() {
        auto p = pad(), b = bass(), h = hit(), d = drone();
        return {{.starts = {p}}, {.starts = {b}}, {.starts = {h, d}, .releases = {p}}, {.releases = {b}}, {.releases = {d}}};
    }

    brellin::BrellinEventList::Parameters parameters(std::string id, std::vector<brellin::BrellinEvent> events) {
        return {.id = std::move(id), .events = std::move(events), .engine = rig.engine, .amp = 1.0, .ampLag = 0.0,
                .bus = brellin::AudioBus{0, 2}};
    }

    /// One block under the audio-thread guard; the outputs' samples appended.
    void step() { stepGuardedAndRecord(rig, left, right); }

    /// One block of a performance: the replay's body (when one runs) is let go
    /// back to sleep first, so it never falls behind the render; then the main
    /// thread's turn (the events the body handed over, the process bodies and
    /// their adds), the block, the 10 ms the manual clock moves per block, the
    /// watchers' ticks and the main thread again.
    void performBlock(const brellin::BrellinEventList* replaying = nullptr) {
        using State = brellin::BrellinEventList::ReplayState;
        // The engine's two serial queues sleep on its clock whenever idle: a
        // third sleeper is the replay's body.
        while (replaying != nullptr && replaying->replayState() == State::replaying &&
               rig.main.clock().sleeperCount() < 3)
            std::this_thread::yield();
        rig.main.drain();
        letStemWritersCatchUp();
        step();
        rig.main.clock().advance(std::chrono::milliseconds(10));
        rig.engine->utilityQueue().sync([] {});
        rig.main.drain();
    }

    /// The render never waits for a stem's writer; on a busy machine a test
    /// rendering as fast as it can would outrun it and fill its ring. Before a
    /// block, every ring without room for it is let drain.
    void letStemWritersCatchUp() {
        for (const auto& weak : processes) {
            const auto process = weak.lock();
            const auto recorder = process ? process->recorder() : nullptr;
            if (!recorder) continue;
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (recorder->framesPendingForTesting() > recorder->ringFrames() - rig.engine->blockSize()) {
                ASSERT_LT(std::chrono::steady_clock::now(), bound) << "a stem's writer stopped draining";
                std::this_thread::yield();
            }
        }
    }

    /// Blocks until the engine stands at `sampleTime` (a block start).
    void performUntil(std::int64_t sampleTime, const brellin::BrellinEventList* replaying = nullptr) {
        while (rig.engine->currentTime() < sampleTime) performBlock(replaying);
    }

    /// Forgets the outputs recorded so far: the next block's first sample is
    /// the engine's current time.
    void markOutput() {
        left.clear();
        right.clear();
        firstRecorded = rig.engine->currentTime();
    }
    /// Output samples recorded since the mark, by engine sample time.
    float output(std::int64_t sampleTime) const { return left.at(static_cast<std::size_t>(sampleTime - firstRecorded)); }

    EngineRig rig;
    /// Every process made here, for the stem writers' rings.
    std::vector<std::weak_ptr<brellin::BrellinProcess>> processes;
    std::int64_t firstRecorded = 0;
    std::vector<float> left, right;
    /// The engine's time when each process's teardown gave everything back,
    /// which is the sample its group free applies at.
    std::map<std::string, std::vector<std::int64_t>> freedAt;
};

}  // namespace fuzzmoor::test
