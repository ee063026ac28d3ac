/*
 * Checks the mirror's picture of an engine's node tree against what the engine was asked to do and
 * what the render holds. Adds and removals go through the engine, which updates the mirror and
 * publishes a snapshot to subscribers; one test calls the mirror directly to separate placing a
 * node from publishing it. The fixed cases pin names, order, serials and notification counts. The
 * closing test makes seeded random changes and, after each one, compares the snapshot, the groups'
 * records of accepted children and the render's linked lists.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
using Kind = NodeTreeSnapshot::Node::Kind;

namespace {

// Empty types are enough here: an unlabelled node is shown by its class name, so two distinct
// classes make the child order readable.
struct Osc : Synthesizer {};
struct Filter : Synthesizer {};

// Lists direct children only, from head to tail; a nested group contributes its own name and not
// its contents.
std::vector<std::string> childNames(const NodeTreeSnapshot::Node& node) {
    std::vector<std::string> out;
    for (const auto& child : node.children) out.push_back(child.displayName);
    return out;
}

// Returns a reference into the snapshot passed in, so a temporary snapshot must be used up within
// the same expression. Main is taken to be root's first child, and at() throws if root has none.
const NodeTreeSnapshot::Node& mainNode(const NodeTreeSnapshot& s) { return s.root.children.at(0); }

TEST(NodeTreeMirrorTest, ANewEngineShowsRootHoldingMain) {
    EngineRig rig;
    const NodeTreeSnapshot s = rig.engine->nodeTreeMirror().snapshot();
    EXPECT_EQ(s.root.displayName, "rootGroup");
    EXPECT_EQ(s.root.kind, Kind::group);
    EXPECT_EQ(s.root.id, rig.engine->rootGroup().get());
    // An assertion that stops the test, because mainNode() below would throw on an empty child
    // list.
    ASSERT_EQ(s.root.children.size(), 1u);
    EXPECT_EQ(mainNode(s).displayName, "mainGroup");
    EXPECT_EQ(mainNode(s).kind, Kind::group);
    EXPECT_TRUE(mainNode(s).children.empty());
}

TEST(NodeTreeMirrorTest, FollowsAcceptedAddsAndFallsBackToTheHeadOfMain) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto a = std::make_shared<Osc>();
    auto b = std::make_shared<Filter>();
    engine.add(a);
    engine.add(b);
    // An add without a position goes to the head of main, so the later Filter stands before the
    // Osc.
    EXPECT_EQ(childNames(mainNode(engine.nodeTreeMirror().snapshot())), (std::vector<std::string>{"Filter", "Osc"}));

    // Never added to the engine, so a position naming it cannot be resolved and c lands at the
    // head of main instead.
    auto stranger = std::make_shared<Osc>();
    auto c = std::make_shared<ConstantWriter>(5, 1.0f);
    engine.add(c, NodePosition::after(stranger));
    auto d = std::make_shared<Filter>();
    engine.add(d, NodePosition::after(a));
    const NodeTreeSnapshot s = engine.nodeTreeMirror().snapshot();
    // From Filter, Osc: c falls back to the head, giving ConstantWriter, Filter, Osc, and d then
    // goes right after a, the Osc.
    EXPECT_EQ(childNames(mainNode(s)), (std::vector<std::string>{"ConstantWriter", "Filter", "Osc", "Filter"}));
    EXPECT_EQ(mainNode(s).children[0].kind, Kind::synth);
    EXPECT_EQ(mainNode(s).children[0].className, "ConstantWriter");

    // The render puts them in the same places.
    engine.start();
    rig.driver->step(1);
    std::vector<const void*> rendered;
    for (const PreparedNode* n = engine.mainGroup()->headNode(); n != nullptr; n = n->next.get())
        rendered.push_back(n->synth().get());
    // Snapshot ids are the synthesizers' addresses, so they can be compared directly with the
    // pointers collected from the render's list, order included.
    std::vector<const void*> mirrored;
    for (const auto& child : mainNode(s).children) mirrored.push_back(child.id);
    EXPECT_EQ(rendered, mirrored);
}

TEST(NodeTreeMirrorTest, SerialsAreKeptWhileANodeStaysAndNeverGivenAgain) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // Held by the test throughout, so the object outlives its removal and comes back at the same
    // address. Only the serial can then tell the two placements apart.
    auto osc = std::make_shared<Osc>();
    engine.add(osc);
    const NodeTreeSnapshot first = engine.nodeTreeMirror().snapshot();
    const std::uint64_t rootSerial = first.root.serial;
    const std::uint64_t oscSerial = mainNode(first).children.at(0).serial;
    EXPECT_NE(rootSerial, 0u);
    EXPECT_NE(mainNode(first).serial, rootSerial);
    EXPECT_NE(oscSerial, mainNode(first).serial);

    engine.add(std::make_shared<Filter>());
    const NodeTreeSnapshot second = engine.nodeTreeMirror().snapshot();
    EXPECT_EQ(second.root.serial, rootSerial);
    // The Filter went in at the head, so the Osc moved from index 0 to 1. A serial follows the
    // node, not its place in the list.
    EXPECT_EQ(mainNode(second).children.at(1).serial, oscSerial) << "the same node keeps its serial";

    // The same object added again sits at the same address: a new node all the same.
    ASSERT_TRUE(engine.remove(osc));
    engine.add(osc);
    const NodeTreeSnapshot third = engine.nodeTreeMirror().snapshot();
    // Index 0 again, since re-adding puts the Osc at the head, in front of the Filter.
    const auto& again = mainNode(third).children.at(0);
    EXPECT_EQ(again.id, osc.get());
    EXPECT_NE(again.serial, oscSerial);
}

TEST(NodeTreeMirrorTest, RemovingAGroupDropsItsSubtreeWithOneNotification) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto group = std::make_shared<Group>("pad");
    engine.add(group);
    engine.add(std::make_shared<Osc>(), NodePosition::head(group));
    engine.add(std::make_shared<Filter>(), NodePosition::tail(group));
    const NodeTreeSnapshot before = engine.nodeTreeMirror().snapshot();
    EXPECT_EQ(mainNode(before).children.at(0).displayName, "Group (\"pad\")");
    EXPECT_EQ(childNames(mainNode(before).children.at(0)), (std::vector<std::string>{"Osc", "Filter"}));

    int notifications = 0;
    // Subscribed only after the three adds, so the count covers the removal alone.
    auto token = engine.nodeTreeMirror().subscribe([&](const NodeTreeSnapshot&) { ++notifications; });
    engine.remove(group);
    // Three nodes leave together, the group and its two children, yet subscribers are told once.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(mainNode(engine.nodeTreeMirror().snapshot()).children.empty());

    engine.nodeTreeMirror().publish();  // an equal snapshot
    engine.remove(group);               // already gone from the mirror
    EXPECT_EQ(notifications, 1);
}

TEST(NodeTreeMirrorTest, ALabelledParallelGroupShowsItsChildrenByClass) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // The children join before the group is added to the engine, and the snapshot still lists them
    // in the order they were added.
    auto parallel = std::make_shared<ParallelGroup>(engine, "amps");
    parallel->add(std::make_shared<Osc>());
    parallel->add(std::make_shared<Filter>());
    engine.add(parallel);
    const NodeTreeSnapshot s = engine.nodeTreeMirror().snapshot();
    const auto& node = mainNode(s).children.at(0);
    EXPECT_EQ(node.displayName, "ParallelGroup (\"amps\")");
    // A kind of its own, distinct from a plain group. Code that descends only into Kind::group, as
    // the random test below does, treats a parallel group as a leaf.
    EXPECT_EQ(node.kind, Kind::parallelGroup);
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"Osc", "Filter"}));
    EXPECT_EQ(classNameOf(*std::make_shared<Group>()), "Group");
}

TEST(NodeTreeMirrorTest, APlacementShowsFromItsPublicationOnAndSubscribersHearEachChangeOnce) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    NodeTreeMirror& mirror = engine.nodeTreeMirror();
    auto group = std::make_shared<Group>();
    engine.add(group);  // nobody listens yet

    std::vector<NodeTreeSnapshot> heard;
    auto token = mirror.subscribe([&](const NodeTreeSnapshot& s) { heard.push_back(s); });
    auto osc = std::make_shared<Osc>();
    // Calls the mirror directly, without the engine, because engine.add() also publishes and would
    // hide the state between the two steps.
    mirror.insertNode(mirror.makeNode(osc), NodePosition::head(group));
    EXPECT_TRUE(mirror.contains(osc.get()));
    EXPECT_TRUE(group->contains(*osc));  // the record follows at once
    EXPECT_TRUE(mainNode(mirror.snapshot()).children.at(0).children.empty()) << "not published yet";
    EXPECT_TRUE(heard.empty());
    mirror.publish();
    // Must stop the test on failure, since heard[0] is read next.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(childNames(mainNode(heard[0]).children.at(0)), (std::vector<std::string>{"Osc"}));
    EXPECT_EQ(heard[0], mirror.snapshot());

    // A placement taken back before anyone was told changes nothing anyone saw.
    auto filter = std::make_shared<Filter>();
    // There is no publish() between the insertion and the removal, so the count of tellings stays
    // at 1 while the group's record has already dropped the filter again.
    mirror.insertNode(mirror.makeNode(filter), NodePosition::tail(group));
    mirror.removeNode(filter.get());
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_FALSE(group->contains(*filter));

    engine.add(std::make_shared<Filter>(), NodePosition::after(osc));
    engine.remove(osc);
    // One telling from the explicit publish() plus one each from the engine's add and remove.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(childNames(mainNode(heard[1]).children.at(0)), (std::vector<std::string>{"Osc", "Filter"}));
    EXPECT_EQ(childNames(mainNode(heard[2]).children.at(0)), (std::vector<std::string>{"Filter"}));
    EXPECT_EQ(heard[2], mirror.snapshot());
}

TEST(NodeTreeMirrorTest, ASubscriberMayReadAndChangeTheTreeWhileBeingTold) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto follower = std::make_shared<Filter>();
    int told = 0;
    std::size_t shownOnFirstTelling = 0;
    auto token = engine.nodeTreeMirror().subscribe([&](const NodeTreeSnapshot& s) {
        // Ends the nesting: the add below calls this subscriber again before the first call has
        // returned, and that second call must not add once more.
        if (++told > 1) return;
        shownOnFirstTelling = mainNode(s).children.size();
        // The mirror already holds the new snapshot when it tells subscribers, so reading it from
        // inside the call gives the same tree as the argument.
        EXPECT_EQ(engine.nodeTreeMirror().snapshot(), s);
        engine.add(follower);  // told again, from inside this telling
    });
    engine.add(std::make_shared<Osc>());
    // Once for the Osc and once for the follower added from inside the first telling, which itself
    // showed only the Osc.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(shownOnFirstTelling, 1u);
    EXPECT_EQ(childNames(mainNode(engine.nodeTreeMirror().snapshot())), (std::vector<std::string>{"Filter", "Osc"}));
}

// Random adds at every kind of position, removals and group frees on a
// stopped engine (which applies them at once): after every step the mirror,
// each group's record of accepted children and the render's own lists agree,
// and a subscriber has been told exactly the changes. No synthesizer is placed
// twice and no position names a group outside the tree: there the mirror and
// the render are documented to part ways.
TEST(NodeTreeMirrorTest, MirrorRecordsAndRenderListsAgreeThroughEveryChange) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    NodeTreeMirror& mirror = engine.nodeTreeMirror();
    int told = 0;
    // Starts as the current tree; from then on only the subscriber updates it, so comparing it
    // with a fresh snapshot shows whether a change went untold.
    NodeTreeSnapshot lastTold = mirror.snapshot();
    auto token = mirror.subscribe([&](const NodeTreeSnapshot& s) {
        ++told;
        lastTold = s;
    });

    std::vector<std::shared_ptr<ConstantWriter>> leaves;
    for (int i = 0; i < 12; ++i) leaves.push_back(std::make_shared<ConstantWriter>(5, 1.0f));
    // Keeps removed groups alive as well, so no new group can reuse an old address and be mistaken
    // for one in the maps keyed by address.
    std::vector<std::shared_ptr<Group>> groups;  // a removed group is never added again

    // The render's tree, as ids by group, and every synthesizer it holds.
    std::map<const void*, std::vector<const void*>> rendered;
    std::vector<std::shared_ptr<Synthesizer>> inTree;
    std::function<void(const Group&)> walk = [&](const Group& g) {
        // Makes an entry even for an empty group, so empty groups are compared too. The reference
        // survives the recursion because inserting into a std::map does not move existing
        // elements.
        auto& list = rendered[&g];
        for (const PreparedNode* n = g.headNode(); n != nullptr; n = n->next.get()) {
            list.push_back(n->synth().get());
            inTree.push_back(n->synth());
            if (const Group* nested = n->group()) walk(*nested);
        }
    };
    auto walkRender = [&] {
        rendered.clear();
        inTree.clear();
        walk(*engine.rootGroup());
        std::erase(inTree, engine.mainGroup());  // never removed, never a position
    };
    std::function<void(const NodeTreeSnapshot::Node&, std::map<const void*, std::vector<const void*>>&)> mirrored =
        [&](const NodeTreeSnapshot::Node& node, auto& out) {
            // Builds the same shape as walk(): one entry per group, empty ones included, so the
            // two maps can be compared whole.
            auto& list = out[node.id];
            for (const auto& child : node.children) {
                list.push_back(child.id);
                if (child.kind == Kind::group) mirrored(child, out);
            }
        };

    // A fixed seed repeats the same run each time. pick(n) needs n above zero, which is why an
    // empty tree is tested for before picking from it.
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int step = 0; step < 1500; ++step) {
        walkRender();
        // Main comes first, so the list is never empty. Removed groups stay in `groups` but are
        // missing from `rendered`, which keeps them from being used as a position.
        std::vector<std::shared_ptr<Group>> liveGroups = {engine.mainGroup()};
        for (const auto& g : groups)
            if (rendered.count(g.get()) != 0) liveGroups.push_back(g);

        const int toldBefore = told;
        // 0 adds a new group, 1 to 5 add a leaf, and 6 to 9 remove something; only 9 frees a group
        // instead of removing it.
        const std::size_t op = pick(10);
        std::string what;
        if (op < 6) {
            std::shared_ptr<Synthesizer> synth;
            if (op == 0) {
                groups.push_back(std::make_shared<Group>());
                synth = groups.back();
            } else {
                synth = leaves[pick(leaves.size())];
                // Skipped before anything has changed, so no synthesizer is ever placed twice.
                if (std::find(inTree.begin(), inTree.end(), synth) != inTree.end()) continue;
            }
            const std::size_t where = pick(4);
            // With nothing in the tree there is no neighbour to name, so a draw of 2 or 3 becomes
            // an add at the tail.
            if (where < 2 || inTree.empty()) {
                auto g = liveGroups[pick(liveGroups.size())];
                engine.add(synth, where == 0 ? NodePosition::head(g) : NodePosition::tail(g));
                what = "add at an end";
            } else {
                auto target = inTree[pick(inTree.size())];
                engine.add(synth, where == 2 ? NodePosition::before(target) : NodePosition::after(target));
                what = "add beside";
            }
        } else if (!inTree.empty()) {
            auto target = inTree[pick(inTree.size())];
            if (auto group = std::dynamic_pointer_cast<Group>(target); group != nullptr && op == 9) {
                group->free(engine);
                what = "free a group";
            } else {
                engine.remove(target);
                what = "remove";
            }
        } else {
            // A removal was drawn but nothing can be removed. The step must be skipped, as the
            // check below expects exactly one telling.
            continue;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        // Holds for a whole subtree too: removing a group with many nodes below it is still one
        // change.
        ASSERT_EQ(told, toldBefore + 1);

        // The lists gathered at the top of the loop predate the change, so they are built again.
        walkRender();
        const NodeTreeSnapshot now = mirror.snapshot();
        ASSERT_EQ(now, lastTold);
        std::map<const void*, std::vector<const void*>> shown;
        mirrored(now.root, shown);
        // Compares which groups exist as well as the order of children in each.
        ASSERT_EQ(shown, rendered);
        for (const auto& [id, list] : rendered) {
            // Only groups are keys of `rendered`, which is what permits the cast down to Group.
            const auto* group = static_cast<const Group*>(static_cast<const Synthesizer*>(id));
            std::vector<const void*> record;
            for (const auto& child : group->acceptedChildren()) record.push_back(child.get());
            ASSERT_EQ(record, list);
            for (const void* child : list) ASSERT_TRUE(mirror.contains(static_cast<const Synthesizer*>(child)));
        }
        // The engine counts neither root nor main, and inTree leaves both out as well, so the
        // totals match.
        ASSERT_EQ(engine.synthesizerCount() + engine.groupCount(), static_cast<int>(inTree.size()));
    }
}

}  // namespace
}  // namespace fuzzmoor::test
