#pragma once
// An immutable, comparable picture of the engine's node tree as the control
// side has accepted it: what a tree view displays.
#include <string>
#include <vector>

namespace brellin {

struct NodeTreeSnapshot {
    struct Node {
        enum class Kind { synth, group, parallelGroup };

        /// Identity of the node's synthesizer or group, stable while it lives.
        const void* id = nullptr;
        Kind kind = Kind::group;
        /// For a synth: its class name without namespace; empty otherwise.
        std::string className;
        std::string displayName;
        std::vector<Node> children;

        friend bool operator==(const Node&, const Node&) = default;
    };

    Node root;

    friend bool operator==(const NodeTreeSnapshot&, const NodeTreeSnapshot&) = default;
};

}  // namespace brellin
