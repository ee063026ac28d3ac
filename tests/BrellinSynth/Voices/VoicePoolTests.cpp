// The voice pool on a stepping-driver engine: its voices at the tail of their
// group, the voice each note-on gets under each steal strategy, the amplitude
// it finds (most derived class first, NaN no candidate), notes off, and a
// failed add rolled back, last voice first.
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "BrellinSynth/Voices/VoicePoolError.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/CaseNames.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SynthesizerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Pools are made through PoolRig, which joins an engine rig to the one group that holds the
// voices, and results are read from two sides: the pool's own voices() and states(), and the ids
// the engine's node tree mirror lists under the group. addGroup() comes before pool() in each
// test, since the voices go into that group. The steal strategies run from the stealCases table:
// VoiceSteal picks a voice class and a level setter, and playSteals fills the pool and replays the
// case's notes. FailingVoice drives the rollback tests, and PoolPlayer moves the note calls onto
// the render thread.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// A voice whose level is its live parameter "gain".
class GainVoice : public SynthesizerBase {
public:
    LiveParam gain{this, "gain", 0.5};
};

/// A voice with a level by another name, and an "amp" that is no live value.
class PlainVoice final : public SynthesizerBase {
public:
    LiveParam level{this, "level", 0.5};
    // Its name alone must not make it an amplitude: the steal case for this class expects the
    // fallback to the oldest voice although "amp" is present.
    ConstantMember amp{this, "amp"};
};

/// The base declares a "gain", the subclass an "amp": the subclass decides.
class LevelledVoice : public SynthesizerBase {
public:
    UIParam _gain{this, "_gain", 0.5};
};
class AmpVoice final : public LevelledVoice {
public:
    // Found with its leading underscore, just as GainVoice's "gain" is found without one; the
    // levelled steal case depends on this.
    LiveParam _amp{this, "_amp", 0.5};
};

/// Made as the factory's voice number `failingAt` (from 0): its build throws.
class FailingVoice final : public SynthesizerBase {
public:
    // Construction always succeeds, so the factory can hand the voice over; the error comes later,
    // from build() during the add, and reaches the caller as an EngineAddError carrying this text.
    explicit FailingVoice(bool fails) : _fails(fails) {}
    void build() override {
        if (_fails) throw std::runtime_error("this voice cannot build");
    }

private:
    bool _fails;
};

/// The ids of the children of `group` in the mirror's tree, in order.
std::vector<const void*> mirroredChildren(const NodeTreeSnapshot::Node& node, const Group& group) {
    // Depth-first search by address: a node's id is the pointer of the engine node it mirrors.
    if (node.id == &group) {
        std::vector<const void*> ids;
        for (const auto& child : node.children) ids.push_back(child.id);
        return ids;
    }
    for (const auto& child : node.children) {
        std::vector<const void*> ids = mirroredChildren(child, group);
        // An empty result means "not in this branch", so the search goes on. A group without
        // children therefore gives the same answer as a group that is not in the tree.
        if (!ids.empty()) return ids;
    }
    return {};
}

// The engine rig is declared before the group, so the rig's own reference to the group is dropped
// first and the engine goes after it.
struct PoolRig {
    explicit PoolRig(std::function<void(SynthesisEngineConfig&)> adjust = {}) : rig(std::move(adjust)) {}

    // Kept out of the constructor because the refused-removal test has to start the engine first,
    // so that this add already waits in the queue.
    void addGroup() { rig.engine->add(group, NodePosition::tail(rig.engine->mainGroup())); }

    // The steal table and the loops over four voices count on the default of 4; another default
    // would need their notes, levels and expected indices changed too.
    template <class Voice>
    std::shared_ptr<VoicePool<Voice>> pool(VoiceStealStrategy strategy, std::function<std::shared_ptr<Voice>()> factory,
                                           int count = 4) {
        return VoicePool<Voice>::make({.voiceCount = count,
                                       .group = group,
                                       .engine = *rig.engine,
                                       .stealStrategy = strategy,
                                       .factory = std::move(factory)});
    }

    // Reads the published snapshot rather than the group itself, so it checks what observers of
    // the tree get to see.
    std::vector<const void*> children() const {
        return mirroredChildren(rig.engine->nodeTreeMirror().snapshot().root, *group);
    }

    EngineRig rig;
    std::shared_ptr<Group> group = std::make_shared<Group>();
};

TEST(VoicePoolTest, ACountBelowOneIsRefusedBeforeAnythingIsMade) {
    for (const int count : {0, -3}) {
        SCOPED_TRACE(count);
        PoolRig rig;
        rig.addGroup();
        int made = 0;
        // A try block instead of EXPECT_THROW, because the error's kind and count are checked as
        // well.
        try {
            rig.pool<GainVoice>(VoiceStealStrategy::oldest, [&] {
                ++made;
                return std::make_shared<GainVoice>();
            }, count);
            FAIL() << "a pool was made";
        } catch (const VoicePoolError& error) {
            EXPECT_EQ(error.kind(), VoicePoolError::Kind::invalidVoiceCount);
            EXPECT_EQ(error.count(), count);
        }
        EXPECT_EQ(made, 0);
        EXPECT_TRUE(rig.children().empty());
        EXPECT_EQ(rig.rig.engine->synthesizerCount(), 0);
    }
}

TEST(VoicePoolTest, VoicesFollowWhatTheGroupHeldInIndexOrder) {
    PoolRig rig;
    rig.addGroup();
    const auto before = std::make_shared<GainVoice>();
    rig.rig.engine->add(before, NodePosition::tail(rig.group));
    const auto pool = rig.pool<GainVoice>(VoiceStealStrategy::oldest, [] { return std::make_shared<GainVoice>(); });
    ASSERT_EQ(pool->voices().size(), 4u);
    EXPECT_EQ(pool->stealStrategy(), VoiceStealStrategy::oldest);
    // The voice that was in the group first must stay first; the pool's voices come after it,
    // voice 0 to voice 3.
    std::vector<const void*> expected = {before.get()};
    for (const auto& voice : pool->voices()) expected.push_back(voice.get());
    EXPECT_EQ(rig.children(), expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool->states()[static_cast<std::size_t>(i)], (VoiceState{.index = i, .isActive = false, .note = -1,
                                                                           .triggerSerial = 0}));
}

enum class VoiceKind { gain, plain, levelled };

// A note-off names no voice, so it leaves `voice` at -1; playSteals must not use that as an index
// and skips to the next step before it could.
struct NoteOp {
    bool on;
    int note;
    int voice = -1;  // the voice a note-on must get
};

// `levels` is either empty, which means 0.5 for each voice, or holds one value for each of the
// four voices. A levelled case must also fill `baseLevels`, which is indexed without a check for
// empty.
struct StealCase {
    const char* name;
    VoiceStealStrategy strategy;
    VoiceKind kind;
    /// Per voice: the "gain" (levelled: the subclass's "amp") target.
    std::vector<double> levels = {};
    /// Levelled voices: the base's "gain", which must be passed over.
    std::vector<double> baseLevels = {};
    /// After notes 60 ... 63 went to voices 0 ... 3.
    std::vector<NoteOp> ops;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const StealCase& c, std::ostream* os) { *os << c.name; }

// Each case starts with all four voices held, so the first note-on steals unless a note-off came
// before it. In "oldest", 64 and 65 take voices 0 and 1, the note-off frees voice 0 for 66, and 67
// then steals voice 2, whose serial 3 is the lowest left. In the round robin case the steal for 68
// leaves the turn at voice 1; 69 takes the freed voice 0 without moving it, so 70 steals voice 1.
// The fallback cases free voice 0 first, so that the oldest voice is 1 and not simply index 0.
const std::vector<StealCase> stealCases = {
    {.name = "oldest", .strategy = VoiceStealStrategy::oldest, .kind = VoiceKind::gain,
     .ops = {{true, 64, 0}, {true, 65, 1}, {false, 64}, {true, 66, 0}, {true, 67, 2}}},
    {.name = "round robin turns only on a steal", .strategy = VoiceStealStrategy::roundRobin, .kind = VoiceKind::gain,
     .ops = {{true, 64, 0}, {true, 65, 1}, {true, 66, 2}, {true, 67, 3}, {true, 68, 0}, {false, 68}, {true, 69, 0},
             {true, 70, 1}}},
    {.name = "quietest", .strategy = VoiceStealStrategy::quietest, .kind = VoiceKind::gain,
     .levels = {0.9, 0.2, 0.5, 0.7}, .ops = {{true, 64, 1}}},
    {.name = "lowest amplitude", .strategy = VoiceStealStrategy::lowestAmplitude, .kind = VoiceKind::gain,
     .levels = {0.9, 0.2, 0.5, 0.7}, .ops = {{true, 64, 1}}},
    {.name = "quietest among equals the lowest index", .strategy = VoiceStealStrategy::quietest,
     .kind = VoiceKind::gain, .levels = {0.8, 0.3, 0.3, 0.9}, .ops = {{true, 64, 1}}},
    {.name = "without an amplitude the oldest", .strategy = VoiceStealStrategy::quietest, .kind = VoiceKind::plain,
     .ops = {{false, 60}, {true, 64, 0}, {true, 65, 1}}},
    {.name = "the most derived member decides", .strategy = VoiceStealStrategy::quietest,
     .kind = VoiceKind::levelled, .levels = {0.8, 0.6, 0.1, 0.9}, .baseLevels = {0.05, 0.9, 0.9, 0.9},
     .ops = {{true, 64, 2}}},
    {.name = "a NaN amplitude is no candidate", .strategy = VoiceStealStrategy::quietest, .kind = VoiceKind::gain,
     .levels = {nan, 0.5, 0.3, 0.7}, .ops = {{true, 64, 2}}},
    {.name = "NaN everywhere falls back to the oldest", .strategy = VoiceStealStrategy::lowestAmplitude,
     .kind = VoiceKind::gain, .levels = {nan, nan, nan, nan}, .ops = {{false, 60}, {true, 64, 0}, {true, 65, 1}}},
};

class VoiceSteal : public ::testing::TestWithParam<StealCase> {};

// Returns void because the ASSERT macros inside need it; a failed one ends only this function, not
// the calling test.
template <class Voice>
void playSteals(PoolRig& rig, const StealCase& c, const std::function<void(Voice&, std::size_t)>& setLevel) {
    const auto pool = rig.pool<Voice>(c.strategy, [] { return std::make_shared<Voice>(); });
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pool->noteOn(60 + i), pool->voices()[static_cast<std::size_t>(i)]);
    // Levels are set after the first four notes, which go to free voices in index order whatever
    // the strategy, and before the steals that read them.
    for (std::size_t i = 0; i < pool->voices().size(); ++i) setLevel(*pool->voices()[i], i);
    // The four note-ons above used serials 1 to 4. Only note-ons raise the count, so the first one
    // in the case must carry serial 5, whatever note-offs lie between.
    std::uint64_t serial = 4;
    for (const NoteOp& op : c.ops) {
        if (!op.on) {
            pool->noteOff(op.note);
            continue;
        }
        SCOPED_TRACE(testing::Message() << "note " << op.note);
        const auto& voice = pool->noteOn(op.note);
        ASSERT_EQ(voice, pool->voices()[static_cast<std::size_t>(op.voice)]);
        EXPECT_EQ(pool->states()[static_cast<std::size_t>(op.voice)],
                  (VoiceState{.index = op.voice, .isActive = true, .note = op.note, .triggerSerial = ++serial}));
    }
}

TEST_P(VoiceSteal, EachNoteOnGetsTheVoiceTheStrategyNames) {
    const StealCase& c = GetParam();
    PoolRig rig;
    rig.addGroup();
    const auto level = [&](std::size_t i) { return c.levels.empty() ? 0.5 : c.levels[i]; };
    switch (c.kind) {
        case VoiceKind::gain:
            playSteals<GainVoice>(rig, c, [&](GainVoice& v, std::size_t i) { v.gain.set(level(i)); });
            break;
        case VoiceKind::plain:
            // The levels fall from 0.4 for voice 0 to 0.1 for voice 3. If "level" were taken for
            // an amplitude, the steal for note 65 would hit voice 3 instead of voice 1, the
            // oldest.
            playSteals<PlainVoice>(rig, c, [](PlainVoice& v, std::size_t i) { v.level.set(0.1 * static_cast<double>(4 - i)); });
            break;
        case VoiceKind::levelled:
            playSteals<AmpVoice>(rig, c, [&](AmpVoice& v, std::size_t i) {
                v._amp.set(level(i));
                // Voice 0 gets 0.05 here, lower than any subclass level, so a search that stopped
                // at the base would steal voice 0 instead of voice 2.
                v._gain.set(c.baseLevels[i]);
            });
            break;
    }
}

// The case names contain spaces, which GoogleTest does not accept in test names, so a name
// generator goes with the values.
INSTANTIATE_TEST_SUITE_P(Strategies, VoiceSteal, testing::ValuesIn(stealCases), NamedByField());

TEST(VoicePoolTest, NotesOffFreeEveryVoiceHoldingThem) {
    PoolRig rig;
    rig.addGroup();
    const auto pool = rig.pool<GainVoice>(VoiceStealStrategy::oldest, [] { return std::make_shared<GainVoice>(); });
    // Turns a voice into its place in the pool; a voice that is not in the pool would come out as
    // 4, one past the last index.
    const auto index = [&](const std::shared_ptr<GainVoice>& voice) {
        return std::find(pool->voices().begin(), pool->voices().end(), voice) - pool->voices().begin();
    };
    EXPECT_EQ(index(pool->noteOn(60)), 0);
    // A note already held is not played again on its voice: the second 60 takes a voice of its
    // own, and so one note-off has two voices to free.
    EXPECT_EQ(index(pool->noteOn(60)), 1);
    EXPECT_EQ(index(pool->noteOn(61)), 2);
    pool->noteOff(60);
    EXPECT_FALSE(pool->states()[0].isActive);
    EXPECT_FALSE(pool->states()[1].isActive);
    EXPECT_EQ(pool->states()[2], (VoiceState{.index = 2, .isActive = true, .note = 61, .triggerSerial = 3}));
    // A copy, so the comparison below is with the states as they were before the note-off.
    const std::vector<VoiceState> held = pool->states();
    pool->noteOff(99);
    EXPECT_EQ(pool->states(), held) << "a note nobody holds changes nothing";
    // Voices 0, 1 and 3 are free at this point, and voice 3 has never been used; the index
    // decides, not how long a voice has been idle.
    EXPECT_EQ(index(pool->noteOn(62)), 0) << "the lowest free index";
    pool->allNotesOff();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool->states()[static_cast<std::size_t>(i)], (VoiceState{.index = i}));
}

TEST(VoicePoolTest, AFailedAddRemovesTheVoicesAddedLastFirstAndRethrowsTheAddsError) {
    PoolRig rig;
    rig.addGroup();
    const auto before = std::make_shared<GainVoice>();
    rig.rig.engine->add(before, NodePosition::tail(rig.group));
    std::vector<std::vector<const void*>> published;
    // Subscribed after `before` was added, so the first list recorded is the one with the pool's
    // first voice in it.
    const auto watching = rig.rig.engine->nodeTreeMirror().subscribe([&](const NodeTreeSnapshot& snapshot) {
        published.push_back(mirroredChildren(snapshot.root, *rig.group));
    });
    std::vector<std::shared_ptr<FailingVoice>> made;
    try {
        rig.pool<FailingVoice>(VoiceStealStrategy::oldest, [&] {
            // The size is read before the push: it is 0 and 1 for the first two voices and 2 for
            // the third, which is the one that fails. `made` also keeps the voices alive after the
            // pool is given up.
            made.push_back(std::make_shared<FailingVoice>(made.size() == 2));
            return made.back();
        });
        FAIL() << "the pool was made";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::rebuildFailed);
        EXPECT_EQ(error.underlyingDescription(), "this voice cannot build");
    }
    ASSERT_EQ(made.size(), 3u);
    const void* const b = before.get();
    // Two adds, then two removals. The third voice never shows up, as its build failed before it
    // could be published in the tree.
    EXPECT_EQ(published, (std::vector<std::vector<const void*>>{
                             {b, made[0].get()}, {b, made[0].get(), made[1].get()}, {b, made[0].get()}, {b}}))
        << "the second voice leaves before the first";
    for (const auto& voice : made) EXPECT_FALSE(voice->isBound());
    rig.rig.engine->add(made[1]);
    EXPECT_TRUE(made[1]->isBound()) << "a removed voice can be added again";
}

// With the engine's queue full, the engine refuses the removals: the voices
// stay in their group, and each refusal is reported from a main-thread task.
TEST(VoicePoolTest, ARefusedRemovalIsReportedInTheMessageCentre) {
    // Four adds fill this queue while no block is rendered: the group, one voice outside the pool,
    // and the pool's first two voices. Nothing is left for the two removals of the rollback.
    PoolRig rig([](SynthesisEngineConfig& config) { config.eventQueueCapacity = 4; });
    rig.rig.engine->start();  // from now on changes wait in the queue for a render
    rig.addGroup();
    // Added without a position, it takes a place in the queue but is not among the group's
    // children checked at the end.
    rig.rig.engine->add(std::make_shared<GainVoice>());
    // The message centre is shared by the whole process and may hold equal messages already, so
    // the test compares counts before and after instead of expecting a fixed number.
    const auto reported = [] {
        const auto& messages = BrellinMessageCenter::shared().messages();
        return std::count_if(messages.begin(), messages.end(), [](const BrellinMessage& m) {
            return m.source == "VoicePool.init" && m.tier == BrellinMessageTier::warning &&
                   m.text ==
                       "VoicePool init rollback: engine.remove failed for partially-added voice (pendingQueue full); "
                       "voice will be cleaned up when its parent group is freed.";
        });
    };
    const long before = reported();
    std::vector<std::shared_ptr<FailingVoice>> made;
    EXPECT_THROW(rig.pool<FailingVoice>(VoiceStealStrategy::oldest,
                                        [&] {
                                            made.push_back(std::make_shared<FailingVoice>(made.size() == 2));
                                            return made.back();
                                        }),
                 EngineAddError);
    EXPECT_EQ(reported(), before) << "posted as a task, not told at once";
    rig.rig.main.pump();
    // One report for each of the two voices that were added; the third never got in, so there is
    // nothing to remove.
    EXPECT_EQ(reported(), before + 2);
    EXPECT_EQ(rig.children(), (std::vector<const void*>{made[0].get(), made[1].get()}));
    EXPECT_TRUE(made[0]->isBound());
    EXPECT_TRUE(made[1]->isBound());
}

/// Plays notes into pools from the render thread: per block, `calls` note-ons
/// and note-offs spread over the pools, with now and then all notes off.
class PoolPlayer final : public Synthesizer {
public:
    PoolPlayer(std::vector<VoicePool<GainVoice>*> pools, int calls) : _pools(std::move(pools)), _calls(calls) {}

    void evaluate(const SynthGraph& graph, int count) override {
        // A block may be evaluated in slices, and only the slice that ends the block passes. With
        // a block of 64 split in halves, 0 + 32 returns and 32 + 32 plays.
        if (graph.busOffset + count != graph.engine->blockSize()) return;  // once a block
        for (int k = 0; k < _calls; ++k) {
            // Unsigned arithmetic wraps, and the start value is fixed, so each run plays the same
            // sequence without calling a generator that might allocate or lock.
            _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top four bits give 0 to 15, which fall evenly on four pools; the choices below
            // take other bits of the same state.
            VoicePool<GainVoice>& pool = *_pools[(_state >> 60) % _pools.size()];
            // Only 24 notes, 40 to 63, so that note-offs often meet a held note and the pools keep
            // changing between free and full.
            const int note = 40 + static_cast<int>((_state >> 33) % 24);
            if ((_state >> 20) % 97 == 0)
                pool.allNotesOff();
            else if ((_state >> 40) & 1)
                _chosen += static_cast<std::uint64_t>(pool.noteOn(note)->boundEngineSerial() != 0);
            else
                pool.noteOff(note);
            ++_made;
        }
    }

    int made() const { return _made; }
    std::uint64_t chosen() const { return _chosen; }

private:
    std::vector<VoicePool<GainVoice>*> _pools;
    int _calls;
    std::uint64_t _state = 12345;
    int _made = 0;
    std::uint64_t _chosen = 0;
};

TEST(VoicePoolTest, NotesOnARenderThreadNeitherAllocateNorLock) {
    PoolRig rig;
    rig.addGroup();
    // The player holds plain pointers, so this vector must keep the pools alive for as long as
    // blocks are stepped.
    std::vector<std::shared_ptr<VoicePool<GainVoice>>> pools;
    std::vector<VoicePool<GainVoice>*> played;
    for (const VoiceStealStrategy strategy : {VoiceStealStrategy::oldest, VoiceStealStrategy::roundRobin,
                                              VoiceStealStrategy::quietest, VoiceStealStrategy::lowestAmplitude}) {
        pools.push_back(rig.pool<GainVoice>(strategy, [] { return std::make_shared<GainVoice>(); }));
        played.push_back(pools.back().get());
    }
    const auto player = std::make_shared<PoolPlayer>(played, 2500);
    rig.rig.engine->add(player);
    rig.rig.engine->start();
    rig.rig.driver->step(1);  // the first block settles the start
    rig.rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;  // the test thread is the control side
        rig.rig.driver->step(4);
    }
    rig.rig.driver->setGuardRenderThread(false);
    // The count is never reset, so the block stepped before the guard was switched on is included:
    // 1 + 4 blocks.
    EXPECT_EQ(player->made(), 5 * 2500);
    EXPECT_GT(player->chosen(), 0u);
}

}  // namespace
}  // namespace fuzzmoor::test
