/*
 * Compares the mirror's snapshots of the node tree with the edits the engine accepted. The mirror
 * changes during the add or remove call itself, so most tests never start the engine or step a
 * block. One test does render, to show that the mirror and the rendered list agree on order.
 * Subscribers are told of a change once per edit, and not when the new snapshot equals the last.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "tests/BrellinSynth/Engine/EngineTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brellin;
using namespace brellin::test;
using Kind = NodeTreeSnapshot::Node::Kind;

namespace {

// These two are empty because only their class names matter: the snapshot shows them as "Osc" and
// "Filter".
struct Osc : Synthesizer {};
struct Filter : Synthesizer {};

std::vector<std::string> childNames(const NodeTreeSnapshot::Node& node) {
    std::vector<std::string> out;
    for (const auto& child : node.children) out.push_back(child.displayName);
    return out;
}

// Returns a reference into the snapshot, so the snapshot must outlive its use. at() throws if the
// root has no child.
const NodeTreeSnapshot::Node& mainNode(const NodeTreeSnapshot& s) { return s.root.children.at(0); }

TEST(NodeTreeMirrorTest, ANewEngineShowsRootHoldingMain) {
    EngineRig rig;
    const NodeTreeSnapshot s = rig.engine->nodeTreeMirror().snapshot();
    EXPECT_EQ(s.root.displayName, "rootGroup");
    EXPECT_EQ(s.root.kind, Kind::group);
    EXPECT_EQ(s.root.id, rig.engine->rootGroup().get());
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
    // An add without a position goes to the head of the main group, so the later Filter comes
    // before Osc.
    EXPECT_EQ(childNames(mainNode(engine.nodeTreeMirror().snapshot())), (std::vector<std::string>{"Filter", "Osc"}));

    auto stranger = std::make_shared<Osc>();
    auto c = std::make_shared<ConstantWriter>(5, 1.0f);
    // The target was never added, so the node goes to the head of main instead of being refused.
    // The next add has a known target, a, and lands right after it at the end of the list.
    engine.add(c, NodePosition::after(stranger));
    auto d = std::make_shared<Filter>();
    engine.add(d, NodePosition::after(a));
    const NodeTreeSnapshot s = engine.nodeTreeMirror().snapshot();
    EXPECT_EQ(childNames(mainNode(s)), (std::vector<std::string>{"ConstantWriter", "Filter", "Osc", "Filter"}));
    EXPECT_EQ(mainNode(s).children[0].kind, Kind::synth);
    EXPECT_EQ(mainNode(s).children[0].className, "ConstantWriter");

    // The render puts them in the same places.
    engine.start();
    rig.driver->step(1);
    std::vector<const void*> rendered;
    for (const PreparedNode* n = engine.mainGroup()->headNode(); n != nullptr; n = n->next.get())
        rendered.push_back(n->synth().get());
    std::vector<const void*> mirrored;
    for (const auto& child : mainNode(s).children) mirrored.push_back(child.id);
    // Node ids are the synths' addresses, so this checks identity and order together. Names could
    // not tell the two Filters apart.
    EXPECT_EQ(rendered, mirrored);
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
    auto token = engine.nodeTreeMirror().subscribe([&](const NodeTreeSnapshot&) { ++notifications; });
    engine.remove(group);
    // The group and its two children leave in one change. Subscribing did not call the callback
    // either, or the count would be 2.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(mainNode(engine.nodeTreeMirror().snapshot()).children.empty());

    engine.nodeTreeMirror().publish();  // an equal snapshot
    engine.remove(group);               // already gone from the mirror
    // Neither call changed the tree, so the subscriber heard nothing more.
    EXPECT_EQ(notifications, 1);
}

TEST(NodeTreeMirrorTest, ALabelledParallelGroupShowsItsChildrenByClass) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto parallel = std::make_shared<ParallelGroup>(engine, "amps");
    parallel->add(std::make_shared<Osc>());
    parallel->add(std::make_shared<Filter>());
    // The children were added before the group entered the tree, and the mirror must still pick
    // them up in the order they were added.
    engine.add(parallel);
    const NodeTreeSnapshot s = engine.nodeTreeMirror().snapshot();
    const auto& node = mainNode(s).children.at(0);
    EXPECT_EQ(node.displayName, "ParallelGroup (\"amps\")");
    EXPECT_EQ(node.kind, Kind::parallelGroup);
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"Osc", "Filter"}));
    // The class name carries no label. The quoted part belongs to the display name.
    EXPECT_EQ(classNameOf(*std::make_shared<Group>()), "Group");
}

}  // namespace
