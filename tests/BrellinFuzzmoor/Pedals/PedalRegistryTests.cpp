/*
 * Checks how pedal names lead to pedal kinds: which names make a pedal, which have a summary, and
 * how temporary registrations add, replace and remove rows. Each test puts kinds in place through
 * scoped registrations, asks the registry by name, and then reads the result or the counters of a
 * counting kind. The registry is shared by the tests in the process, so a registration must end
 * with its scope, and registrations of one name must end in reverse order. Death tests cover
 * broken registration rules, one test covers concurrent first use of the summaries, and the last
 * compares the registered names with the table of pedal types.
 */
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "tests/BrellinFuzzmoor/Pedals/PedalTypeTable.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor {
namespace {

// A kind that counts how often the registry runs its constructor and reads its
// summary. It makes no pedal: what is checked here is which kind the registry
// reaches for a name, and how often.
struct CountedKind {
    std::string summaryText;
    // Held through a shared pointer so that copies of this struct and the closures handed to the
    // registry all count into the same integer. Atomic because the concurrency test can call the
    // closures from several threads.
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> summarised = std::make_shared<std::atomic<int>>(0);

    // The closures capture the counters and the text by value, so the returned kind stays usable
    // after this object is gone. The death tests depend on that: they call `kind()` on a
    // temporary.
    PedalKind kind() const {
        return PedalKind{
            .make = [made = made]() -> std::shared_ptr<Pedal> {
                ++*made;
                // Callers get null from a successful call too, so tests with this kind look at the
                // `made` counter rather than at the returned pointer.
                return nullptr;
            },
            .summary = [summarised = summarised, text = summaryText] {
                ++*summarised;
                return text;
            },
        };
    }
};

// A kind whose display name is the current name of the one older kind name,
// as the amplifier class of that name will be.
class IvyLeagueTestPedal final : public Pedal {
public:
    IvyLeagueTestPedal(int inputBus, int outputBus)
        : Pedal({.name = PedalType::fullertonPrinceton.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {}
    std::string summary() const override { return "A small clean amp."; }
};

// Collected in a set so that two snapshots compare by content, whatever order the registry lists
// its names in.
std::set<std::string> registeredNames() {
    const auto names = PedalRegistry::builtIn().names();
    return {names.begin(), names.end()};
}

// Both kinds only count, so the test can tell a name that reached a constructor from one that was
// turned away, although `makePedal` gives null in either case.
TEST(PedalRegistry, MakesOnlyTheExactNameOrItsOlderName) {
    const CountedKind overdrive{"Drives the amp."};
    const CountedKind ivyLeague{"A small clean amp."};
    const ScopedPedalRegistration overdriveRow(PedalType::overdrive, overdrive.kind());
    const ScopedPedalRegistration ivyLeagueRow(PedalType::fullertonPrinceton, ivyLeague.kind());

    (void)PedalRegistry::makePedal("Overdrive");
    (void)PedalRegistry::makePedal(PedalType::overdrive);
    // One call came in through the string overload and one through the `PedalType` overload; a
    // count of 2 shows that both reach the same row.
    EXPECT_EQ(*overdrive.made, 2);

    // The list varies one thing at a time: letter case, a trailing space, a leading space, nothing
    // at all, a known kind without a row, and the older name in the wrong case.
    for (const std::string name :
         {"overdrive", "OVERDRIVE", "Overdrive ", " Overdrive", "", "Neural Amp", "Fullerton princeton"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PedalRegistry::makePedal(name), nullptr);
        EXPECT_EQ(PedalRegistry::summary(name), "");
    }
    // Null results in the loop prove nothing for a counting kind, so the unchanged count is the
    // real check.
    EXPECT_EQ(*overdrive.made, 2) << "a near miss of a name reached a constructor";

    // The older name makes the current kind, but has no summary of its own.
    (void)PedalRegistry::makePedal("Fullerton Princeton");
    // Exactly 1 also shows that "Fullerton princeton" in the loop above did not reach this kind,
    // as it would then be 2.
    EXPECT_EQ(*ivyLeague.made, 1);
    EXPECT_EQ(PedalRegistry::summary("Fullerton Ivy League"), "A small clean amp.");
    EXPECT_EQ(PedalRegistry::summary("Fullerton Princeton"), "");
    EXPECT_EQ(PedalRegistry::summary("Overdrive"), "Drives the amp.");
}

// Both pedals stay alive through the comparisons, so differing addresses really mean two objects
// and not one address used again.
TEST(PedalRegistry, MakesANewPedalWithANewIdOnEveryCall) {
    const ScopedPedalRegistration row(PedalType(test::IdentityTestPedal::typeName),
                                      PedalKind::of<test::IdentityTestPedal>());
    const auto first = PedalRegistry::makePedal(test::IdentityTestPedal::typeName);
    const auto second = PedalRegistry::makePedal(PedalType(test::IdentityTestPedal::typeName));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_FALSE(first->id().isNil());
    EXPECT_NE(dynamic_cast<test::IdentityTestPedal*>(first.get()), nullptr);
    EXPECT_EQ(first->displayName(), test::IdentityTestPedal::typeName);
    // A pedal made by name is given no buses by the caller, so both start at 0 and whoever places
    // the pedal must set them.
    EXPECT_EQ(first->inputBus(), 0);
    EXPECT_EQ(first->outputBus(), 0);

    // The summary is the one the class answers.
    EXPECT_NE(first->summary(), "");
    EXPECT_EQ(PedalRegistry::summary(test::IdentityTestPedal::typeName), first->summary());
}

// Uses a kind that really constructs, so the name carried by the finished pedal can be checked,
// not just the row that was reached.
TEST(PedalRegistry, OlderNameMakesTheCurrentKindUnderItsCurrentName) {
    const ScopedPedalRegistration row(PedalType::fullertonPrinceton, PedalKind::of<IvyLeagueTestPedal>());
    const auto pedal = PedalRegistry::makePedal("Fullerton Princeton");
    // A cast of a null pointer gives null, so this one assertion covers both a missing pedal and
    // one of the wrong class, before it is dereferenced below.
    ASSERT_NE(dynamic_cast<IvyLeagueTestPedal*>(pedal.get()), nullptr);
    EXPECT_EQ(pedal->displayName(), "Fullerton Ivy League");
    EXPECT_EQ(PedalRegistry::summary("Fullerton Ivy League"), "A small clean amp.");
    EXPECT_EQ(PedalRegistry::summary("Fullerton Princeton"), "");
}

TEST(PedalRegistry, KnowsOneOlderName) {
    const auto& aliases = PedalRegistry::legacyAliases();
    // Must be fatal: `at` in the next line throws when the key is missing.
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases.at("Fullerton Princeton"), "Fullerton Ivy League");
    // The older name is resolved through the alias map and is not a row of its own, which is why
    // listings of the registry do not show it.
    EXPECT_FALSE(PedalRegistry::builtIn().contains("Fullerton Princeton"));
}

TEST(PedalRegistry, ScopedRegistrationAddsAndRemovesItsNameAndSummary) {
    const auto before = registeredNames();
    const CountedKind first{"First kind."};
    {
        // The inner block fixes the lifetimes: `secondRow` is destroyed before `row`, and both are
        // gone before the checks that follow the block.
        const ScopedPedalRegistration row(PedalType("Registry Test First"), first.kind());
        EXPECT_EQ(PedalRegistry::summary("Registry Test First"), "First kind.");

        // Added after the summaries were built: summarised all the same.
        const CountedKind second{"Second kind."};
        const ScopedPedalRegistration secondRow(PedalType("Registry Test Second"), second.kind());
        EXPECT_EQ(PedalRegistry::summary("Registry Test Second"), "Second kind.");
        EXPECT_EQ(PedalRegistry::summary("Registry Test First"), "First kind.");

        // Starts from the snapshot instead of a fixed list, so the test holds whatever kinds are
        // registered already.
        auto during = before;
        during.insert({"Registry Test First", "Registry Test Second"});
        EXPECT_EQ(registeredNames(), during);
        EXPECT_TRUE(PedalRegistry::builtIn().contains("Registry Test Second"));
    }
    EXPECT_EQ(registeredNames(), before);
    EXPECT_EQ(PedalRegistry::makePedal("Registry Test First"), nullptr);
    EXPECT_EQ(PedalRegistry::summary("Registry Test First"), "");
    // Listing names and reading summaries must not construct a pedal; the one `makePedal` call
    // came after the row had gone.
    EXPECT_EQ(*first.made, 0);
}

TEST(PedalRegistry, StandInIsMadeInPlaceOfTheNameWhileItLives) {
    // Until a production kind holds this name, an outer registration plays it.
    const CountedKind original{"The original."};
    const CountedKind standIn{"The stand-in."};
    const ScopedPedalRegistration originalRow(PedalType::modernHighGain, original.kind());
    EXPECT_EQ(PedalRegistry::summary("Modern High-Gain"), "The original.");
    // Taken while the outer row is in place, so replacing its kind must leave this set exactly as
    // it is: the name is neither doubled nor lost.
    const auto registered = registeredNames();
    {
        const ScopedPedalRegistration standInRow(PedalType::modernHighGain, standIn.kind());
        (void)PedalRegistry::makePedal("Modern High-Gain");
        EXPECT_EQ(*standIn.made, 1);
        EXPECT_EQ(*original.made, 0);
        EXPECT_EQ(PedalRegistry::summary("Modern High-Gain"), "The stand-in.");
        EXPECT_EQ(registeredNames(), registered);
    }
    (void)PedalRegistry::makePedal("Modern High-Gain");
    EXPECT_EQ(*original.made, 1);
    // Still 1 after the second call, so the ended registration is no longer reached.
    EXPECT_EQ(*standIn.made, 1);
    EXPECT_EQ(PedalRegistry::summary("Modern High-Gain"), "The original.");
    EXPECT_EQ(registeredNames(), registered);
}

// The registrations sit in unique pointers because plain locals would end in the right order by
// themselves; `outer.reset()` ends the outer one first. The block runs in a child process, so
// neither row reaches the registry of the other tests.
TEST(PedalRegistryDeathTest, RegistrationsOfOneNameEndInReverseOrder) {
    EXPECT_DEATH(
        {
            auto outer = std::make_unique<ScopedPedalRegistration>(PedalType("Registry Test Nested"),
                                                                   CountedKind{"Outer."}.kind());
            auto inner = std::make_unique<ScopedPedalRegistration>(PedalType("Registry Test Nested"),
                                                                   CountedKind{"Inner."}.kind());
            outer.reset();
        },
        "reverse order");
}

// Works on a table of its own, not on the shared registry. Each refused `add` dies in a child
// process, so the parent's table still holds just the first row.
TEST(PedalRegistryDeathTest, TableRefusesATwiceRegisteredOrOlderName) {
    PedalTable table;
    table.add(PedalType::overdrive, CountedKind{"Drive."}.kind());
    EXPECT_DEATH(table.add(PedalType::overdrive, CountedKind{"Drive."}.kind()), "registered twice");
    EXPECT_DEATH(table.add(PedalType("Fullerton Princeton"), CountedKind{"Amp."}.kind()), "older kind name");
    EXPECT_DEATH(table.add(PedalType::fuzz, PedalKind{}), "without a constructor");
}

TEST(PedalRegistry, SummariesAreBuiltOnceUnderConcurrentFirstCalls) {
    constexpr int kindCount = 5;
    constexpr int threadCount = 8;
    // Growing this vector may move its elements; the counters are shared pointers, so the
    // registered closures and `kinds` keep counting into the same integers.
    std::vector<CountedKind> kinds;
    std::vector<std::unique_ptr<ScopedPedalRegistration>> rows;
    for (int k = 0; k < kindCount; ++k) {
        kinds.push_back(CountedKind{"Summary " + std::to_string(k)});
        rows.push_back(std::make_unique<ScopedPedalRegistration>(PedalType("Registry Test Concurrent " + std::to_string(k)),
                                                                 kinds.back().kind()));
    }

    // The last registration left the summaries unbuilt; every thread's call is
    // a first call, and whichever comes first builds for all.
    std::latch start(threadCount);
    // Sized before the threads start. Each thread writes its own element and the vector never
    // grows meanwhile, so no lock is needed.
    std::vector<std::string> answers(threadCount);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop changes it while threads run. With 8 threads and 5
    // kinds, threads 5, 6 and 7 ask for kinds 0, 1 and 2 again.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // Holds each thread until all 8 have arrived, which makes the first calls overlap as
            // far as possible.
            start.arrive_and_wait();
            answers[t] = PedalRegistry::summary("Registry Test Concurrent " + std::to_string(t % kindCount));
        });
    // Joining comes before reading `answers`; it orders the threads' writes before the reads
    // below.
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(answers[t], "Summary " + std::to_string(t % kindCount));
    // Kinds 0 to 2 were asked for twice and kinds 3 and 4 once, yet each was read once: the build
    // reads a kind, a lookup does not.
    for (const auto& kind : kinds)
        EXPECT_EQ(*kind.summarised, 1);

    // Every registered key has its summary.
    for (const auto& name : PedalRegistry::builtIn().names())
        EXPECT_NE(PedalRegistry::summary(name), "") << name;
    for (const auto& kind : kinds)
        EXPECT_EQ(*kind.summarised, 1) << "a built table was built again";
}

TEST(PedalRegistry, HoldsExactlyEveryKindButTheNeuralAmpEachUnderItsDisplayName) {
    std::set<std::string> kindNames;
    for (const auto& named : test::allPedalTypes)
        if (named.rawValue != test::unregisteredPedalType)
            kindNames.emplace(named.rawValue);
    // A fatal check on the expected side, so an empty or shortened type table cannot pass by
    // matching a registry with the same gap. Equal names would merge in the set and lower the
    // count.
    ASSERT_EQ(kindNames.size(), 77u);
    EXPECT_EQ(registeredNames(), kindNames);
    for (const auto& name : PedalRegistry::builtIn().names()) {
        // A saved pedal stores its display name and is made again from it.
        const auto pedal = PedalRegistry::makePedal(name);
        ASSERT_NE(pedal, nullptr) << name;
        EXPECT_EQ(pedal->displayName(), name);
    }
    // The loop above visits registered names only, so the kind without a row has to be asked for
    // separately.
    EXPECT_EQ(PedalRegistry::makePedal(PedalType::neuralAmp), nullptr);
    const auto older = PedalRegistry::makePedal("Fullerton Princeton");
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->displayName(), "Fullerton Ivy League");
    EXPECT_FALSE(registeredNames().contains("Fullerton Princeton"));
}

}  // namespace
}  // namespace fuzzmoor
