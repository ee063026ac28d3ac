#pragma once
// How the node tree view lays out a snapshot of the engine's node tree,
// apart from any widget: the rows an expansion shows, depth first, the
// expansions Expand All and a first appearance make, the rows' texts and
// indents, and the root and main group counts of the status panel's summary.
// Nodes are remembered by their serial, which no later node is given.
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace brellin::ui {

using NodeExpansion = std::unordered_set<std::uint64_t>;

inline constexpr int outlineIndentPerDepth = 14;

/// A group or a parallel group.
bool isContainer(const NodeTreeSnapshot::Node& node);

struct OutlineRow {
    const NodeTreeSnapshot::Node* node = nullptr;
    int depth = 0;
    bool isContainer = false;
    bool isExpanded = false;
};

/// Every row shown: a node's row, then, when it is an expanded container,
/// its children's rows in order, at one more depth. Pointers into `tree`.
std::vector<OutlineRow> outlineRows(const NodeTreeSnapshot& tree, const NodeExpansion& expanded);

/// Every container of the tree, at any depth.
NodeExpansion allContainers(const NodeTreeSnapshot& tree);
/// What a view opens when it comes on screen with nothing open: the root and
/// each of its direct children that is a container.
NodeExpansion topExpansion(const NodeTreeSnapshot& tree);

/// "#" and four lowercase hexadecimal digits: the low 16 bits of a hash of
/// the serial, seeded once per process (a node keeps its tag for the run;
/// tags of two nodes may coincide).
std::string nodeTag(std::uint64_t serial);
/// The same for a given seed.
std::string nodeTag(std::uint64_t serial, std::uint64_t seed);

/// "(3)": a container's number of children.
std::string childCountText(std::size_t count);

/// The status panel's summary: the root's children, and the children of the
/// root's first child (0 when the root has none).
struct TreeSummary {
    std::size_t rootChildren = 0;
    std::size_t mainChildren = 0;
    friend bool operator==(const TreeSummary&, const TreeSummary&) = default;
};
TreeSummary treeSummary(const NodeTreeSnapshot& tree);

}  // namespace brellin::ui
