/*
 * Keeps engines in a list ordered by registration, with one map from role to list position and
 * another from engine identifier to role; registerLocked() updates all three together under the
 * mutex. Starting and stopping work on a snapshot of that list, so an engine registered during a
 * pass is not part of it. Offline jobs never enter these maps: the static render() builds, runs
 * and stops an engine for one job, called directly by renderJob() or by the stream that
 * renderConcurrent() returns.
 */
#include "BrellinSynth/Host/EngineHost.h"

#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"
#include "BrellinSynth/Binding/OfflineEngineMarker.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/EngineConstants.h"
#include "BrellinSynth/Host/EngineHostError.h"
#include "BrellinSynth/Host/NRTJob.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace brellin {

namespace {

// What every job engine has besides the job's own values.
constexpr int jobAudioBuses = static_cast<int>(brellinDefaultNumAudioBuses);
constexpr int jobControlBuses = static_cast<int>(brellinDefaultNumControlBuses);
constexpr int jobEventQueueCapacity = static_cast<int>(brellinDefaultEventQueueCapacity);
constexpr int jobMaxEventsPerBlock = static_cast<int>(brellinDefaultMaxEventsPerBlock);

// adopt() learns only that the engine is absent from the live list, not why, so the text names the
// possible causes.
constexpr const char* notVisibleReason =
    "Engine not visible in EngineLifecycleCoordinator (deinited, mid-deinit, or constructed via an unsupported path)";

}  // namespace

// make_shared needs a public constructor, but code outside the class can't name the private
// Passkey, so hosts are created through here.
std::shared_ptr<EngineHost> EngineHost::make(std::shared_ptr<platform::MonotonicClock> clock) {
    return std::make_shared<EngineHost>(Passkey(), std::move(clock));
}

// A null clock is replaced by the system clock, because renderJob() dereferences _clock without a
// check.
EngineHost::EngineHost(Passkey, std::shared_ptr<platform::MonotonicClock> clock)
    : _clock(clock ? std::move(clock) : platform::SystemClock::shared()) {}

EngineHost::~EngineHost() {
    // An engine someone else still holds would otherwise go on running
    // without the owner that started it.
    stopAll();
}

// The free-role test comes first, so a refusal changes nothing. List positions can serve as map
// values because entries are only ever appended. When one engine is registered as A and then as B,
// the list and _indexByRole hold both, while insert_or_assign leaves only B in _rolesByEngine.
bool EngineHost::registerLocked(const EngineHostRole& role, const std::shared_ptr<SynthesisEngine>& engine) {
    if (_indexByRole.contains(role)) return false;
    _engines.push_back({role, engine});
    _indexByRole.emplace(role, _engines.size() - 1);
    _rolesByEngine.insert_or_assign(engine->identifier(), role);
    return true;
}

std::shared_ptr<SynthesisEngine> EngineHost::makeEngine(const EngineHostRole& role, SynthesisEngineConfig&& config) {
    {
        std::lock_guard hold(_lock);
        // An early refusal that saves building an engine for a taken role. The caller's config is
        // still intact here, as it is moved from only below.
        if (_indexByRole.contains(role)) throw EngineHostError::duplicateRole(role);
    }
    // Made unlocked: construction takes time and enters the engine registry.
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(std::move(config));
    {
        std::lock_guard hold(_lock);
        // This second test decides the race: two callers may both have passed the first one, and
        // whoever registers first keeps the role.
        if (registerLocked(role, engine)) return engine;
    }
    // Another caller took the role meanwhile: this engine goes, unlocked.
    engine.reset();
    throw EngineHostError::duplicateRole(role);
}

void EngineHost::adopt(const std::shared_ptr<SynthesisEngine>& existing, const EngineHostRole& role) {
    platform::precondition(existing != nullptr, "adopt needs an engine");
    bool alive = false;
    {
        // The registry's lock is released inside liveEngines(), and its
        // references go here, before the host's lock is taken.
        const std::vector<std::shared_ptr<SynthesisEngine>> live = EngineLifecycleCoordinator::shared().liveEngines();
        // Compares pointers, so it looks for this very object, not for one with an equal
        // identifier.
        alive = std::find(live.begin(), live.end(), existing) != live.end();
    }
    if (!alive) throw EngineHostError::adoptRejected(existing->identifier(), notVisibleReason);
    std::lock_guard hold(_lock);
    // Adopting an engine again under the role it already holds is refused too, since only the role
    // is tested.
    if (!registerLocked(role, existing)) throw EngineHostError::duplicateRole(role);
}

std::shared_ptr<SynthesisEngine> EngineHost::engine(const EngineHostRole& role) const {
    std::lock_guard hold(_lock);
    const auto found = _indexByRole.find(role);
    // The shared pointer is copied while the lock is held, so the caller's engine stays alive
    // after the lock is released.
    return found == _indexByRole.end() ? nullptr : _engines[found->second].engine;
}

std::optional<EngineHostRole> EngineHost::role(const SynthesisEngine& engine) const {
    std::lock_guard hold(_lock);
    const auto found = _rolesByEngine.find(engine.identifier());
    if (found == _rolesByEngine.end()) return std::nullopt;
    return found->second;
}

// An engine registered under two roles appears twice, once for each entry.
std::vector<std::shared_ptr<SynthesisEngine>> EngineHost::engines() const {
    std::lock_guard hold(_lock);
    std::vector<std::shared_ptr<SynthesisEngine>> snapshot;
    snapshot.reserve(_engines.size());
    for (const Entry& entry : _engines) snapshot.push_back(entry.engine);
    return snapshot;
}

// Positions match those of engines() only if nothing was registered between the two calls, as each
// takes the lock separately.
std::vector<EngineHostRole> EngineHost::roles() const {
    std::lock_guard hold(_lock);
    std::vector<EngineHostRole> snapshot;
    snapshot.reserve(_engines.size());
    for (const Entry& entry : _engines) snapshot.push_back(entry.role);
    return snapshot;
}

std::size_t EngineHost::engineCount() const {
    std::lock_guard hold(_lock);
    return _engines.size();
}

// The snapshot keeps the engines alive, so `started` can hold plain pointers. With A, B and C
// registered and C failing, B is stopped, then A; C itself is not stopped here because it never
// reached the list.
void EngineHost::startAll() {
    const std::vector<std::shared_ptr<SynthesisEngine>> snapshot = engines();
    std::vector<SynthesisEngine*> started;
    // Reserved up front so that push_back can't throw after an engine has started, which would
    // leave the running engines without the rollback below.
    started.reserve(snapshot.size());
    for (const std::shared_ptr<SynthesisEngine>& engine : snapshot) {
        try {
            engine->start();
        } catch (...) {
            // Captured before the rollback so that the error thrown afterwards carries the
            // original failure.
            const std::exception_ptr failure = std::current_exception();
            for (auto it = started.rbegin(); it != started.rend(); ++it) (*it)->stop();
            throw EngineHostError::startFailed(engine->identifier(), failure);
        }
        started.push_back(engine.get());
    }
}

void EngineHost::stopAll() {
    // The temporary snapshot lives until the loop ends, and the lock was already released when
    // engines() returned, so stop() runs without it.
    for (const std::shared_ptr<SynthesisEngine>& engine : engines()) engine->stop();
}

NRTResult EngineHost::renderJob(const NRTJob& job, int index) const { return render(job, index, *_clock); }

// Static, with the clock passed in, so a batch can call it after the host is gone.
NRTResult EngineHost::render(const NRTJob& job, int index, const platform::MonotonicClock& clock) {
    SynthesisEngineConfig config{
        .blockSize = job.blockSize,
        .controlBlockSize = std::nullopt,  // the driver's suggestion: control values on every sample
        .sampleRate = job.sampleRate,
        .numOutputChannels = job.numOutputChannels,
        .numInputChannels = job.numInputChannels,
        .numAudioBuses = jobAudioBuses,
        .numControlBuses = jobControlBuses,
        .eventQueueCapacity = jobEventQueueCapacity,
        .maxEventsPerBlock = jobMaxEventsPerBlock,
        .driver = nullptr,
    };
    // A job's values come from its list: one the engine would stop the
    // program for fails this job alone.
    SynthesisEngine::checkValues(config);
    // The driver is added only after the values have passed, so a rejected job creates neither
    // driver nor engine.
    config.driver =
        std::make_unique<NRTDriver>(job.outputURL, job.duration, job.format, job.inputURL, job.inputStartOffset);
    // Declared before the marker below, so the marker is destroyed first, while the engine it was
    // made from still exists.
    const std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(std::move(config));
    // This thread is the engine's control thread until it has stopped: the
    // build adds synthesizers here, and start and stop run here.
    const OfflineEngineMarker control(*engine);
    // A job may have no build function. Building happens before the first clock reading and isn't
    // counted in the elapsed time.
    if (job.build) job.build(*engine);
    const platform::Nanoseconds begin = clock.now();
    try {
        engine->start();  // the driver's setup and the whole render
    } catch (...) {
        // The engine is stopped even though its start failed, and the bare throw then passes on
        // the original exception with its type unchanged.
        engine->stop();
        throw;
    }
    // Read before stop(), so the time spent stopping is left out.
    const platform::Nanoseconds end = clock.now();
    engine->stop();
    // The count is made a double before dividing, which keeps the fraction: 1500000000 nanoseconds
    // become 1.5 seconds.
    return NRTResult{
        .outputURL = job.outputURL,
        .jobIndex = index,
        .elapsed = static_cast<double>((end - begin).count()) / 1e9,
    };
}

NRTResultStream EngineHost::renderConcurrent(std::vector<NRTJob> jobs, int maxConcurrent) const {
    // Values below 1 are handled before the comparison, since a negative number converted to
    // size_t would be huge and select the whole job count. Ten jobs with a maximum of 4 give 4,
    // three jobs with 8 give 3, and -1 gives 1. The size must be read here, before the list is
    // moved away.
    const int limit = maxConcurrent < 1 ? 1 : static_cast<int>(std::min<std::size_t>(jobs.size(), maxConcurrent));
    std::shared_ptr<platform::MonotonicClock> clock = _clock;
    // An empty job list makes the limit 0 above, so it is raised to 1 here. The lambda owns a
    // share of the clock and captures no host pointer.
    return NRTResultStream(std::move(jobs), std::max(limit, 1),
                           [clock = std::move(clock)](const NRTJob& job, int index) { return render(job, index, *clock); });
}

}  // namespace brellin
