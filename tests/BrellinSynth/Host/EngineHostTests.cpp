// The engine host: roles as keys and in messages, engines made and adopted
// under roles (a race for one role leaves one engine), the lock free of every
// engine call, registration order, a failed start rolled back, and engines
// stopped when the host goes.
#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineListener.h"
#include "BrellinSynth/Host/EngineHost.h"
#include "BrellinSynth/Host/EngineHostError.h"
#include "tests/BrellinSynth/Host/RenderJobSupport.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/SteppingDriver.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace brellin;

namespace brellin {
// Drives a real EngineHost with drivers that write their setup, start and stop calls into one
// shared DriverLog, so a test can compare the exact order across several engines. The fixture's
// config() builds a HostTestDriver, lets the test plant an error or a callback in it, then moves
// it into an engine configuration. Questions about engine lifetime go to
// EngineLifecycleCoordinator::shared(), compared before and after a step instead of against a
// fixed number. gtest finds this PrintTo by argument-dependent lookup, so it has to sit in the
// role's namespace for failures to print description().
void PrintTo(const EngineHostRole& role, std::ostream* os) { *os << role.description(); }
}  // namespace brellin

namespace fuzzmoor::test {
namespace {

TEST(EngineHostRoleTest, RolesAreKeysByCaseAndPayloadAndSayWhatTheyAre) {
    struct Row {
        EngineHostRole role;
        const char* description;
    };
    // Neighbouring rows differ in one thing: slot 1 against 2, or "a" as auxiliary against "a" as
    // custom. The device ID 4294967295 is the largest 32-bit unsigned value and must print as
    // such, not as -1.
    const std::vector<Row> rows = {
        {EngineHostRole::nrtRender(1), "nrtRender(slot: 1)"},
        {EngineHostRole::nrtRender(2), "nrtRender(slot: 2)"},
        {EngineHostRole::nrtRender(-7), "nrtRender(slot: -7)"},
        {EngineHostRole::rtOutput(73), "rtOutput(deviceID: 73)"},
        {EngineHostRole::rtOutput(4294967295u), "rtOutput(deviceID: 4294967295)"},
        {EngineHostRole::auxiliary("a"), "auxiliary(name: \"a\")"},
        {EngineHostRole::auxiliary("fx"), "auxiliary(name: \"fx\")"},
        {EngineHostRole::custom("a"), "custom(\"a\")"},
        {EngineHostRole::custom("main"), "custom(\"main\")"},
        {EngineHostRole::custom(""), "custom(\"\")"},
    };
    std::unordered_set<EngineHostRole> keys;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.role.description(), row.description);
        // Equal keys have to hash alike, or an unordered_set could hold one role twice or miss it
        // on lookup.
        const EngineHostRole copy = row.role;
        EXPECT_EQ(copy, row.role);
        EXPECT_EQ(std::hash<EngineHostRole>()(copy), std::hash<EngineHostRole>()(row.role));
        keys.insert(row.role);
    }
    // insert() drops a role equal to one already held, so two rows that compared equal would leave
    // fewer than ten keys.
    EXPECT_EQ(keys.size(), rows.size()) << "every row is a key of its own";
    EXPECT_NE(EngineHostRole::auxiliary("a"), EngineHostRole::custom("a"));
    EXPECT_NE(EngineHostRole::nrtRender(1), EngineHostRole::nrtRender(2));
    EXPECT_NE(EngineHostRole::nrtRender(73), EngineHostRole::rtOutput(73));
}

/// What the host's drivers were asked, in order, across engines.
class DriverLog {
public:
    void note(std::string call) {
        std::lock_guard hold(_lock);
        _calls.push_back(std::move(call));
    }
    // Hands out a copy made under the lock, so the caller can compare it while another thread
    // still appends.
    std::vector<std::string> calls() const {
        std::lock_guard hold(_lock);
        return _calls;
    }

private:
    // Mutable so that the const calls() can lock it too.
    mutable std::mutex _lock;
    std::vector<std::string> _calls;
};

/// Logs its calls under its name; may fail its setup, and may run an action
/// from inside the engine's construction (the one suggestion read) or setup.
class HostTestDriver final : public AudioDriver {
public:
    HostTestDriver(std::string name, std::shared_ptr<DriverLog> log) : _name(std::move(name)), _log(std::move(log)) {}

    // setup() throws this same exception when it is set, which lets a test compare the pointer the
    // host reports with the one it planted.
    std::exception_ptr setupError;
    std::function<void()> duringConstruction;
    std::function<void()> duringSetup;

    void setup(SynthesisEngine&) override {
        // Logged before the action and the throw, so a setup that fails still shows up as "setup
        // B", with no "start B" after it.
        _log->note("setup " + _name);
        if (duringSetup) duringSetup();
        if (setupError) std::rethrow_exception(setupError);
    }
    void start() override { _log->note("start " + _name); }
    void stop() override { _log->note("stop " + _name); }
    // The answer is nullopt whether or not an action runs, so hooking in here does not change the
    // block size the engine gets.
    std::optional<int> suggestedControlBlockSize() const override {
        if (duringConstruction) duringConstruction();
        return std::nullopt;
    }

private:
    std::string _name;
    std::shared_ptr<DriverLog> _log;
};

/// The states an engine went through.
class StateLog final : public SynthesisEngineListener {
public:
    // Keeps the kinds in order of arrival. Unlike DriverLog there is no lock, so the callbacks
    // must have finished, or run on the reading thread, before `kinds` is read.
    void engineStateDidChange(SynthesisEngine&, const SynthesisEngineState& state) override {
        kinds.push_back(state.kind());
    }
    long count(SynthesisEngineState::Kind kind) const { return std::count(kinds.begin(), kinds.end(), kind); }
    std::vector<SynthesisEngineState::Kind> kinds;
};

class EngineHostTest : public ::testing::Test {
protected:
    /// An engine configuration on a logging driver; `adjust` sets the driver up.
    SynthesisEngineConfig config(const std::string& name, const std::function<void(HostTestDriver&)>& adjust = {}) {
        auto driver = std::make_unique<HostTestDriver>(name, log);
        // Has to come before the move below, which leaves `driver` null.
        if (adjust) adjust(*driver);
        SynthesisEngineConfig made = applicationConfig(std::move(driver));
        made.clock = main.sharedClock();
        return made;
    }

    // The registry is reached through a static call and does not belong to the fixture, so a test
    // takes this count first and checks the difference.
    static std::size_t liveCount() { return EngineLifecycleCoordinator::shared().liveEngines().size(); }
    // Counts how often the registry lists this very engine, by pointer: 0 means it has left, and 2
    // would mean that adoption registered it a second time.
    static long liveCopies(const std::shared_ptr<SynthesisEngine>& engine) {
        const auto live = EngineLifecycleCoordinator::shared().liveEngines();
        return std::count(live.begin(), live.end(), engine);
    }

    // Members are destroyed in reverse order: the host goes first, then the log, and last this
    // executor, whose clock the engines were given.
    DrainedMainExecutor main;
    std::shared_ptr<DriverLog> log = std::make_shared<DriverLog>();
    std::shared_ptr<EngineHost> host = EngineHost::make();
};

TEST_F(EngineHostTest, ASecondEngineForATakenRoleIsRefusedAndChangesNothing) {
    const EngineHostRole role = EngineHostRole::rtOutput(73);
    const auto first = host->makeEngine(role, config("A"));
    // Taken once the first engine exists, so an equal count later means the refused call left no
    // engine behind.
    const std::size_t live = liveCount();
    try {
        host->makeEngine(role, config("B"));
        // By default FAIL() records the failure and returns from the test; it does not throw, so
        // the catch below cannot swallow it.
        FAIL() << "the second registration was accepted";
    } catch (const EngineHostError& error) {
        EXPECT_EQ(error.kind(), EngineHostError::Kind::duplicateRole);
        EXPECT_EQ(error.role(), role);
        EXPECT_STREQ(error.what(),
                     "EngineHost: duplicate registration for role rtOutput(deviceID: 73). Use a distinct role "
                     "identifier.");
    }
    EXPECT_EQ(liveCount(), live) << "no engine was made for the refused call";
    EXPECT_EQ(host->engineCount(), 1u);
    EXPECT_EQ(host->engine(role), first);
    EXPECT_EQ(host->roles(), std::vector<EngineHostRole>{role});
    EXPECT_EQ(host->role(*first), role);
}

// Both callers are held inside the engine's construction until both are
// there, so both passed the first check: the second check decides.
TEST_F(EngineHostTest, TwoCallersRacingForOneRoleLeaveOneEngine) {
    const EngineHostRole role = EngineHostRole::auxiliary("fx");
    const std::size_t live = liveCount();
    // If the host held its lock while making an engine, the second caller could not arrive; the
    // first would then give up at the deadline and metInside would stay below 2.
    Rendezvous constructing(2);
    std::atomic<int> metInside{0};
    struct Outcome {
        std::shared_ptr<SynthesisEngine> engine;
        std::optional<EngineHostError::Kind> error;
    };
    Outcome outcomes[2];
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) {
        SynthesisEngineConfig made = config(i == 0 ? "A" : "B", [&](HostTestDriver& driver) {
            // This callback outlives the lambda that sets it, but it refers to locals of the test,
            // which last until both threads are joined.
            driver.duringConstruction = [&] {
                if (constructing.arriveAndWait()) metInside.fetch_add(1);
            };
        });
        // `i` is copied because the loop goes on changing it. Without mutable the captured
        // configuration would be const and could not be moved out.
        callers.emplace_back([&, i, made = std::move(made)]() mutable {
            try {
                // Each thread writes its own element, and the joins come before the reads, so the
                // array needs no lock.
                outcomes[i].engine = host->makeEngine(role, std::move(made));
            } catch (const EngineHostError& error) {
                outcomes[i].error = error.kind();
            }
        });
    }
    for (std::thread& caller : callers) caller.join();

    // An ASSERT, because if the callers had not met, the loser might have been refused by the
    // first check and the rest would say nothing about the second.
    ASSERT_EQ(metInside.load(), 2) << "both callers reached construction together";
    // The scheduler decides who wins. If outcomes[0] holds an engine the winner is 0 and the loser
    // 1 - 0 = 1; otherwise the two swap.
    const int winner = outcomes[0].engine ? 0 : 1;
    ASSERT_NE(outcomes[winner].engine, nullptr);
    EXPECT_EQ(outcomes[1 - winner].engine, nullptr);
    EXPECT_EQ(outcomes[1 - winner].error, EngineHostError::Kind::duplicateRole);
    EXPECT_EQ(host->engineCount(), 1u);
    EXPECT_EQ(host->engine(role), outcomes[winner].engine);
    EXPECT_EQ(liveCount(), live + 1) << "the losing engine has left the registry";
    EXPECT_EQ(liveCopies(outcomes[winner].engine), 1);
}

TEST_F(EngineHostTest, AdoptedEnginesAreFoundByEveryRoleAndTheLastRoleNamesThem) {
    const auto made = SynthesisEngine::make(config("E"));
    const EngineHostRole first = EngineHostRole::auxiliary("fx");
    const EngineHostRole second = EngineHostRole::custom("send");
    host->adopt(made, first);
    EXPECT_EQ(host->engine(first), made);
    EXPECT_EQ(liveCopies(made), 1);
    host->adopt(made, second);
    EXPECT_EQ(host->engine(first), made);
    EXPECT_EQ(host->engine(second), made);
    EXPECT_EQ(host->role(*made), second);
    // The count goes by roles taken, not by distinct engines: one engine under two roles gives 2.
    EXPECT_EQ(host->engineCount(), 2u);
    EXPECT_EQ(liveCopies(made), 1);

    const auto other = SynthesisEngine::make(config("F"));
    EXPECT_THROW(host->adopt(other, first), EngineHostError);
    EXPECT_EQ(host->engine(first), made);
    // The refused engine must not be left with a role, even though the role it asked for exists.
    EXPECT_EQ(host->role(*other), std::nullopt);
    EXPECT_EQ(host->engineCount(), 2u);
}

// Unreachable through adopt (a held engine is always alive): its text is
// checked through the error itself.
TEST(EngineHostErrorTest, ARejectedAdoptionNamesTheEngineAndTheReason) {
    const platform::Uuid engine = *platform::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const EngineHostError error = EngineHostError::adoptRejected(engine, "gone");
    EXPECT_EQ(error.kind(), EngineHostError::Kind::adoptRejected);
    EXPECT_EQ(error.engine(), engine);
    EXPECT_EQ(error.reason(), "gone");
    // The identifier was parsed from lower case and appears here in capitals, so the text comes
    // from the parsed value and not from the input string.
    EXPECT_STREQ(error.what(), "EngineHost: adopt(existing:) rejected engine 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D: gone");
}

// A driver that asks the host about itself while its engine is made and
// while it is set up would wait forever if the host held its lock there.
TEST_F(EngineHostTest, TheHostCanBeAskedFromInsideEngineConstructionAndStart) {
    std::weak_ptr<EngineHost> weakHost = host;
    std::vector<std::size_t> countsSeen;
    // Copied into both drivers, which live on in the fixture's host after the test body, while it
    // refers to locals of that body. This holds because the callbacks run during construction and
    // setup, both over by then.
    const auto ask = [&] {
        const auto asked = weakHost.lock();
        // No other thread touches the host here, so three separate calls must agree on the count.
        const std::size_t count = asked->engineCount();
        EXPECT_EQ(asked->engines().size(), count);
        EXPECT_EQ(asked->roles().size(), count);
        countsSeen.push_back(count);
    };
    const auto asking = [&](HostTestDriver& driver) {
        driver.duringConstruction = ask;
        driver.duringSetup = ask;
    };
    host->makeEngine(EngineHostRole::nrtRender(1), config("A", asking));
    host->makeEngine(EngineHostRole::nrtRender(2), config("B", asking));
    host->startAll();
    // While A is made the host holds nothing (0), while B is made it holds A (1), and both setups
    // inside startAll() see 2. An engine is thus registered after its construction, not before.
    EXPECT_EQ(countsSeen, (std::vector<std::size_t>{0, 1, 2, 2}));
}

// An adopted engine goes between two made ones, so both ways in must feed one common order.
TEST_F(EngineHostTest, EnginesRolesStartsAndStopsFollowRegistrationOrder) {
    const auto a = host->makeEngine(EngineHostRole::nrtRender(9), config("A"));
    const auto e = SynthesisEngine::make(config("E"));
    host->adopt(e, EngineHostRole::auxiliary("x"));
    const auto c = host->makeEngine(EngineHostRole::custom("c"), config("C"));
    EXPECT_EQ(host->engines(), (std::vector<std::shared_ptr<SynthesisEngine>>{a, e, c}));
    EXPECT_EQ(host->roles(), (std::vector<EngineHostRole>{EngineHostRole::nrtRender(9), EngineHostRole::auxiliary("x"),
                                                          EngineHostRole::custom("c")}));
    host->startAll();
    host->stopAll();
    // An engine is set up and started before the next is touched, and stopping runs in the same
    // order as starting, not in reverse.
    EXPECT_EQ(log->calls(), (std::vector<std::string>{"setup A", "start A", "setup E", "start E", "setup C", "start C",
                                                      "stop A", "stop E", "stop C"}));
}

TEST_F(EngineHostTest, AFailedStartStopsTheEnginesStartedBeforeItAndLeavesTheRest) {
    // Held as an exception_ptr so that the check on underlying() can compare identity, which a
    // matching message alone would not prove.
    const auto deviceGone = std::make_exception_ptr(std::runtime_error("device B is gone"));
    const auto a = host->makeEngine(EngineHostRole::rtOutput(1), config("A"));
    const auto b = host->makeEngine(EngineHostRole::rtOutput(2),
                                    config("B", [&](HostTestDriver& driver) { driver.setupError = deviceGone; }));
    const auto c = host->makeEngine(EngineHostRole::rtOutput(3), config("C"));
    try {
        host->startAll();
        FAIL() << "startAll() succeeded";
    } catch (const EngineHostError& error) {
        EXPECT_EQ(error.kind(), EngineHostError::Kind::startFailed);
        EXPECT_EQ(error.engine(), b->identifier());
        EXPECT_EQ(error.underlying(), deviceGone);
        EXPECT_EQ(error.underlyingDescription(), "device B is gone");
        EXPECT_EQ(std::string(error.what()),
                  "EngineHost: startAll() failed at engine " + b->identifier().toString() + ": device B is gone");
    }
    // A had started and is stopped again, B failed in setup and so logs neither start nor stop,
    // and C was not reached.
    EXPECT_EQ(log->calls(), (std::vector<std::string>{"setup A", "start A", "setup B", "stop A"}));
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_FALSE(c->isRunning());
    // Rolling back stops engines but leaves them registered, the failed one included.
    EXPECT_EQ(host->engineCount(), 3u);
}

TEST_F(EngineHostTest, DroppingTheHostStopsTheEnginesItRuns) {
    auto stepping = std::make_unique<SteppingDriver>();
    // Taken before the driver is handed over; moving a unique_ptr leaves the object itself in
    // place, so the reference still names it afterwards.
    SteppingDriver& driver = *stepping;
    SynthesisEngineConfig made = applicationConfig(std::move(stepping));
    made.clock = main.sharedClock();
    const auto engine = host->makeEngine(EngineHostRole::rtOutput(0), std::move(made));
    const auto states = std::make_shared<StateLog>();
    // Registered before the start, so the log covers the whole run.
    engine->addSynthesisEngineListener(states);
    host->startAll();
    driver.step(2);
    const std::int64_t rendered = engine->elapsedSamples();

    // Since the engine outlives this line, its own destructor cannot be what stops it: the host
    // has to.
    host.reset();  // the test still holds the engine

    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(driver.isStarted()) << "a stopped stepping driver refuses every later render";
    // Exactly one, so stopping the same engine twice would show as 2.
    EXPECT_EQ(states->count(SynthesisEngineState::Kind::stopped), 1);
    EXPECT_EQ(engine->elapsedSamples(), rendered);
}

}  // namespace
}  // namespace fuzzmoor::test
