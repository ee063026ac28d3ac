#pragma once
// Questions tests ask of the engine's node-tree mirror.
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"

#include <vector>

namespace fuzzmoor::test {

/// The ids of the children of `id` in the mirror, in order; empty when `id`
/// is not there.
inline std::vector<const void*> mirroredChildren(const brellin::NodeTreeSnapshot::Node& node, const void* id) {
    if (node.id == id) {
        std::vector<const void*> ids;
        for (const auto& child : node.children) ids.push_back(child.id);
        return ids;
    }
    for (const auto& child : node.children) {
        auto ids = mirroredChildren(child, id);
        if (!ids.empty()) return ids;
    }
    return {};
}

inline bool inMirror(const brellin::NodeTreeSnapshot::Node& node, const void* id) {
    if (node.id == id) return true;
    for (const auto& child : node.children)
        if (inMirror(child, id)) return true;
    return false;
}

}  // namespace fuzzmoor::test
