#pragma once
// An immutable, comparable picture of the engine's node tree as the control
// side has accepted it: what a tree view displays.
#include <cstdint>
#include <string>
#include <vector>

namespace brellin {

struct NodeTreeSnapshot {
    struct Node {
        enum class Kind { synth, group, parallelGroup };

        /// Identity of the node's synthesizer or group, stable while it lives.
        /// A later node may be given the same address.
        const void* id = nullptr;
        /// Never given to another node in this process, and kept for as long
        /// as the node stays in the tree: what a view remembers a node by.
        std::uint64_t serial = 0;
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
