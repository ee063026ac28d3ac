/*
 * Checks a group's child list in two settings. The first two tests build lists of PreparedNode by
 * hand, with no engine, and look at order, links and counts. The others go through a started
 * engine, where an accepted add or remove shows in the mirror at once but reaches the group's list
 * when the driver steps a block. That is why step(1) stands between an edit and a check of
 * count(). The release test also moves a clock by hand, since a group with children still
 * rendering is freed later by a periodic check.
 */
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "Platform/SerialQueue.h"
#include "tests/BrellinSynth/Engine/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace brellin;
using namespace brellin::test;
using namespace std::chrono_literals;

namespace {

struct Named : Synthesizer {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

// Walks one list from the head and does not go into nested groups. A node whose synth is not a
// Named shows as "group", so a nested group takes one entry whatever it holds.
std::vector<std::string> names(const Group& group) {
    std::vector<std::string> out;
    for (const PreparedNode* n = group.headNode(); n != nullptr; n = n->next.get()) {
        if (auto* named = dynamic_cast<Named*>(n->synth().get()))
            out.push_back(named->name);
        else
            out.push_back("group");
    }
    return out;
}

// Each call wraps the synth in a new node that shares ownership, so several nodes can hold the
// same synth.
std::shared_ptr<PreparedNode> node(const std::shared_ptr<Synthesizer>& s) { return std::make_shared<PreparedNode>(s); }

TEST(GroupTest, ListOperationsPlaceNodesAlsoInNestedGroups) {
    auto root = std::make_shared<Group>();
    auto nested = std::make_shared<Group>();
    auto a = std::make_shared<Named>("a");
    auto b = std::make_shared<Named>("b");
    auto x = std::make_shared<Named>("x");
    root->appendNode(node(a));
    root->appendNode(node(nested));
    root->prependNode(node(b));
    nested->appendNode(node(x));
    EXPECT_EQ(names(*root), (std::vector<std::string>{"b", "a", "group"}));

    struct Case {
        const char* name;
        const Synthesizer* target;
        bool after;
        bool placed;
    };
    // The cases run in order on the same lists, so each sees the earlier insertions. The last one
    // uses the address of this array as its target: it equals no synth's address, and it must only
    // be compared, not dereferenced.
    const Case cases[] = {
        {"before the head", b.get(), false, true},
        {"after the head", b.get(), true, true},
        {"after the last of a nested group", x.get(), true, true},
        {"before a nested node", x.get(), false, true},
        {"unknown target", reinterpret_cast<const Synthesizer*>(&cases), true, false},
    };
    for (const Case& c : cases) {
        auto fresh = node(std::make_shared<Named>(c.name));
        EXPECT_EQ(c.after ? root->insertNodeAfter(fresh, c.target) : root->insertNode(fresh, c.target), c.placed)
            << c.name;
        // A successful insert takes the node out of the caller's pointer and leaves it null. A
        // refused one leaves the node with the caller.
        EXPECT_EQ(fresh == nullptr, c.placed) << c.name;
    }
    EXPECT_EQ(names(*root), (std::vector<std::string>{"before the head", "b", "after the head", "a", "group"}));
    EXPECT_EQ(names(*nested), (std::vector<std::string>{"before a nested node", "x", "after the last of a nested group"}));
    // count() covers the group's own list: the nested group adds one to the root's 5, and its
    // three children are not included.
    EXPECT_EQ(root->count(), 5);
    EXPECT_EQ(nested->count(), 3);
    EXPECT_EQ(nested->tailNode()->synth()->shared_from_this(), nested->tailNode()->synth());
    // Inserting after the last node must also move the tail, or a later append would go to the
    // wrong place.
    EXPECT_EQ(dynamic_cast<Named*>(nested->tailNode()->synth().get())->name, "after the last of a nested group");

    // Detaching searches nested groups and keeps the links whole.
    auto detached = root->detachNode(x.get());
    ASSERT_NE(detached, nullptr);
    // Both links are cleared, so a detached node neither keeps its old neighbours alive nor points
    // at them.
    EXPECT_EQ(detached->next, nullptr);
    EXPECT_EQ(detached->prev, nullptr);
    EXPECT_EQ(nested->count(), 2);
    EXPECT_EQ(root->detachNode(x.get()), nullptr);
    EXPECT_EQ(root->detachOwnNode(nested->headNode()->synth().get()), nullptr);  // own list only
    EXPECT_NE(root->detachNode(b.get()), nullptr);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"before the head", "after the head", "a", "group"}));

    std::vector<bool> visited;
    root->visitNodes([&](bool isGroup) { visited.push_back(isGroup); });
    // The visit is depth first, with a group before its children: three synths, the nested group,
    // then the two nodes left inside it.
    EXPECT_EQ(visited, (std::vector<bool>{false, false, false, true, false, false}));
}

TEST(GroupTest, AHundredThousandNodesAreDestroyedWithoutDeepRecursion) {
    auto group = std::make_shared<Group>();
    auto synth = std::make_shared<Named>("n");
    // All the nodes share one synth, so the use count of 1 at the end shows that each of the
    // 100000 gave up its reference.
    for (int i = 0; i < 100000; ++i) group->appendNode(node(synth));
    EXPECT_EQ(group->count(), 100000);
    group.reset();  // would overflow the stack if each node freed the next recursively
    EXPECT_EQ(synth.use_count(), 1);
}

// A synth with a release of its own. It only records the call and does not free itself, so it
// stays in its group until the test removes it.
class ReleasableWriter : public ConstantWriter {
public:
    using ConstantWriter::ConstantWriter;
    void release(SynthesisEngine& engine) override {
        ++releases;
        tail = true;  // fades out; the test removes it later
        (void)engine;
    }
    int releases = 0;
    bool tail = false;
};

TEST(GroupTest, ReleaseFreesGatelessChildrenAndThenTheGroupOnMain) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto group = std::make_shared<Group>();
    auto gateless = std::make_shared<ConstantWriter>(5, 1.0f);
    auto fading = std::make_shared<ReleasableWriter>(6, 1.0f);
    engine.add(group);
    engine.add(gateless, NodePosition::head(group));
    engine.add(fading, NodePosition::tail(group));
    rig.driver->step(1);
    EXPECT_TRUE(group->contains(*gateless));
    EXPECT_FALSE(group->isEmpty());

    group->release(engine);
    group->release(engine);  // does nothing
    // The second release of the group did not reach the child again.
    EXPECT_EQ(fading->releases, 1);
    EXPECT_FALSE(group->contains(*gateless));  // its removal was accepted
    rig.driver->step(1);
    EXPECT_EQ(group->count(), 1);  // the fading child is still rendering

    rig.main.advance(100ms);
    // The empty job waits for the check on the utility queue to run, and pump() then runs what
    // that check handed to main. Without both steps the expectation below could pass too early.
    engine.utilityQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(engine.groupCount(), 1);  // not yet: a child is still there

    engine.remove(fading);  // its tail has ended
    rig.driver->step(1);
    EXPECT_EQ(group->count(), 0);
    // The clock now stands at 150 ms, between the checks at 100 and 200 ms, so the empty group
    // goes unnoticed until the next 50 ms have passed.
    rig.main.advance(50ms);
    engine.utilityQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(engine.groupCount(), 1);  // the watcher looks every 100 ms
    rig.main.advance(50ms);
    engine.utilityQueue().sync([] {});
    rig.main.pump();  // the hop to main queues the group's free
    // The mirror drops the group as soon as its free is accepted. The engine's counts follow with
    // the next block.
    EXPECT_FALSE(engine.nodeTreeMirror().contains(group.get()));
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 0);
    EXPECT_EQ(engine.mainGroup()->count(), 0);
}

TEST(GroupTest, ReleasingAnEmptyGroupFreesItAtOnce) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto group = std::make_shared<Group>();
    engine.add(group);
    rig.driver->step(1);
    group->release(engine);
    // With no child to wait for, the free is accepted inside release() itself, with no clock
    // movement or pump.
    EXPECT_FALSE(engine.nodeTreeMirror().contains(group.get()));
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 0);
}

TEST(GroupTest, ReleasingTheMainGroupFreesItsChildrenAndKeepsIt) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // The second round shows that the main group still takes and renders new children after a
    // release.
    for (int round = 0; round < 2; ++round) {
        engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
        engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
        rig.driver->step(1);
        EXPECT_EQ(engine.synthesizerCount(), 2);
        engine.mainGroup()->release(engine);
        rig.driver->step(1);
        EXPECT_EQ(engine.synthesizerCount(), 0) << round;
        // The root's one child is the main group, which the release must leave in place.
        EXPECT_EQ(engine.rootGroup()->count(), 1);
    }
}

TEST(GroupTest, RemovingAGroupCountsItsWholeSubtree) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto group = std::make_shared<Group>();
    engine.add(group);
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f), NodePosition::head(group));
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f), NodePosition::head(group));
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 1);
    EXPECT_EQ(engine.synthesizerCount(), 2);
    // One removal takes the two synths along with the group, so both counts must fall to 0 in the
    // same block.
    engine.remove(group);
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 0);
    EXPECT_EQ(engine.synthesizerCount(), 0);
}

}  // namespace
