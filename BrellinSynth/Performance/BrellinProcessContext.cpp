/*
 * Turns a body's calls into jobs on the main executor and its waits into absolute deadlines.
 * Adding, releasing and freeing return at once and touch the engine only when their job runs, so a
 * failed add shows up in the log and not in the body. Waiting moves one stored target forward,
 * starting from the play date, which is also the zero point of the elapsed time. The process is
 * reached through a weak reference, so a context may outlive it.
 */
#include "BrellinSynth/Performance/BrellinProcessContext.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brellin {
namespace {

void logAddFailure(const std::string& text) {
    platform::logLine("[Brellin] ProcessContext.add failed: " + text);
}

// target + step, held inside the clock's range; a step too large for it
// lands on the far end, which waits for ever (or never).
platform::Nanoseconds advanced(platform::Nanoseconds target, double seconds) {
    using platform::Nanoseconds;
    // Whole nanoseconds, cut toward zero: 0.25 s becomes 250000000.
    const double step = std::trunc(seconds * 1e9);
    // 2^63 as a double, one more than the largest 64-bit count. Both comparisons must come before
    // the cast below, because converting a double outside the integer's range is undefined.
    const double limit = 9.2233720368547758e18;
    if (step >= limit) return Nanoseconds::max();
    if (step <= -limit) return Nanoseconds::min();
    Nanoseconds::rep sum = 0;
    // Two values in range can still overflow when added: a target already at max() plus 1 s stays
    // at max(). Overflow needs both operands to have the same sign, so the step's sign tells which
    // end was passed.
    if (__builtin_add_overflow(target.count(), static_cast<Nanoseconds::rep>(step), &sum)) {
        return step > 0 ? Nanoseconds::max() : Nanoseconds::min();
    }
    return Nanoseconds(sum);
}

}  // namespace

// _nextWake reads _setup, not the moved-from parameter, and relies on _setup being declared first.
// The first wait thus counts from the play date, however late the body starts.
BrellinProcessContext::BrellinProcessContext(Setup setup) : _setup(std::move(setup)), _nextWake(_setup.playDate) {}

void BrellinProcessContext::add(std::shared_ptr<Synthesizer> synth, Position position,
                                std::optional<std::int64_t> at) {
    postAdd(std::move(synth), position, at);
}

void BrellinProcessContext::add(std::vector<std::shared_ptr<Synthesizer>> synths, Position position,
                                std::optional<std::int64_t> at) {
    // Each synthesizer gets the same position and its own job, so a refused one does not stop
    // those after it.
    for (auto& synth : synths) {
        postAdd(std::move(synth), position, at);
    }
}

void BrellinProcessContext::postAdd(std::shared_ptr<Synthesizer> synth, const Position& position,
                                    std::optional<std::int64_t> at) {
    const auto& engine = _setup.engine;
    // The main group as it is at the call, as the body saw it.
    NodePosition target = NodePosition::head(_setup.group);
    switch (position.kind()) {
        case Position::Kind::before: target = NodePosition::before(position.synth()); break;
        case Position::Kind::after: target = NodePosition::after(position.synth()); break;
        case Position::Kind::head: target = NodePosition::head(_setup.group); break;
        case Position::Kind::tail: target = NodePosition::tail(_setup.group); break;
        case Position::Kind::mainHead: target = NodePosition::head(engine->mainGroup()); break;
        case Position::Kind::mainTail: target = NodePosition::tail(engine->mainGroup()); break;
        case Position::Kind::beforeMain: target = NodePosition::before(engine->mainGroup()); break;
        case Position::Kind::afterMain: target = NodePosition::after(engine->mainGroup()); break;
    }
    // The job holds the context, and through it the engine and group, until it runs; this needs a
    // context owned by a shared_ptr. position is only a reference, so its answer is copied now.
    platform::MainExecutor::current().post(
        [self = shared_from_this(), synth = std::move(synth), target = std::move(target),
         groupRelative = position.isGroupRelative(), at] {
            // A group the teardown freed is never rendered again: what went
            // into it would stay there, neither heard nor freed.
            if (groupRelative && self->hasEnded()) {
                // before and after count as group-relative whatever group their neighbour is in;
                // the four main-group kinds still go through after the end.
                logAddFailure("process ended");
                return;
            }
            auto& engine = *self->_setup.engine;
            // With a start sample of 48000, an engine at 47000 gives 48000 and one at 50000 gives
            // 50000. An explicit `at` is passed on unchanged, even when it has gone by.
            const std::int64_t time = at.value_or(std::max(self->_setup.startSampleTime, engine.currentTime()));
            try {
                engine.add(synth, target, time);
            } catch (const std::exception& error) {
                logAddFailure(error.what());
            }
        });
}

void BrellinProcessContext::release(std::shared_ptr<Synthesizer> synth) {
    platform::MainExecutor::current().post([engine = _setup.engine, synth = std::move(synth)] {
        try {
            synth->release(*engine);
        } catch (const SynthesizerError&) {
            synth->free(*engine);
        } catch (...) {
            // A catch-all has no exception object to name, so the text is taken from the current
            // exception while the handler is still active.
            platform::logLine("[Brellin] Warning: ctx.release threw " + platform::describeError(std::current_exception()) +
                              "; synth left attached. Call ctx.free(_:) to force removal.");
        }
    });
}

void BrellinProcessContext::free(std::shared_ptr<Synthesizer> synth) {
    platform::MainExecutor::current().post([engine = _setup.engine, synth = std::move(synth)] {
        synth->free(*engine);
    });
}

platform::MainSleep BrellinProcessContext::wait(double seconds) {
    // NaN has to be caught before advanced(): its comparisons with the limits are all false, so it
    // would reach the integer cast.
    if (std::isnan(seconds)) {
        return platform::MainSleep::yield();
    }
    // An infinite step leaves _nextWake alone, so a later finite wait goes on from the last finite
    // target.
    if (std::isinf(seconds)) {
        return platform::MainSleep(seconds > 0 ? platform::Nanoseconds::max() : platform::Nanoseconds::min());
    }
    // From a play date of 10 s, two waits of 0.5 s aim at 10.5 s and 11 s, even if the first wakes
    // at 10.6 s. The target moves when wait() is called, not when the sleep ends.
    _nextWake = advanced(_nextWake, seconds);
    return platform::MainSleep(_nextWake);
}

double BrellinProcessContext::now() const {
    // Negative while the play date still lies ahead. This is real elapsed time, so after a late
    // wake-up it runs ahead of the schedule kept by wait().
    const auto elapsed = platform::MainExecutor::current().clock()->now() - _setup.playDate;
    return std::chrono::duration<double>(elapsed).count();
}

std::optional<double> BrellinProcessContext::eventListNow() const {
    // Needs both the list's start and a wall clock. The result follows the wall clock, not the
    // clock that wait() sleeps on.
    if (!_setup.eventListStart || !_setup.wallClock) {
        return std::nullopt;
    }
    return _setup.wallClock->now().secondsSince1970 - *_setup.eventListStart;
}

bool BrellinProcessContext::isRunning() const {
    // Locking keeps the process alive between the check and the call.
    auto process = _setup.process.lock();
    return process && process->isRunning();
}

bool BrellinProcessContext::isReleasing() const {
    auto process = _setup.process.lock();
    return process && process->isReleasing();
}

}  // namespace brellin
