#pragma once
// Several engines in one process, each under a role of its own: the host
// makes engines for roles or adopts engines made elsewhere, starts and stops
// them together (a failed start stops again the ones it had started), and
// renders batches of offline jobs, each on a fresh engine of its own.
//
//   auto host = EngineHost::make();
//   auto device = host->makeEngine(EngineHostRole::rtOutput(73), std::move(config));
//   host->startAll();
//   NRTResultStream results = host->renderConcurrent(jobs, 4);
//
// The host may be used from any thread. Its one lock guards its maps only:
// it is never held while an engine is made, started, stopped or destroyed,
// nor while the engine registry's lock is taken. Roles are never removed;
// the host keeps its engines, and stops them, until it goes.
#include "BrellinSynth/Engine/Core/SynthesisEngineConfig.h"
#include "BrellinSynth/Host/EngineHostRole.h"
#include "BrellinSynth/Host/NRTResult.h"
#include "BrellinSynth/Host/NRTResultStream.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brellin {

class SynthesisEngine;
struct NRTJob;

class EngineHost {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// `clock` times the renders of jobs (NRTResult::elapsed).
    static std::shared_ptr<EngineHost> make(std::shared_ptr<platform::MonotonicClock> clock =
                                                platform::SystemClock::shared());
    EngineHost(Passkey, std::shared_ptr<platform::MonotonicClock> clock);
    /// Stops every engine it holds before letting them go, as stopAll() does:
    /// on a thread that may stop them (the main thread).
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    /// Makes an engine from `config` (which carries its driver) and registers
    /// it under `role`. Throws EngineHostError::duplicateRole when the role is
    /// taken, before or while the engine is made; the maps are then unchanged.
    std::shared_ptr<SynthesisEngine> makeEngine(const EngineHostRole& role, SynthesisEngineConfig&& config);
    /// Registers an engine made elsewhere, which must be alive in the engine
    /// registry (EngineHostError::adoptRejected) under a free role
    /// (duplicateRole). One engine may hold several roles; role() answers the last.
    void adopt(const std::shared_ptr<SynthesisEngine>& existing, const EngineHostRole& role);

    /// The engine under `role`, or null.
    std::shared_ptr<SynthesisEngine> engine(const EngineHostRole& role) const;
    /// The role `engine` was registered under last, or none.
    std::optional<EngineHostRole> role(const SynthesisEngine& engine) const;
    /// Snapshots in registration order.
    std::vector<std::shared_ptr<SynthesisEngine>> engines() const;
    std::vector<EngineHostRole> roles() const;
    /// How many roles are registered.
    std::size_t engineCount() const;

    /// Starts every engine in registration order. When one throws, the ones
    /// started before it are stopped again, last first, the rest are not
    /// touched, and EngineHostError::startFailed carries the failing engine's
    /// identifier and its error. Control thread (the main thread).
    void startAll();
    /// Stops every engine in registration order. Control thread.
    void stopAll();

    /// Renders `job` on the calling thread, on a fresh engine and offline
    /// driver of its own, and returns once the file is written. The thread
    /// controls that engine throughout, so the job's build may add any
    /// synthesizer. Throws SynthesisEngineConfigError for job values no
    /// engine takes (nothing is made then), the build's own error (the
    /// engine neither started nor stopped), or the start's error once the
    /// engine has been stopped.
    NRTResult renderJob(const NRTJob& job, int index) const;
    /// Starts rendering `jobs`, at most min(job count, `maxConcurrent`) at
    /// once (one at a time when `maxConcurrent` < 1), and returns the stream
    /// of their results at once. The batch holds nothing of the host.
    NRTResultStream renderConcurrent(std::vector<NRTJob> jobs, int maxConcurrent) const;

private:
    struct Entry {
        EngineHostRole role;
        std::shared_ptr<SynthesisEngine> engine;
    };

    static NRTResult render(const NRTJob& job, int index, const platform::MonotonicClock& clock);
    /// With _lock held: true when `role` is free and `engine` now holds it.
    bool registerLocked(const EngineHostRole& role, const std::shared_ptr<SynthesisEngine>& engine);

    const std::shared_ptr<platform::MonotonicClock> _clock;
    mutable std::mutex _lock;  // the maps below, and nothing else
    std::vector<Entry> _engines;  // in registration order
    std::unordered_map<EngineHostRole, std::size_t> _indexByRole;
    std::unordered_map<platform::Uuid, EngineHostRole> _rolesByEngine;
};

}  // namespace brellin
