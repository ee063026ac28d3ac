// A process body's context: the waits' schedule on the main executor's
// clock, the posted engine operations, and what a body may still do once its
// process has been torn down.
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/BrellinProcessContext.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NodeTreeQueries.h"
#include "Platform/WallClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

Envelope sustaining() {
    return Envelope(Envelope::Breakpoints{.levels = {0, 1, 0}, .durations = {0.01, 0.1}, .releaseNode = 1});
}

/// The context's now() after each wait, and whether the body was cancelled.
struct WaitLog {
    std::vector<double> woke;
    bool cancelled = false;
    std::shared_ptr<BrellinProcessContext> context;
};

BrellinProcess::Body waitingBody(std::shared_ptr<WaitLog> log, std::vector<double> steps) {
    return [log, steps](std::shared_ptr<BrellinProcessContext> ctx) -> platform::MainTask {
        log->context = ctx;
        try {
            for (double step : steps) {
                co_await ctx->wait(step);
                log->woke.push_back(ctx->now());
            }
        } catch (const platform::TaskCancelled&) {
            log->cancelled = true;
        }
    };
}

struct ContextRig {
    ContextRig() { rig.engine->start(); rig.driver->step(1); }

    std::shared_ptr<BrellinProcess> play(BrellinProcess::Body body) {
        auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "x", .envelope = sustaining(), .numChannels = 1, .body = std::move(body)});
        process->play(rig.engine, rig.engine->mainGroup());
        rig.main.pump();  // the body's first turn
        return process;
    }

    EngineRig rig;
};

TEST(BrellinProcessContextTest, WaitsKeepTheirScheduleHoweverLateTheyWake) {
    const struct {
        const char* name;
        std::vector<double> steps;
        std::chrono::milliseconds advance;
        int advances;
        std::vector<double> woke;
    } cases[] = {
        {"on time", {0.5, 0.5, 0.5}, 500ms, 3, {0.5, 1.0, 1.5}},
        // Late wake-ups do not add up: the fourth target is still 2.0 s.
        {"late", {0.5, 0.5, 0.5, 0.5}, 700ms, 3, {0.7, 1.4, 2.1, 2.1}},
        {"zero does not suspend", {0.0, 0.5}, 500ms, 1, {0.0, 0.5}},
        // A negative step moves the target back: the next 0.5 lands on 0.25.
        {"negative", {-0.25, 0.5}, 250ms, 1, {0.0, 0.25}},
        // Non-finite steps leave the target alone: NaN gives one turn, -inf none.
        {"not a number", {std::nan(""), 0.5}, 500ms, 1, {0.0, 0.5}},
        {"minus infinity", {-inf, 0.5}, 500ms, 1, {0.0, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig r;
        auto log = std::make_shared<WaitLog>();
        auto process = r.play(waitingBody(log, c.steps));
        r.rig.main.pump();  // a NaN step's one turn
        for (int i = 0; i < c.advances; ++i) r.rig.main.advance(c.advance);
        ASSERT_EQ(log->woke.size(), c.woke.size());
        for (std::size_t i = 0; i < c.woke.size(); ++i) EXPECT_NEAR(log->woke[i], c.woke[i], 1e-9) << i;
        process->kill();
        r.rig.main.drain();
    }
}

TEST(BrellinProcessContextTest, AKillEndsAWaitAtOnce) {
    for (const double step : {inf, 5.0}) {
        SCOPED_TRACE(step);
        ContextRig r;
        auto log = std::make_shared<WaitLog>();
        auto process = r.play(waitingBody(log, {step, 0.5}));
        r.rig.main.advance(1s);
        EXPECT_TRUE(log->woke.empty());
        process->kill();
        r.rig.main.pump();  // the teardown
        r.rig.main.pump();  // the cancelled body's resume, with no clock movement
        EXPECT_TRUE(log->cancelled);
        EXPECT_EQ(process->state(), BrellinProcess::State::idle);
        r.rig.main.advance(std::chrono::hours(24 * 365));  // the cancelled timer never fires
        EXPECT_TRUE(log->woke.empty());
    }
}

/// A synthesizer whose release says something other than "no gate".
class StubbornSynth final : public Synthesizer {
public:
    void release(SynthesisEngine&) override { throw std::runtime_error("busy"); }
};

TEST(BrellinProcessContextTest, EngineOperationsArePostedAndOutliveTheProcessWhereTheyMay) {
    LogCapture log;
    ContextRig r;
    auto& engine = r.rig.engine;
    auto waits = std::make_shared<WaitLog>();
    auto process = r.play(waitingBody(waits, {inf}));
    auto ctx = waits->context;
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(ctx->eventListNow());

    // One job per synthesizer, in order; none for an empty list; nothing
    // happens until the main thread's next turn, even from it.
    const std::size_t queued = r.rig.main.executor().pendingCount();
    ctx->add(std::vector<std::shared_ptr<Synthesizer>>{}, BrellinProcessContext::Position::head());
    EXPECT_EQ(r.rig.main.executor().pendingCount(), queued);
    auto a = std::make_shared<ConstantWriter>(0, 0.0f);
    auto b = std::make_shared<ConstantWriter>(0, 0.0f);
    auto outside = std::make_shared<ConstantWriter>(0, 0.0f);
    auto stubborn = std::make_shared<StubbornSynth>();
    ctx->add({a, b}, BrellinProcessContext::Position::tail());
    ctx->add(outside, BrellinProcessContext::Position::mainTail());
    ctx->add(stubborn, BrellinProcessContext::Position::head());
    EXPECT_EQ(r.rig.main.executor().pendingCount(), queued + 4);
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, a.get()));
    r.rig.main.pump();
    for (const void* id : {(const void*)a.get(), (const void*)b.get(), (const void*)outside.get(), (const void*)stubborn.get()})
        EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, id));

    // A gateless synth's release frees it; any other refusal only warns.
    ctx->release(a);
    ctx->release(stubborn);
    r.rig.main.pump();
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, a.get()));
    EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, stubborn.get()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[Brellin] Warning: ctx.release threw busy; synth left attached. Call ctx.free(_:) to force removal.");
    log.clear();

    // After the teardown: the group and what it held are gone, a main-group
    // synth stays; an add into the freed group is refused, one outside works.
    process->kill();
    r.rig.main.pump();
    r.rig.driver->step(1);
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, b.get()));
    EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, outside.get()));
    auto late = std::make_shared<ConstantWriter>(0, 0.0f);
    auto lateOutside = std::make_shared<ConstantWriter>(0, 0.0f);
    ctx->add(late, BrellinProcessContext::Position::head());
    ctx->add(lateOutside, BrellinProcessContext::Position::mainHead());
    r.rig.main.pump();
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, late.get()));
    EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, lateOutside.get()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Brellin] ProcessContext.add failed: process ended"}));
    ctx->free(outside);
    ctx->free(lateOutside);
    r.rig.main.pump();
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, outside.get()));

    EXPECT_FALSE(ctx->isRunning());
    process->play(engine, engine->mainGroup());
    auto next = process->context();
    EXPECT_TRUE(next->isRunning());
    process.reset();
    EXPECT_FALSE(next->isRunning());
    r.rig.main.drain();
    r.rig.driver->step(1);
}

TEST(BrellinProcessContextTest, DatesComeFromThePlayAndTheListsStart) {
    ContextRig r;
    auto wall = std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1'000'000.0});
    auto log = std::make_shared<WaitLog>();
    auto process = std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
        .id = "x", .envelope = sustaining(), .numChannels = 1, .body = waitingBody(log, {1.0}), .wallClock = wall});
    process->eventListClaim().startProvider = [] { return std::optional<double>(999'990.0); };
    process->play(r.rig.engine, r.rig.engine->mainGroup());
    r.rig.main.pump();
    const auto ctx = process->context();
    EXPECT_EQ(ctx->startStamp(), 1'000'000.0);
    wall->advance(2.5);
    r.rig.main.advance(std::chrono::milliseconds(2500));
    EXPECT_DOUBLE_EQ(ctx->now(), 2.5);
    ASSERT_TRUE(ctx->eventListNow());
    EXPECT_DOUBLE_EQ(*ctx->eventListNow(), 12.5);
    EXPECT_EQ(log->woke, std::vector<double>{2.5});  // a timed wait resumed late keeps its own target
    process->kill();
    r.rig.main.drain();
}

}  // namespace
}  // namespace fuzzmoor::test
