#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

struct Named : Synthesizer {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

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
        EXPECT_EQ(fresh == nullptr, c.placed) << c.name;
    }
    EXPECT_EQ(names(*root), (std::vector<std::string>{"before the head", "b", "after the head", "a", "group"}));
    EXPECT_EQ(names(*nested), (std::vector<std::string>{"before a nested node", "x", "after the last of a nested group"}));
    EXPECT_EQ(root->count(), 5);
    EXPECT_EQ(nested->count(), 3);
    EXPECT_EQ(nested->tailNode()->synth()->shared_from_this(), nested->tailNode()->synth());
    EXPECT_EQ(dynamic_cast<Named*>(nested->tailNode()->synth().get())->name, "after the last of a nested group");

    // Detaching searches nested groups and keeps the links whole.
    auto detached = root->detachNode(x.get());
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->next, nullptr);
    EXPECT_EQ(detached->prev, nullptr);
    EXPECT_EQ(nested->count(), 2);
    EXPECT_EQ(root->detachNode(x.get()), nullptr);
    EXPECT_EQ(root->detachOwnNode(nested->headNode()->synth().get()), nullptr);  // own list only
    EXPECT_NE(root->detachNode(b.get()), nullptr);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"before the head", "after the head", "a", "group"}));

    std::vector<bool> visited;
    root->visitNodes([&](bool isGroup) { visited.push_back(isGroup); });
    EXPECT_EQ(visited, (std::vector<bool>{false, false, false, true, false, false}));
}

TEST(GroupTest, AHundredThousandNodesAreDestroyedWithoutDeepRecursion) {
    auto group = std::make_shared<Group>();
    auto synth = std::make_shared<Named>("n");
    for (int i = 0; i < 100000; ++i) group->appendNode(node(synth));
    EXPECT_EQ(group->count(), 100000);
    group.reset();  // would overflow the stack if each node freed the next recursively
    EXPECT_EQ(synth.use_count(), 1);
}

// The same tree twice, under an engine-style tree root (whose removals and
// positioned inserts go through the synthesizers' chains of nodes) and under a
// plain group (which searches depth-first, the documented answer). Leaves are
// shared; each nested group has a twin. Nested group g may only sit in groups
// numbered below g, so no group ever holds itself.
class TwinTrees {
public:
    static constexpr int leafCount = 5;
    static constexpr int groupCount = 4;  // 0 is the root

    TwinTrees() {
        for (int g = 0; g < groupCount; ++g) {
            _indexed.push_back(std::make_shared<Group>());
            _searched.push_back(std::make_shared<Group>());
        }
        _indexed[0]->becomeTreeRoot();
        for (int l = 0; l < leafCount; ++l) _leaves.push_back(std::make_shared<Named>(std::string("l").append(std::to_string(l))));
    }

    // A handle names the same thing in both trees: leaves first, then nested
    // groups, then one stranger that is never placed.
    static constexpr int handleCount = leafCount + groupCount;
    static bool isGroupHandle(int h) { return h >= leafCount && h < leafCount + groupCount - 1; }
    static int groupOf(int h) { return h - leafCount + 1; }

    std::shared_ptr<Synthesizer> synth(int h, bool indexed) const {
        if (h < leafCount) return _leaves[h];
        if (isGroupHandle(h)) return (indexed ? _indexed : _searched)[groupOf(h)];
        return _stranger;
    }
    Group& group(int g, bool indexed) const { return *(indexed ? _indexed : _searched)[g]; }

    /// Appends one line of the steps taken, shown with any failure.
    template <typename... Numbers>
    static void note(std::string& trace, const char* what, Numbers... numbers) {
        trace.append(what);
        for (int n : {numbers...}) trace.append(" ").append(std::to_string(n));
        trace.append("\n");
    }

    /// Applies one step to both trees and checks they answer alike.
    void step(std::mt19937& random, std::string& trace) {
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const int op = pick(10);
        if (op < 5) {
            const int h = pick(handleCount - 1);
            // A group goes only to the head or tail of a group numbered below it.
            const int kind = isGroupHandle(h) ? pick(2) : pick(4);
            const int target = kind < 2 ? pick(isGroupHandle(h) ? groupOf(h) : groupCount) : pick(handleCount);
            note(trace, "place", h, kind, target);
            bool placed[2];
            for (bool indexed : {true, false}) {
                auto fresh = node(synth(h, indexed));
                Group& root = group(0, indexed);
                switch (kind) {
                    case 0: group(target, indexed).prependNode(std::move(fresh)), placed[indexed] = true; break;
                    case 1: group(target, indexed).appendNode(std::move(fresh)), placed[indexed] = true; break;
                    case 2: placed[indexed] = root.insertNode(fresh, synth(target, indexed).get()); break;
                    default: placed[indexed] = root.insertNodeAfter(fresh, synth(target, indexed).get()); break;
                }
            }
            ASSERT_EQ(placed[true], placed[false]) << trace;
        } else if (op < 8) {
            const int h = pick(handleCount);
            const int from = op == 7 ? pick(groupCount) : -1;  // -1: the whole tree from the root
            note(trace, "detach", h, from);
            bool found[2];
            for (bool indexed : {true, false}) {
                const Synthesizer* target = synth(h, indexed).get();
                std::shared_ptr<PreparedNode> out = from < 0 ? group(0, indexed).detachNode(target)
                                                              : group(from, indexed).detachOwnNode(target);
                found[indexed] = out != nullptr;
                if (out) {
                    EXPECT_EQ(out->owner(), nullptr) << trace;
                    EXPECT_FALSE(out->isInTree()) << trace;
                }
            }
            ASSERT_EQ(found[true], found[false]) << trace;
        } else if (op == 8) {
            const int g = 1 + pick(groupCount - 1);
            note(trace, "take all", g);
            for (bool indexed : {true, false}) {
                auto chain = group(g, indexed).takeAllNodes();
                for (const PreparedNode* n = chain.get(); n != nullptr; n = n->next.get()) {
                    EXPECT_EQ(n->owner(), nullptr) << trace;
                    EXPECT_FALSE(n->isInTree()) << trace;
                }
            }
        } else {
            // Repeated lookups of one synthesizer: the answer must not depend on
            // how many times it was looked up before.
            const int h = pick(leafCount);
            note(trace, "detach twice", h);
            for (int again = 0; again < 2; ++again) {
                const bool a = group(0, true).detachNode(synth(h, true).get()) != nullptr;
                const bool b = group(0, false).detachNode(synth(h, false).get()) != nullptr;
                ASSERT_EQ(a, b) << trace;
            }
        }
        ASSERT_EQ(dump(0, true), dump(0, false)) << trace;
        for (int g = 1; g < groupCount; ++g) {
            ASSERT_EQ(dump(g, true), dump(g, false)) << trace;
            ASSERT_EQ(group(g, true).count(), group(g, false).count()) << trace;
        }
        checkChains(trace);
    }

private:
    std::string dump(int g, bool indexed) const {
        std::string out = "[";
        for (const PreparedNode* n = group(g, indexed).headNode(); n != nullptr; n = n->next.get()) {
            if (const auto* named = dynamic_cast<const Named*>(n->synth().get())) {
                out.append(named->name).append(" ");
                continue;
            }
            for (int k = 1; k < groupCount; ++k)
                if (n->synth().get() == &group(k, indexed))
                    out.append("g").append(std::to_string(k)).append(dump(k, indexed)).append(" ");
        }
        return out.append("]");
    }

    // Every node the indexed root reaches is in the tree and knows its list;
    // every node of a group the root no longer reaches is out of it; nothing of
    // the searched twin is ever in a tree.
    void checkChains(const std::string& trace) const {
        std::vector<bool> reached(groupCount, false);
        std::function<void(const Group&)> walk = [&](const Group& g) {
            for (const PreparedNode* n = g.headNode(); n != nullptr; n = n->next.get()) {
                EXPECT_TRUE(n->isInTree()) << trace;
                EXPECT_EQ(n->owner(), &g) << trace;
                for (int k = 1; k < groupCount; ++k)
                    if (n->synth().get() == &group(k, true) && !reached[k]) reached[k] = true, walk(group(k, true));
            }
        };
        walk(group(0, true));
        for (int g = 1; g < groupCount; ++g) {
            for (const PreparedNode* n = group(g, true).headNode(); n != nullptr; n = n->next.get())
                EXPECT_EQ(n->isInTree(), reached[g]) << trace;
        }
        for (int g = 0; g < groupCount; ++g)
            for (const PreparedNode* n = group(g, false).headNode(); n != nullptr; n = n->next.get())
                EXPECT_FALSE(n->isInTree()) << trace;
    }

    std::vector<std::shared_ptr<Group>> _indexed;
    std::vector<std::shared_ptr<Group>> _searched;
    std::vector<std::shared_ptr<Named>> _leaves;
    std::shared_ptr<Named> _stranger = std::make_shared<Named>("stranger");
};

TEST(GroupTest, ATreeRootAnswersAsTheDepthFirstSearchThroughEveryChange) {
    // Few leaves and groups, so synthesizers held twice, nested groups taken
    // out with their lists and put back, and targets outside the tree all
    // come up many times.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        TwinTrees trees;
        std::mt19937 random(seed);
        std::string trace;
        TwinTrees::note(trace, "seed", static_cast<int>(seed));
        for (int i = 0; i < 3000 && !testing::Test::HasFatalFailure(); ++i) trees.step(random, trace);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(GroupTest, ATreeRootFindsOnlyNodesOfItsOwnTree) {
    // Two engines' roots: a synthesizer in one is a stranger to the other.
    auto first = std::make_shared<Group>();
    auto second = std::make_shared<Group>();
    first->becomeTreeRoot();
    second->becomeTreeRoot();
    auto nested = std::make_shared<Group>();
    auto x = std::make_shared<Named>("x");
    first->appendNode(node(nested));
    nested->appendNode(node(x));

    auto fresh = node(std::make_shared<Named>("y"));
    EXPECT_FALSE(second->insertNodeAfter(fresh, x.get()));
    EXPECT_FALSE(second->insertNode(fresh, x.get()));
    EXPECT_EQ(second->detachNode(x.get()), nullptr);
    EXPECT_EQ(second->detachOwnNode(x.get()), nullptr);
    EXPECT_EQ(nested->count(), 1);

    // A group going away as a root lets go of every chain below it: the
    // synthesizer may then join the other tree and be found there.
    first.reset();
    nested.reset();
    second->appendNode(node(x));
    EXPECT_TRUE(second->insertNodeAfter(fresh, x.get()));
    EXPECT_EQ(names(*second), (std::vector<std::string>{"x", "y"}));
    EXPECT_NE(second->detachNode(x.get()), nullptr);
    EXPECT_EQ(second->detachNode(x.get()), nullptr);
}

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
    EXPECT_EQ(fading->releases, 1);
    EXPECT_FALSE(group->contains(*gateless));  // its removal was accepted
    rig.driver->step(1);
    EXPECT_EQ(group->count(), 1);  // the fading child is still rendering

    rig.main.advance(100ms);
    engine.utilityQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(engine.groupCount(), 1);  // not yet: a child is still there

    engine.remove(fading);  // its tail has ended
    rig.driver->step(1);
    EXPECT_EQ(group->count(), 0);
    rig.main.advance(50ms);
    engine.utilityQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(engine.groupCount(), 1);  // the watcher looks every 100 ms
    rig.main.advance(50ms);
    engine.utilityQueue().sync([] {});
    rig.main.pump();  // the hop to main queues the group's free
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
    EXPECT_FALSE(engine.nodeTreeMirror().contains(group.get()));
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 0);
}

TEST(GroupTest, ReleasingTheMainGroupFreesItsChildrenAndKeepsIt) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    for (int round = 0; round < 2; ++round) {
        engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
        engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
        rig.driver->step(1);
        EXPECT_EQ(engine.synthesizerCount(), 2);
        engine.mainGroup()->release(engine);
        rig.driver->step(1);
        EXPECT_EQ(engine.synthesizerCount(), 0) << round;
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
    engine.remove(group);
    rig.driver->step(1);
    EXPECT_EQ(engine.groupCount(), 0);
    EXPECT_EQ(engine.synthesizerCount(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
