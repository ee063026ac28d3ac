// The section engine on its own: orders and Qs, its two scalar paths, the
// hand-over to the cascade, the three queues between the render and the setup
// thread, and the setup thread's life. These tests also run in the
// thread-sanitizer build (scripts/test.sh), which links the engine's own
// sources and no allocation hooks; elsewhere every render call runs under the
// audio-thread guard.
#include "BrellinSynth/Generators/Filters/BiquadCascade.h"
#include "BrellinSynth/Generators/Filters/ButterworthDesigners.h"
#include "BrellinSynth/Generators/Filters/ButterworthSectionEngine.h"
#include "tests/BrellinSynth/Generators/Filters/ButterworthTestFactory.h"

#ifndef FUZZMOOR_THREAD_SANITIZER
#include "tests/support/AllocationGuard.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

#ifdef FUZZMOOR_THREAD_SANITIZER
// The sanitizer build has no allocation hooks.
struct RenderGuard {
    RenderGuard() {}
    ~RenderGuard() {}
};
#else
using RenderGuard = AllocationGuard;
#endif

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Engine = ButterworthSectionEngine;
using Mode = TestSetupFactory::Mode;

std::shared_ptr<Engine> makeEngine(int order, std::shared_ptr<ButterworthSetupFactory> factory = nullptr,
                                   Engine::QueueCapacities queues = {},
                                   ButterworthDesigners designers = butterworthLowPassDesigners) {
    return std::make_shared<Engine>(Engine::Parameters{.order = order,
                                                       .designers = designers,
                                                       .threadName = butterworthThreadNames::lowPass,
                                                       .setupFactory = std::move(factory),
                                                       .queues = queues});
}

/// `n` samples of repeatable noise in -1 ... 1.
std::vector<double> noise(int n, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> samples(static_cast<std::size_t>(n));
    for (double& x : samples) x = unit(random);
    return samples;
}

/// One render call under the guard.
void renderBlock(Engine& engine, const double* in, int held, double* out, int count, double freq) {
    RenderGuard guard;
    engine.processBlock(in, held, out, count, freq, rate);
}

/// Block `b` of a long input, at `freq`, into a new block of output.
std::vector<double> renderAt(Engine& engine, const std::vector<double>& input, int b, double freq) {
    std::vector<double> out(block);
    renderBlock(engine, input.data() + b * block, block, out.data(), block, freq);
    return out;
}

void expectClose(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tolerance) << "sample " << i;
}

std::string threadNameOf(const std::filesystem::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

/// The names of this process's setup threads ("brellin.bw..."): other
/// threads come and go as the test's runtime pleases.
std::multiset<std::string> setupThreadNames() {
    std::multiset<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = threadNameOf(entry.path());
        if (name.starts_with("brellin.bw")) names.insert(std::move(name));
    }
    return names;
}

/// Runs jobs on a thread of its own, one at a time, returning when each is
/// done: the render thread of the tests that must tell it apart from the
/// thread that destroys engines.
class RenderThread {
public:
    RenderThread() : _thread([this] { loop(); }) {}
    ~RenderThread() {
        {
            std::lock_guard lock(_mutex);
            _quit = true;
        }
        _changed.notify_all();
        _thread.join();
    }

    void run(const std::function<void()>& job) {
        std::unique_lock lock(_mutex);
        _job = &job;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _job == nullptr; });
    }
    std::thread::id id() const { return _thread.get_id(); }

private:
    void loop() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock, [&] { return _quit || _job != nullptr; });
            if (_quit) return;
            lock.unlock();
            (*_job)();
            lock.lock();
            _job = nullptr;
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    const std::function<void()>* _job = nullptr;
    bool _quit = false;
    std::thread _thread;
};

// ---- Orders, Qs and threads ---------------------------------------------------------

TEST(ButterworthSectionEngineTest, OrdersAreClampedAndOnlyOrdersAboveOneRunASetupThread) {
    const std::vector<std::vector<double>> table{
        {}, {0.707107}, {1.0}, {1.306563, 0.541196}, {1.618034, 0.618034}, {1.931852, 0.707107, 0.517638},
        {2.246980, 0.801938, 0.554958}, {2.562915, 0.899976, 0.601345, 0.509796},
    };
    struct Case {
        int asked;
        int runs;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5},
                         Case{6, 6}, Case{7, 7}, Case{8, 8}, Case{9, 8}, Case{12, 8}}) {
        SCOPED_TRACE(c.asked);
        const std::size_t threadsBefore = setupThreadNames().size();
        auto engine = makeEngine(c.asked);
        EXPECT_EQ(engine->order(), c.runs);
        const std::vector<double>& qs = engine->butterworthQs();
        const std::vector<double>& expected = table[static_cast<std::size_t>(c.runs - 1)];
        ASSERT_EQ(qs.size(), expected.size());
        for (std::size_t k = 0; k < qs.size(); ++k) EXPECT_NEAR(qs[k], expected[k], 1e-6);
        EXPECT_EQ(engine->hasSetupThread(), c.runs >= 2);
        EXPECT_EQ(setupThreadNames().size(), threadsBefore + (c.runs >= 2 ? 1 : 0));
        EXPECT_EQ(engine->threadName(), "BrellinButterworthLP.setup");
        engine.reset();
        EXPECT_TRUE(eventually([&] { return setupThreadNames().size() == threadsBefore; }));
    }
}

TEST(ButterworthSectionEngineTest, SetupThreadsCarryDistinctNamesOfTheirStage) {
    const std::vector<ButterworthThreadName> stages{
        butterworthThreadNames::lowPass,          butterworthThreadNames::highPass,
        butterworthThreadNames::bandPassHighPass, butterworthThreadNames::bandPassLowPass,
        butterworthThreadNames::bandRejectLowPass, butterworthThreadNames::bandRejectHighPass,
    };
    ASSERT_TRUE(setupThreadNames().empty());
    std::vector<std::shared_ptr<Engine>> engines;
    std::set<std::string> full;
    for (const ButterworthThreadName& name : stages) {
        engines.push_back(std::make_shared<Engine>(Engine::Parameters{.order = 4, .threadName = name}));
        EXPECT_EQ(engines.back()->threadName(), name.full);
        EXPECT_LE(std::string(name.system).size(), 15u) << name.system;
        full.insert(name.full);
    }
    EXPECT_EQ(full.size(), stages.size());
    EXPECT_EQ(setupThreadNames(), (std::multiset<std::string>{"brellin.bw.lp", "brellin.bw.hp", "brellin.bw.bphp",
                                                 "brellin.bw.bplp", "brellin.bw.brlp", "brellin.bw.brhp"}));
}

// ---- The hand-over -------------------------------------------------------------------

TEST(ButterworthSectionEngineTest, FirstBlockIsScalarThenTheCascadeGoesOnFromTheSectionsMemory) {
    // The same filter, once with setups and once without (it stays scalar):
    // the two agree on every sample, the block of the hand-over included.
    const std::vector<double> input = noise(8 * block);
    for (const int order : {2, 3, 8}) {
        SCOPED_TRACE(order);
        auto factory = std::make_shared<TestSetupFactory>();
        auto engine = makeEngine(order, factory);
        auto scalar = makeEngine(order, std::make_shared<TestSetupFactory>(Mode::refuse));
        expectClose(renderAt(*engine, input, 0, 1000.0), renderAt(*scalar, input, 0, 1000.0), 1e-12);
        EXPECT_FALSE(engine->hasCascadeSetup());
        ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
        for (int b = 1; b < 8; ++b) {
            SCOPED_TRACE(b);
            expectClose(renderAt(*engine, input, b, 1000.0), renderAt(*scalar, input, b, 1000.0), 1e-12);
            EXPECT_TRUE(engine->hasCascadeSetup());
        }
        EXPECT_EQ(factory->created(), 1);
        EXPECT_FALSE(scalar->hasCascadeSetup());
    }
}

TEST(ButterworthSectionEngineTest, ShortInputReadsAsZerosPastItsEndOnEveryPath) {
    // The input's tail past `held` holds values that must never be read.
    std::vector<double> garbage = noise(block);
    const int held = 100;
    std::fill(garbage.begin() + held, garbage.end(), 1e6);
    std::vector<double> padded = garbage;
    std::fill(padded.begin() + held, padded.end(), 0.0);

    enum class Path { cached, cascade, modulated };
    for (const int order : {2, 3}) {
        for (const Path path : {Path::cached, Path::cascade, Path::modulated}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", path " << static_cast<int>(path));
            const auto mode = path == Path::cascade ? Mode::make : Mode::refuse;
            auto cut = makeEngine(order, std::make_shared<TestSetupFactory>(mode));
            auto whole = makeEngine(order, std::make_shared<TestSetupFactory>(mode));
            std::vector<double> a(block), b(block);
            for (int round = 0; round < 3; ++round) {
                if (path == Path::cascade && round == 1) {
                    ASSERT_TRUE(eventually([&] { return cut->waitingSetups() == 1 && whole->waitingSetups() == 1; }));
                }
                RenderGuard guard;
                if (path == Path::modulated) {
                    cut->processModulated(garbage.data(), held, a.data(), block, 500.0, 900.0, rate);
                    whole->processModulated(padded.data(), block, b.data(), block, 500.0, 900.0, rate);
                } else {
                    cut->processBlock(garbage.data(), held, a.data(), block, 700.0, rate);
                    whole->processBlock(padded.data(), block, b.data(), block, 700.0, rate);
                }
                ASSERT_EQ(a, b) << "round " << round;
            }
            EXPECT_EQ(cut->hasCascadeSetup(), path == Path::cascade);
            // No input at all reads as zeros too.
            {
                RenderGuard guard;
                cut->processBlock(nullptr, 0, a.data(), block, 700.0, rate);
                whole->processBlock(padded.data(), 0, b.data(), block, 700.0, rate);
            }
            ASSERT_EQ(a, b);
        }
    }
}

// ---- Cut-offs out of range -------------------------------------------------------------

TEST(ButterworthSectionEngineTest, CutoffsOutOfRangeSilenceTheSectionsButOrderOneClamps) {
    const std::vector<double> input = noise(3 * block);
    for (const double freq : {0.4996 * rate, 30000.0, 0.0, -200.0, nan}) {
        for (const int order : {2, 3, 8}) {
            for (const Mode mode : {Mode::refuse, Mode::make}) {
                SCOPED_TRACE(testing::Message() << freq << " Hz, order " << order << ", "
                                                << (mode == Mode::make ? "cascade" : "scalar"));
                auto engine = makeEngine(order, std::make_shared<TestSetupFactory>(mode));
                renderAt(*engine, input, 0, 1000.0);
                if (mode == Mode::make) {
                    ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
                }
                renderAt(*engine, input, 1, freq);
                if (mode == Mode::make) {
                    EXPECT_TRUE(engine->hasCascadeSetup());
                    ASSERT_TRUE(eventually([&] { return engine->waitingSetups() >= 1; }));
                }
                EXPECT_EQ(renderAt(*engine, input, 2, freq), std::vector<double>(block, 0.0));
            }
        }
    }
    // Order 1 is held to 1 Hz ... 0.4995 × the rate, NaN to 1 Hz.
    struct Clamp {
        double asked;
        double runs;
    };
    for (const Clamp c : {Clamp{0.0, 1.0}, Clamp{-50.0, 1.0}, Clamp{nan, 1.0}, Clamp{30000.0, 0.5 * rate * 0.999},
                          Clamp{1e12, 0.5 * rate * 0.999}}) {
        SCOPED_TRACE(c.asked);
        auto asked = makeEngine(1);
        auto runs = makeEngine(1);
        const std::vector<double> out = renderAt(*asked, input, 0, c.asked);
        EXPECT_EQ(out, renderAt(*runs, input, 0, c.runs));
        EXPECT_NE(out, std::vector<double>(block, 0.0));
    }
}

// ---- The moving cut-off ----------------------------------------------------------------

TEST(ButterworthSectionEngineTest, MovingCutoffMovesEveryCoefficientLinearlyAcrossTheBlock) {
    // Order 3: a first-order and a second-order section, each checked against
    // a plain recursion whose coefficients at sample i are start + (end -
    // start) i / (count - 1), from the designers.
    const std::vector<double> input = noise(block);
    auto factory = std::make_shared<TestSetupFactory>();
    auto engine = makeEngine(3, factory);
    std::vector<double> out(block);
    {
        RenderGuard guard;
        engine->processModulated(input.data(), block, out.data(), block, 300.0, 3000.0, rate);
    }
    const double q = engine->butterworthQs()[0];
    const FirstOrderCoeffs f0 = butterworthFirstOrderLowPass(300.0, rate);
    const FirstOrderCoeffs f1 = butterworthFirstOrderLowPass(3000.0, rate);
    const BiquadCoeffs s0 = butterworthSecondOrderLowPass(300.0, q, rate);
    const BiquadCoeffs s1 = butterworthSecondOrderLowPass(3000.0, q, rate);
    const auto lerp = [](double a, double b, int i) { return a + (b - a) * i / (block - 1.0); };
    double fx1 = 0, fy1 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < block; ++i) {
        const double u = lerp(f0.b0, f1.b0, i) * input[i] + lerp(f0.b1, f1.b1, i) * fx1 - lerp(f0.na1, f1.na1, i) * fy1;
        fx1 = input[i];
        fy1 = u;
        const BiquadCoeffs k{lerp(s0.nb0, s1.nb0, i), lerp(s0.nb1, s1.nb1, i), lerp(s0.nb2, s1.nb2, i),
                             lerp(s0.na1, s1.na1, i), lerp(s0.na2, s1.na2, i)};
        const double y = directFormIStep(k, u, x1, x2, y1, y2);
        ASSERT_NEAR(out[i], y, 1e-12 * (1.0 + std::abs(y))) << "sample " << i;
    }
    // Nothing was designed for the cascade, nothing sent, nothing made.
    EXPECT_EQ(engine->sentDesigns(), 0);
    EXPECT_EQ(factory->attempts(), 0);
    EXPECT_FALSE(engine->hasCascadeSetup());
}

TEST(ButterworthSectionEngineTest, MovingCutoffThatHoldsStillIsTheCachedDesign) {
    const std::vector<double> input = noise(2 * block);
    for (const int order : {1, 4, 7}) {
        SCOPED_TRACE(order);
        auto moving = makeEngine(order, std::make_shared<TestSetupFactory>(Mode::refuse));
        auto cached = makeEngine(order, std::make_shared<TestSetupFactory>(Mode::refuse));
        std::vector<double> a(block), b(block);
        {
            RenderGuard guard;
            moving->processModulated(input.data(), block, a.data(), block, 1500.0, 1500.0, rate);
            cached->processBlock(input.data(), block, b.data(), block, 1500.0, rate);
        }
        EXPECT_EQ(a, b);
        // A block of one sample runs at the start of its move.
        {
            RenderGuard guard;
            moving->processModulated(input.data() + block, 1, a.data(), 1, 1500.0, 9000.0, rate);
            cached->processBlock(input.data() + block, 1, b.data(), 1, 1500.0, rate);
        }
        EXPECT_EQ(a[0], b[0]);
    }
}

// ---- Silence ------------------------------------------------------------------------------

TEST(ButterworthSectionEngineTest, SoundDiesAwayToExactZeros) {
    // Below 1e-30 the stored outputs become 0, so a filter left in silence
    // ends on exact zeros, on both paths, rather than running on in denormals.
    std::vector<double> input(200 * block, 0.0);
    input[0] = 1.0;
    for (const Mode mode : {Mode::refuse, Mode::make}) {
        SCOPED_TRACE(mode == Mode::make ? "cascade" : "scalar");
        auto engine = makeEngine(8, std::make_shared<TestSetupFactory>(mode));
        renderAt(*engine, input, 0, 5000.0);
        if (mode == Mode::make) {
            ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
        }
        int b = 1;
        for (; b < 200; ++b)
            if (renderAt(*engine, input, b, 5000.0) == std::vector<double>(block, 0.0)) break;
        EXPECT_LT(b, 200) << "still ringing";
        EXPECT_EQ(renderAt(*engine, input, std::min(b + 1, 199), 5000.0), std::vector<double>(block, 0.0));
    }
}

// ---- The queues -----------------------------------------------------------------------------

/// The design the current cascade runs, as its first section's nb0.
double cascadeFirstNb0(const Engine& engine) {
    return engine.cascadeSetup() == nullptr ? nan : engine.cascadeSetup()->section(0).nb0;
}
double designedFirstNb0(const Engine& engine, double freq) {
    return butterworthSecondOrderLowPass(freq, engine.butterworthQs()[0], rate).nb0;
}

TEST(ButterworthSectionEngineTest, FullDesignQueueSendsTheDesignAgainOnTheNextBlock) {
    const std::vector<double> input = noise(block);
    auto factory = std::make_shared<TestSetupFactory>(Mode::hold);
    auto engine = makeEngine(2, factory);
    renderAt(*engine, input, 0, 100.0);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->heldCreations() == 1; }));
    for (const double freq : {200.0, 300.0, 400.0, 500.0}) renderAt(*engine, input, 0, freq);
    EXPECT_EQ(engine->pendingDesigns(), 4);
    EXPECT_EQ(engine->sentDesigns(), 5);
    // The fifth pending design finds no room, now and on the next block.
    renderAt(*engine, input, 0, 600.0);
    renderAt(*engine, input, 0, 600.0);
    EXPECT_EQ(engine->sentDesigns(), 5);
    // Once the thread takes one, the next block designs 600 Hz again and sends it.
    factory->grant(1);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->heldCreations() == 1 && engine->pendingDesigns() == 3; }));
    renderAt(*engine, input, 0, 600.0);
    EXPECT_EQ(engine->sentDesigns(), 6);
    // The render ends up with it.
    factory->open();
    ASSERT_TRUE(eventually([&] {
        renderAt(*engine, input, 0, 600.0);
        return cascadeFirstNb0(*engine) == designedFirstNb0(*engine, 600.0);
    }));
    EXPECT_EQ(factory->created(), 6);
}

TEST(ButterworthSectionEngineTest, FullSetupQueueKeepsTheQueuedSetupsAndDeliversTheNewestAfterThem) {
    const std::vector<double> input = noise(block);
    auto factory = std::make_shared<TestSetupFactory>(Mode::hold);
    auto engine = makeEngine(2, factory);
    for (const double freq : {100.0, 200.0, 300.0}) renderAt(*engine, input, 0, freq);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->heldCreations() == 1; }));
    EXPECT_EQ(engine->pendingDesigns(), 2);
    // Three setups, two slots: the third waits with the setup thread.
    factory->grant(3);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->created() == 3 && engine->pendingDesigns() == 0; }));
    EXPECT_EQ(engine->waitingSetups(), 2);
    EXPECT_EQ(factory->destroyed(), 0);
    // The render takes them in order, one per block, and ends on the newest.
    renderAt(*engine, input, 0, 300.0);
    EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 100.0));
    ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 2; }));
    renderAt(*engine, input, 0, 300.0);
    EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 200.0));
    renderAt(*engine, input, 0, 300.0);
    EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 300.0));
    ASSERT_TRUE(factory->waitUntil([&] { return factory->destroyed() == 2; }));
    const std::vector<std::thread::id> destroyers = factory->destroyers();
    EXPECT_EQ(std::count(destroyers.begin(), destroyers.end(), std::this_thread::get_id()), 0);
}

TEST(ButterworthSectionEngineTest, FullKillQueueLeavesTheNewSetupWaitingAndTheCurrentOneRunning) {
    // Room for one retired setup, and the setup thread held inside a creation
    // so that it cannot empty the kill queue.
    const std::vector<double> input = noise(block);
    auto factory = std::make_shared<TestSetupFactory>(Mode::hold);
    auto engine = makeEngine(2, factory, {.kills = 1});
    renderAt(*engine, input, 0, 100.0);
    factory->grant(1);
    ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
    renderAt(*engine, input, 0, 100.0);
    ASSERT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 100.0));

    // 200 and 300 Hz are made; the thread is then held making 400 Hz.
    renderAt(*engine, input, 0, 200.0);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->heldCreations() == 1; }));
    renderAt(*engine, input, 0, 300.0);
    renderAt(*engine, input, 0, 400.0);
    factory->grant(2);
    ASSERT_TRUE(factory->waitUntil([&] {
        return factory->created() == 3 && factory->heldCreations() == 1 && engine->pendingDesigns() == 0;
    }));
    ASSERT_EQ(engine->waitingSetups(), 2);

    // Taking 200 Hz retires 100 Hz into the one slot; 300 Hz must then wait.
    renderAt(*engine, input, 0, 400.0);
    EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 200.0));
    EXPECT_EQ(engine->retiredSetups(), 1);
    for (int b = 0; b < 3; ++b) {
        renderAt(*engine, input, 0, 400.0);
        EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 200.0));
        EXPECT_EQ(engine->waitingSetups(), 1);
    }
    EXPECT_EQ(factory->destroyed(), 0);

    // Once the thread has emptied the kill queue, the next block moves on.
    factory->grant(1);
    ASSERT_TRUE(factory->waitUntil([&] { return factory->destroyed() == 1 && engine->waitingSetups() == 2; }));
    renderAt(*engine, input, 0, 400.0);
    EXPECT_EQ(cascadeFirstNb0(*engine), designedFirstNb0(*engine, 300.0));
    const std::vector<std::thread::id> destroyers = factory->destroyers();
    EXPECT_EQ(std::count(destroyers.begin(), destroyers.end(), std::this_thread::get_id()), 0);
}

// ---- The setup thread's life -------------------------------------------------------------

TEST(ButterworthSectionEngineTest, EverySetupIsDestroyedExactlyOnceAndNeverOnTheRenderThread) {
    // Engines of random order are rendered with a cut-off that changes every
    // block and destroyed: some at rest, some with designs waiting for the
    // setup thread, some with setups waiting for the render, some with a
    // retired setup the thread has not destroyed yet.
    enum class Left { nothing, designs, setups, retired };
    const std::vector<double> input = noise(block);
    std::vector<double> out(block);
    RenderThread render;
    // One engine made and gone first, so that whatever the runtime starts
    // with the process's first threads is already there when counting starts.
    makeEngine(2).reset();
    const int threadsBefore = threadCount();
    std::vector<std::shared_ptr<TestSetupFactory>> factories;
    int leastMade = 0;
    std::mt19937 random(20240611);
    for (int n = 0; n < 100; ++n) {
        const int order = std::uniform_int_distribution<int>(2, 8)(random);
        const int blocks = std::uniform_int_distribution<int>(0, 20)(random);
        const Left left = static_cast<Left>(std::uniform_int_distribution<int>(0, 3)(random));
        SCOPED_TRACE(testing::Message() << "engine " << n << ", order " << order << ", left " << static_cast<int>(left));
        auto factory = std::make_shared<TestSetupFactory>(left == Left::nothing ? Mode::make : Mode::hold);
        factories.push_back(factory);
        auto engine = makeEngine(order, factory);
        int b = 0;
        const auto renderNext = [&] {
            const double freq = 200.0 + 37.0 * b++;
            render.run([&] { renderBlock(*engine, input.data(), block, out.data(), block, freq); });
        };
        const auto held = [&] { return factory->waitUntil([&] { return factory->heldCreations() == 1; }); };
        switch (left) {
            case Left::nothing:
            case Left::designs:
                // Held, the thread waits making the first design; the rest queue up.
                for (int i = 0; i < blocks; ++i) renderNext();
                break;
            case Left::setups:
                renderNext();
                ASSERT_TRUE(held());
                renderNext();
                renderNext();
                factory->grant(3);
                ASSERT_TRUE(factory->waitUntil([&] { return factory->created() == 3 && engine->waitingSetups() == 2; }));
                leastMade += 3;
                break;
            case Left::retired:
                renderNext();
                factory->grant(1);
                ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
                renderNext();  // takes the first setup, sends a design the thread holds
                ASSERT_TRUE(held());
                renderNext();
                factory->grant(1);
                ASSERT_TRUE(factory->waitUntil([&] { return factory->created() == 2 && factory->heldCreations() == 1; }));
                ASSERT_TRUE(eventually([&] { return engine->waitingSetups() == 1; }));
                renderNext();  // retires the first
                ASSERT_EQ(engine->retiredSetups(), 1);
                leastMade += 2;
                break;
        }
        factory->open();
        engine.reset();
        factory->engineGone();
        EXPECT_EQ(factory->live(), 0);
        EXPECT_EQ(factory->destroyed(), factory->created());
        EXPECT_EQ(factory->unknownDestroys(), 0);
        const std::vector<std::thread::id> destroyers = factory->destroyers();
        EXPECT_EQ(std::count(destroyers.begin(), destroyers.end(), render.id()), 0);
    }
    int created = 0;
    for (const auto& factory : factories) {
        EXPECT_EQ(factory->lateDestroys(), 0);
        created += factory->created();
    }
    EXPECT_GE(created, leastMade);
    EXPECT_GT(leastMade, 0);
    EXPECT_TRUE(eventually([&] { return threadCount() == threadsBefore; }));
}

}  // namespace
}  // namespace fuzzmoor::test
