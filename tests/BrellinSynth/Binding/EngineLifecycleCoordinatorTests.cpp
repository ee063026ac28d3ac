/*
 * Checks that the shared coordinator lists an engine for as long as something holds a strong
 * reference to it. The tests make engines, note their identifier and serial while they live, drop
 * the references and ask the coordinator again through its list and its lookups by serial. The
 * coordinator is shared, so no test compares the total number of live engines. The last two tests
 * take the hard moments: a query from inside an engine's destruction, and several makers racing a
 * lister.
 */
#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

EngineLifecycleCoordinator& registry() { return EngineLifecycleCoordinator::shared(); }

// Other suites' engines may be alive too, so counts are taken per engine.
long timesListed(const platform::Uuid& identifier) {
    const auto live = registry().liveEngines();
    return std::count_if(live.begin(), live.end(),
                         [&](const auto& engine) { return engine->identifier() == identifier; });
}

// The default argument is evaluated at each call, so an engine made without a driver gets a fresh
// stub of its own.
SynthesisEngineConfig smallConfig(std::unique_ptr<AudioDriver> driver = std::make_unique<StubAudioDriver>()) {
    auto config = applicationConfig(std::move(driver));
    config.numAudioBuses = 8;
    config.numControlBuses = 8;
    config.eventQueueCapacity = 16;
    return config;
}

TEST(EngineLifecycleCoordinatorTest, ListsEnginesFromTheirMakingToTheirLastReference) {
    auto first = SynthesisEngine::make(smallConfig());
    EXPECT_EQ(timesListed(first->identifier()), 1);
    auto second = SynthesisEngine::make(smallConfig());
    EXPECT_EQ(timesListed(first->identifier()), 1);
    EXPECT_EQ(timesListed(second->identifier()), 1);
    EXPECT_TRUE(registry().isAlive(first->serial()));
    EXPECT_EQ(registry().engine(second->serial()), second);

    const auto identifier = first->identifier();
    const auto serial = first->serial();
    auto keptAlive = first;
    first.reset();
    EXPECT_EQ(timesListed(identifier), 1);  // one reference is enough
    keptAlive.reset();
    EXPECT_EQ(timesListed(identifier), 0);
    EXPECT_FALSE(registry().isAlive(serial));
    EXPECT_EQ(registry().engine(serial), nullptr);
    EXPECT_TRUE(registry().isAlive(second->serial()));
}

TEST(EngineLifecycleCoordinatorTest, SerialsAreNeverReused) {
    std::uint64_t last = 0;
    for (int i = 0; i < 5; ++i) {
        // The temporary holds the only lasting reference, so the engine is gone at the end of this
        // statement and just its number is left to ask about.
        const std::uint64_t serial = SynthesisEngine::make(smallConfig())->serial();
        EXPECT_GT(serial, last);
        EXPECT_FALSE(registry().isAlive(serial));
        last = serial;
    }
    EXPECT_FALSE(registry().isAlive(0));
}

TEST(EngineLifecycleCoordinatorTest, ADyingEngineIsNoLongerListed) {
    struct Seen {
        // The fields start at values the checks below reject, so a callback that did not run
        // cannot pass.
        bool ran = false;
        long listed = -1;
        bool alive = true;
        bool found = true;
    } seen;
    auto driver = std::make_unique<StubAudioDriver>();
    // Taken before the move, because the engine owns the driver afterwards.
    StubAudioDriver* rawDriver = driver.get();
    auto engine = SynthesisEngine::make(smallConfig(std::move(driver)));
    const auto identifier = engine->identifier();
    const auto serial = engine->serial();
    rawDriver->setOnDestroy([&] {
        seen.ran = true;
        seen.listed = timesListed(identifier);
        seen.alive = registry().isAlive(serial);
        seen.found = registry().engine(serial) != nullptr;
    });
    engine.reset();
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.listed, 0);
    EXPECT_FALSE(seen.alive);
    EXPECT_FALSE(seen.found);
}

TEST(EngineLifecycleCoordinatorTest, MakingDroppingAndListingFromSeveralThreads) {
    constexpr int makers = 4;
    constexpr int rounds = 200;
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    // The lister briefly holds strong references, so a maker's reset() is not
    // always the last one; what must never happen is a gone engine listed.
    std::thread lister([&] {
        while (!done.load()) {
            for (const auto& engine : registry().liveEngines()) {
                if (engine->identifier().isNil()) ++wrong;  // touches every engine handed out
            }
        }
    });
    // Sized before the threads start, and each maker appends to its own element, so no lock is
    // needed.
    std::vector<std::vector<platform::Uuid>> made(makers);
    std::vector<std::thread> threads;
    for (int t = 0; t < makers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                auto engine = SynthesisEngine::make(smallConfig());
                if (timesListed(engine->identifier()) != 1) ++wrong;
                if (registry().engine(engine->serial()) != engine) ++wrong;
                made[t].push_back(engine->identifier());
                std::weak_ptr<SynthesisEngine> watch = engine;
                engine.reset();
                // Once expired, the engine must be unlisted. If the lister still holds it, being
                // listed is correct and the round is not judged.
                if (watch.expired() && timesListed(made[t].back()) != 0) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Set after the makers are joined, so the lister runs against all their rounds. It must be
    // joined too before the final checks, as it may hold the last reference to an engine.
    done = true;
    lister.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const auto& identifiers : made) {
        for (const auto& identifier : identifiers) EXPECT_EQ(timesListed(identifier), 0);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
