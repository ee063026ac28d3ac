/*
 * Repeats an engine change until it is accepted, by reposting a small shared state to the main
 * executor instead of blocking. The first attempt runs inside the caller's own call, so the
 * follow-up may have run before retryOnEngine returns.
 */
#include "BrellinSynth/Performance/EngineRetry.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace brellin {
namespace {

constexpr platform::Nanoseconds retryPeriod = 10ms;
constexpr int retriesBeforeWarning = 100;  // one second of refusals

struct Retry {
    // Held weakly, so a waiting retry doesn't keep the engine alive.
    std::weak_ptr<SynthesisEngine> engine;
    std::function<bool(SynthesisEngine&)> attempt;
    std::string stillRefusedLine;
    std::function<void()> then;
    int attempts = 0;
};

void run(std::shared_ptr<Retry> retry) {
    auto engine = retry->engine.lock();
    if (!engine || retry->attempt(*engine)) {
        if (retry->then) retry->then();
        return;
    }
    // Equality, not >=, keeps this to one line: the 100th refusal logs and later ones stay silent.
    if (++retry->attempts == retriesBeforeWarning) platform::logLine(retry->stillRefusedLine);
    platform::MainExecutor::current().postAfter(retryPeriod, [retry = std::move(retry)]() mutable { run(std::move(retry)); });
}

}  // namespace

void retryOnEngine(std::weak_ptr<SynthesisEngine> engine, std::function<bool(SynthesisEngine&)> attempt,
                   std::string stillRefusedLine, std::function<void()> then) {
    run(std::make_shared<Retry>(
        Retry{std::move(engine), std::move(attempt), std::move(stillRefusedLine), std::move(then)}));
}

void freeGroupThen(std::weak_ptr<SynthesisEngine> engine, std::shared_ptr<Group> group, std::int64_t addedAt,
                   std::string stillRefusedLine, std::function<void()> then) {
    if (!group) {
        if (then) then();
        return;
    }
    retryOnEngine(
        std::move(engine),
        [group = std::move(group), addedAt](SynthesisEngine& e) {
            // Decided anew at each attempt: with addedAt 48000, a try at 47000 asks for removal on
            // 48000, while a retry at 48000 or later queues the free directly.
            return addedAt > e.currentTime() ? e.remove(group, addedAt) : e.queueGroupFree(group);
        },
        std::move(stillRefusedLine), std::move(then));
}

}  // namespace brellin
