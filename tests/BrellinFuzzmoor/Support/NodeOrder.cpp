/*
 * Lists the main group's direct children in order, as addresses a test can compare with its own
 * nodes. It searches one snapshot of the tree depth first from the root.
 */
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"

#include <functional>

namespace fuzzmoor::test {

std::vector<const void*> mainGroupOrder(brellin::SynthesisEngine& engine) {
    const brellin::NodeTreeSnapshot snapshot = engine.nodeTreeMirror().snapshot();
    const void* mainId = static_cast<const brellin::Synthesizer*>(engine.mainGroup().get());
    std::vector<const void*> order;
    std::function<bool(const brellin::NodeTreeSnapshot::Node&)> find = [&](const brellin::NodeTreeSnapshot::Node& node) {
        if (node.id == mainId) {
            // Only direct children are listed; nodes nested deeper are not.
            for (const auto& child : node.children) order.push_back(child.id);
            return true;
        }
        for (const auto& child : node.children)
            if (find(child)) return true;
        return false;
    };
    // The result is ignored: if the group is not in the snapshot, the list stays empty.
    find(snapshot.root);
    return order;
}

}  // namespace fuzzmoor::test
