#pragma once
// What a process body builds with, one per play: the engine, the process's
// group and route bus, and a schedule of waits that does not drift. Every
// engine operation is posted to the main thread, even from it, so a body's
// add, release and free reach the engine in the order it made them.
#include "BrellinSynth/Buses/AudioBus.h"
#include "Platform/Clock.h"
#include "Platform/MainTask.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class WallClock;
}

namespace brellin {

class BrellinEventList;
class BrellinProcess;
class Group;
class SynthesisEngine;
class Synthesizer;

class BrellinProcessContext : public std::enable_shared_from_this<BrellinProcessContext> {
public:
    /// Where `add` puts a synthesizer: beside another, in the process group,
    /// or in or beside the engine's main group.
    class Position {
    public:
        enum class Kind { before, after, head, tail, mainHead, mainTail, beforeMain, afterMain };

        static Position before(std::shared_ptr<Synthesizer> synth) { return Position(Kind::before, std::move(synth)); }
        static Position after(std::shared_ptr<Synthesizer> synth) { return Position(Kind::after, std::move(synth)); }
        static Position head() { return Position(Kind::head, {}); }
        static Position tail() { return Position(Kind::tail, {}); }
        static Position mainHead() { return Position(Kind::mainHead, {}); }
        static Position mainTail() { return Position(Kind::mainTail, {}); }
        static Position beforeMain() { return Position(Kind::beforeMain, {}); }
        static Position afterMain() { return Position(Kind::afterMain, {}); }

        Kind kind() const { return _kind; }
        const std::shared_ptr<Synthesizer>& synth() const { return _synth; }
        /// Placed relative to the process group or what lives in it.
        bool isGroupRelative() const { return _kind <= Kind::tail; }

    private:
        Position(Kind kind, std::shared_ptr<Synthesizer> synth) : _kind(kind), _synth(std::move(synth)) {}
        Kind _kind;
        std::shared_ptr<Synthesizer> _synth;
    };

    /// Everything a play knows when it makes the context.
    struct Setup {
        std::shared_ptr<SynthesisEngine> engine;
        std::shared_ptr<Group> group;
        AudioBus routeBus{};
        /// On the main executor's clock.
        platform::Nanoseconds playDate{};
        std::shared_ptr<platform::WallClock> wallClock;
        /// Wall-clock seconds since 1970 of the play and of the list's run.
        double startStamp = 0.0;
        std::optional<double> eventListStart;
        std::weak_ptr<BrellinEventList> eventList;
        std::weak_ptr<BrellinProcess> process;
        /// The engine sample the play starts on.
        std::int64_t startSampleTime = 0;
    };

    explicit BrellinProcessContext(Setup setup);

    /// Posts one add job per synthesizer, in order; none for an empty list. A
    /// synthesizer without `at` starts on the later of the play's start sample
    /// and the engine's time when the job runs. A refused add is logged.
    void add(std::shared_ptr<Synthesizer> synth, Position position, std::optional<std::int64_t> at = {});
    void add(std::vector<std::shared_ptr<Synthesizer>> synths, Position position,
             std::optional<std::int64_t> at = {});
    /// Posts the synthesizer's release; one without a gate is freed instead.
    void release(std::shared_ptr<Synthesizer> synth);
    void free(std::shared_ptr<Synthesizer> synth);

    /// `co_await ctx.wait(s)`: the next target is the previous one plus `s`,
    /// never the wake-up plus `s`, so late wake-ups do not add up; a target
    /// not in the future does not suspend. Throws platform::TaskCancelled when
    /// the body is cancelled. A NaN step keeps the target and gives the main
    /// thread one turn; +infinity waits until cancelled; -infinity returns.
    platform::MainSleep wait(double seconds);

    const std::shared_ptr<SynthesisEngine>& engine() const { return _setup.engine; }
    const std::shared_ptr<Group>& group() const { return _setup.group; }
    AudioBus routeBus() const { return _setup.routeBus; }
    std::int64_t numChannels() const { return _setup.routeBus.channelCount; }
    std::int64_t startSampleTime() const { return _setup.startSampleTime; }
    /// Seconds since the play, on the main executor's clock.
    double now() const;
    /// Seconds since the list's run started; none outside a list.
    std::optional<double> eventListNow() const;
    /// The play's wall-clock time, seconds since 1970 UTC.
    double startStamp() const { return _setup.startStamp; }
    std::shared_ptr<BrellinEventList> eventList() const { return _setup.eventList.lock(); }
    /// False once the process is gone.
    bool isRunning() const;
    bool isReleasing() const;

    /// Called by the teardown: the group is freed, so group-relative adds from
    /// here on are refused.
    void markEnded() { _ended.store(true, std::memory_order_release); }
    bool hasEnded() const { return _ended.load(std::memory_order_acquire); }

private:
    void postAdd(std::shared_ptr<Synthesizer> synth, const Position& position, std::optional<std::int64_t> at);

    Setup _setup;
    platform::Nanoseconds _nextWake{};  // read and written by wait() only, one wait at a time
    std::atomic<bool> _ended{false};
};

}  // namespace brellin
