// The starter rigs' identifiers, the lookups the library views make, and the
// installation: one entry per rig, each board-built rig in a headless session
// of its own that never starts, touches no file and is gone before the next.
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigID.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineListener.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace Library = FactoryRigLibrary;

/// The rig's position in the catalogue, counted from 1.
std::vector<int> positionsOf(const std::vector<FactoryRig>& rigs) {
    // Positions follow the order of the rigs passed in, not the catalogue's, so comparing the
    // result with a list checks order as well as membership. A rig missing from the catalogue adds
    // nothing, and an id the catalogue holds twice adds two positions, so either one upsets the
    // comparison.
    std::vector<int> positions;
    for (const FactoryRig& rig : rigs) {
        const auto& all = Library::all();
        for (std::size_t k = 0; k < all.size(); ++k)
            if (all[k].id == rig.id) positions.push_back(static_cast<int>(k) + 1);
    }
    return positions;
}

// Board and pedal ids go into one set, so two states can be checked for any id in common with a
// single pass.
std::set<platform::Uuid> boardAndPedalIds(const FuzzmoorState& state) {
    std::set<platform::Uuid> ids;
    for (const BoardState& board : state.boards) {
        ids.insert(board.id);
        for (const PedalState& pedal : board.pedals()) ids.insert(pedal.id);
    }
    return ids;
}

TEST(FactoryRigIDTest, IsTheTwoBigEndianHashesOfTheKeyUntouched) {
    static_assert(fnv1a64("") == 0xcbf29ce484222325ULL, "no byte mixed in: the offset basis");
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(factoryRigIDSuffix, std::string("\x01rigs", 5)) << "fixed for good: installed rigs carry it";

    const platform::Uuid id = factoryRigID("Glide Wall");
    // The first half hashes the key alone, the second the key followed by the suffix. The length
    // 15 is the ten characters of the key plus the suffix's five: the \x01 byte and "rigs".
    const std::uint64_t halves[] = {fnv1a64("Glide Wall"), fnv1a64(std::string("Glide Wall\x01rigs", 15))};
    // Byte b comes from half b / 8, highest byte first: b = 0 shifts the first hash right by 56, b
    // = 9 shifts the second by 48. The cast keeps the low eight bits of the shifted value.
    for (std::size_t b = 0; b < 16; ++b)
        EXPECT_EQ(id.bytes()[b], static_cast<std::uint8_t>(halves[b / 8] >> (56 - 8 * (b % 8)))) << "byte " << b;
    EXPECT_EQ(id.toString(), "B9893359-0E03-CE06-AAF0-C9A1B342D74E") << "no version or variant bits forced";
    EXPECT_EQ(factoryRigID("Dualmere Split").toString(), "A0EA8AF4-294C-D15C-5B17-7E4B0F256E74");

    EXPECT_EQ(factoryRigID("Glide Wall"), id) << "the same key, the same id";
    // One letter's case is enough to change the id, so renaming a key, however slightly, makes it
    // a different rig.
    EXPECT_NE(factoryRigID("Glide wall"), id);
    EXPECT_NE(factoryRigID(""), factoryRigID(std::string("\x01rigs", 5)));
}

TEST(FactoryRigLibraryTest, EachCategoryHoldsItsRigsInCatalogueOrderAndTogetherAllOnce) {
    const struct {
        FactoryRigCategory category;
        std::vector<int> positions;
    } cases[] = {
        {FactoryRigCategory::fuzzmoorWalls, {1}},
        {FactoryRigCategory::dreamPop, {2}},
        {FactoryRigCategory::classic, {3, 4, 6, 9, 11, 14, 15, 16, 18}},
        {FactoryRigCategory::ambient, {5, 10, 12}},
        {FactoryRigCategory::experimental, {7, 8, 13, 17}},
    };
    ASSERT_EQ(Library::all().size(), 18u);
    // A multiset keeps repeats, so a position listed under two categories stays in twice and the
    // comparison with 1 to 18 fails; a plain set would hide it. The five lists hold 1 + 1 + 9 + 3
    // + 4 = 18 positions.
    std::multiset<int> everyRig;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category.rawValue()));
        const std::vector<FactoryRig> rigs = Library::rigs(c.category);
        EXPECT_EQ(positionsOf(rigs), c.positions);
        for (const FactoryRig& rig : rigs) {
            EXPECT_EQ(Library::category(rig.id), c.category);
            EXPECT_TRUE(Library::isFactory(rig.id));
            EXPECT_TRUE(Library::isFactoryRigID(rig.id));
        }
        everyRig.insert(c.positions.begin(), c.positions.end());
    }
    std::multiset<int> once;
    for (int k = 1; k <= 18; ++k) once.insert(k);
    EXPECT_EQ(everyRig, once);

    // An id outside the catalogue must give false and an empty optional, not a default category.
    const platform::Uuid stranger = platform::Uuid::random();
    EXPECT_FALSE(Library::isFactory(stranger));
    EXPECT_EQ(Library::category(stranger), std::nullopt);
}

TEST(FactoryRigCategoryTest, ReadsExactlyItsFiveRawValuesInOrder) {
    std::vector<std::string> raw;
    for (const FactoryRigCategory category : FactoryRigCategory::allCases()) {
        raw.emplace_back(category.rawValue());
        EXPECT_EQ(FactoryRigCategory::fromRawValue(category.rawValue()), category);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"Fuzzmoor Walls", "Dreampop", "Classic", "Ambient", "Experimental"}));
    // The match is exact: other capitals, a trailing space, the enumerator's own name and the
    // empty string all give no category.
    for (const char* refused : {"dreampop", "DreamPop", "fuzzmoorWalls", "Classic ", "", "Fuzzmoor walls"})
        EXPECT_EQ(FactoryRigCategory::fromRawValue(refused), std::nullopt) << refused;
}

TEST(FactoryRigEntriesTest, EighteenEntriesInOrderWholeSecondsAndBoardRigsAnewEachCall) {
    DrainedMainExecutor main;
    const std::vector<RigEntry> first = Library::makeEntries();
    const std::vector<RigEntry> second = Library::makeEntries();
    ASSERT_EQ(first.size(), 18u);
    ASSERT_EQ(second.size(), 18u);
    // Index 17 is position 18, the one rig whose recipe is a ready state instead of a board to
    // build. It is fetched once here and compared with both installations below.
    const FuzzmoorState given = std::get<FactoryRigBuild::State>(Library::all()[17].build.recipe).operation();
    for (std::size_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE(first[k].name());
        const FactoryRig& rig = Library::all()[k];
        EXPECT_EQ(first[k].id(), rig.id);
        EXPECT_EQ(first[k].name(), rig.name);
        EXPECT_EQ(first[k].sortIndex(), std::nullopt);
        const double seconds = first[k].savedAt().time_since_epoch().count();
        // A value equal to its own rounding has no fraction: 12.0 passes, 12.5 would round to 13
        // and fail.
        EXPECT_EQ(seconds, std::round(seconds));
        EXPECT_EQ(second[k].id(), first[k].id());
        EXPECT_EQ(second[k].name(), first[k].name());
        // The rig ids and names above must agree between the two calls, while the board and pedal
        // ids inside must not, so the same rig is compared at the same index in both.
        if (k < 17) {
            ASSERT_EQ(first[k].state().boards.size(), 1u);
            EXPECT_EQ(first[k].state().boards[0].label, "Board 1");
            std::set<platform::Uuid> shared;
            const auto again = boardAndPedalIds(second[k].state());
            for (const platform::Uuid& id : boardAndPedalIds(first[k].state()))
                if (again.contains(id)) shared.insert(id);
            EXPECT_TRUE(shared.empty()) << "a second installation builds its boards anew";
        } else {
            EXPECT_EQ(first[k].state(), given) << "the given state, bit for bit";
            EXPECT_EQ(second[k].state(), given) << "its ids are fixed for the process";
        }
    }
}

/// Counts every state change of the engines it listens to.
struct StateChanges final : brellin::SynthesisEngineListener {
    void engineStateDidChange(brellin::SynthesisEngine&, const brellin::SynthesisEngineState&) override { ++count; }
    int count = 0;
};

TEST(FactoryRigEntriesTest, TheSessionsTouchNoFileNeverRunAndAreGoneBeforeTheNext) {
    DrainedMainExecutor main;
    const TempFolder temporary;
    // The sessions' output path lies in this folder, as the parent_path check below requires, so a
    // file written there would show up in the is_empty check at the end.
    const ScopedEnvironment tmpdir("TMPDIR", temporary.path().c_str());
    const auto changes = std::make_shared<StateChanges>();
    // Weak pointers watch the engines and sessions without keeping them alive; a shared pointer
    // here would itself make the expiry checks fail.
    std::vector<std::weak_ptr<brellin::SynthesisEngine>> engines;
    std::vector<std::weak_ptr<Fuzzmoor>> sessions;
    const auto entries = Library::makeEntries([&]() -> std::shared_ptr<Fuzzmoor> {
        // Runs at the start of each request, so the previous session must already be released by
        // then. On the first request both lists are empty and nothing is checked.
        for (const auto& earlier : sessions) EXPECT_TRUE(earlier.expired()) << "one session at a time";
        for (const auto& earlier : engines) EXPECT_TRUE(earlier.expired()) << "one engine at a time";
        auto session = Library::makeOfflineSession();
        brellin::SynthesisEngine& engine = *session->engine();
        const auto* driver = dynamic_cast<const brellin::NRTDriver*>(&engine.driver());
        // EXPECT with a null test instead of ASSERT, because ASSERT returns without a value and
        // this lambda must return a session.
        EXPECT_NE(driver, nullptr) << "an offline driver, never a device's";
        if (driver) {
            EXPECT_EQ(driver->outputURL().parent_path(), temporary.path());
            EXPECT_EQ(driver->outputURL().extension(), ".caf");
            EXPECT_EQ(driver->outputFormat(), brellin::AudioFileFormat::cafFloat32);
            EXPECT_EQ(driver->duration(), 0.05);
        }
        EXPECT_EQ(engine.sampleRate(), 44100.0);
        EXPECT_EQ(engine.blockSize(), 512);
        EXPECT_EQ(engine.numOutputChannels(), 2);
        EXPECT_EQ(engine.numInputChannels(), 0);
        EXPECT_EQ(engine.numAudioBuses(), 128);
        EXPECT_EQ(engine.numControlBuses(), 512);
        EXPECT_EQ(session->inputSource.get(), InputSource::testLoop());
        // Attached before the session is handed back, so a start during the build would be
        // counted. The test shares ownership of the counter and can read it after the engines are
        // gone.
        engine.addSynthesisEngineListener(changes);
        engines.push_back(session->engine());
        sessions.push_back(session);
        return session;
    });
    EXPECT_EQ(entries.size(), 18u);
    // Rig 18 comes from its given state and asks for no session, which leaves 17 of the 18.
    EXPECT_EQ(sessions.size(), 17u) << "one session per board-built rig";
    EXPECT_EQ(changes->count, 0) << "no engine was ever started";
    // The checks inside the lambda only look at earlier engines; this one also covers the last,
    // which no later request follows.
    for (const auto& engine : engines) EXPECT_TRUE(engine.expired());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    // Their captures carry the offline session's layout.
    EXPECT_EQ(entries[0].state().numInputChannels, 0);
    EXPECT_EQ(entries[0].state().numOutputChannels, 2);
    EXPECT_EQ(entries[0].state().inputSource, InputSource::testLoop());
}

TEST(FactoryRigEntriesTest, ABuildThatFailsPartWayReachesTheCallerAndLeavesNothingOnItsEngine) {
    DrainedMainExecutor main;
    std::vector<std::weak_ptr<Fuzzmoor>> sessions;
    // Held strongly, unlike the sessions, so the engine outlives its failed session and can be
    // inspected afterwards.
    std::shared_ptr<brellin::SynthesisEngine> failing;
    std::vector<bool> audioFree;
    std::vector<bool> controlFree;
    // The third board-built rig ("Fuzz + Wah Classic") opens with an
    // "Auto-Wah", which the registry stops making for its session.
    std::optional<ScopedPedalRegistration> lacking;
    const auto makeSession = [&]() -> std::shared_ptr<Fuzzmoor> {
        auto session = Library::makeOfflineSession();
        sessions.push_back(session);
        // The session was just added, so a size of 3 means this is the third request. The
        // registration takes effect before the build begins, and the first two rigs are built
        // without it.
        if (sessions.size() == 3) {
            lacking.emplace(PedalType("Auto-Wah"), PedalKind{.make = [] { return std::shared_ptr<Pedal>(); },
                                                             .summary = [] { return std::string(); }});
            failing = session->engine();
            // Taken after the session exists and before its build, so the later comparison covers
            // just what the build reserved and had to give back.
            audioFree = failing->busAllocator().audioFreeList();
            controlFree = failing->busAllocator().controlFreeList();
        }
        return session;
    };
    std::optional<std::vector<RigEntry>> entries;
    try {
        // The exception leaves before the assignment, so the optional stays empty; a partial list
        // of the first two rigs never reaches the caller.
        entries = Library::makeEntries(makeSession);
        ADD_FAILURE() << "the installation succeeded";
    } catch (const FuzzmoorError& error) {
        // The maker returns a null pedal, and the build must report that as an unknown type
        // carrying the pedal's name.
        EXPECT_EQ(error, FuzzmoorError::unknownPedalType("Auto-Wah"));
    }
    lacking.reset();
    EXPECT_FALSE(entries.has_value());
    // Exactly three: no further session is requested once a build has failed.
    ASSERT_EQ(sessions.size(), 3u);
    for (const auto& session : sessions) EXPECT_TRUE(session.expired());
    // Stops here if the third session was never made, since the lines below dereference the
    // engine.
    ASSERT_TRUE(failing);
    const auto rootChildren = failing->rootGroup()->acceptedChildren();
    // The root holds the main group alone and that group is empty, so no node of the half-built
    // board remains.
    ASSERT_EQ(rootChildren.size(), 1u);
    EXPECT_EQ(rootChildren[0], failing->mainGroup());
    EXPECT_TRUE(failing->mainGroup()->isEmpty());
    EXPECT_EQ(failing->busAllocator().audioFreeList(), audioFree);
    EXPECT_EQ(failing->busAllocator().controlFreeList(), controlFree);
}

}  // namespace
}  // namespace fuzzmoor::test
