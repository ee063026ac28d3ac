/*
 * Reads the main group's children out of a node-tree snapshot, and holds audio buses back so that
 * later allocations run short. The two parts share no state.
 */
#include "tests/BrellinFuzzmoor/Support/EngineProbes.h"

#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"

#include <functional>

namespace fuzzmoor::test {

std::vector<const void*> mainGroupOrder(brellin::SynthesisEngine& engine) {
    const brellin::NodeTreeSnapshot snapshot = engine.nodeTreeMirror().snapshot();
    // Converting to the Synthesizer base first matters: a base can sit at another address than the
    // whole object, and ids are compared as raw addresses.
    const void* mainId = static_cast<const brellin::Synthesizer*>(engine.mainGroup().get());
    std::vector<const void*> order;
    // A std::function because the lambda calls itself by name; true ends the search at once.
    std::function<bool(const brellin::NodeTreeSnapshot::Node&)> find = [&](const brellin::NodeTreeSnapshot::Node& node) {
        if (node.id == mainId) {
            for (const auto& child : node.children) order.push_back(child.id);
            return true;
        }
        for (const auto& child : node.children)
            if (find(child)) return true;
        return false;
    };
    find(snapshot.root);
    return order;
}

// Allocates until the allocator throws, which is the normal way out of the loop. A keep above the
// number taken just returns them all.
BusShortage::BusShortage(brellin::BusAllocator& allocator, int keep) : _allocator(allocator) {
    try {
        for (;;) _taken.push_back(allocator.allocateAudioBus(1));
    } catch (const brellin::BusAllocatorError&) {
    }
    for (int i = 0; i < keep && !_taken.empty(); ++i) {
        allocator.releaseAudioBus(_taken.back());
        _taken.pop_back();
    }
}

BusShortage::~BusShortage() {
    for (const brellin::AudioBus& bus : _taken) _allocator.releaseAudioBus(bus);
}

}  // namespace fuzzmoor::test
