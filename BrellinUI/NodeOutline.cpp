/*
 * Flattens a node tree snapshot into rows for display, builds sets of expanded containers, and
 * makes the short texts that go with them. The walks keep their own stack of pointers into the
 * snapshot, so the rows are usable only while that snapshot lives unchanged. Expansion sets hold
 * serials rather than pointers, so a set made from one snapshot can be applied to another.
 */
#include "BrellinUI/NodeOutline.h"

#include <charconv>
#include <random>
#include <utility>

namespace brellin::ui {

namespace {

using Node = NodeTreeSnapshot::Node;

/// The process's tag seed, drawn once.
std::uint64_t processSeed() {
    // A static local is initialised once even when threads race to it; the two draws fill the
    // upper and lower 32 bits.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

// Each step can be inverted, so different inputs stay different here; tags coincide only because
// nodeTag keeps 16 bits.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

bool isContainer(const Node& node) {
    return node.kind == Node::Kind::group || node.kind == Node::Kind::parallelGroup;
}

std::vector<OutlineRow> outlineRows(const NodeTreeSnapshot& tree, const NodeExpansion& expanded) {
    std::vector<OutlineRow> rows;
    // Depth first without recursion: a deep tree never runs out of stack.
    std::vector<std::pair<const Node*, int>> pending{{&tree.root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const bool container = isContainer(*node);
        const bool open = expanded.count(node->serial) != 0;
        rows.push_back({node, depth, container, open});
        if (!container || !open) continue;
        // Pushed last to first, so the first child is popped next and its whole subtree is listed
        // before its sibling.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.emplace_back(&*child, depth + 1);
    }
    return rows;
}

NodeExpansion allContainers(const NodeTreeSnapshot& tree) {
    NodeExpansion all;
    std::vector<const Node*> pending{&tree.root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (!isContainer(*node)) continue;
        all.insert(node->serial);
        for (const Node& child : node->children) pending.push_back(&child);
    }
    return all;
}

NodeExpansion topExpansion(const NodeTreeSnapshot& tree) {
    NodeExpansion top{tree.root.serial};
    for (const Node& child : tree.root.children)
        if (isContainer(child)) top.insert(child.serial);
    return top;
}

std::string nodeTag(std::uint64_t serial, std::uint64_t seed) {
    char digits[8];
    const auto written = std::to_chars(digits, digits + sizeof digits, mix(serial ^ seed) & 0xffffu, 16);
    std::string tag = "#";
    // The mask allows at most four digits, so the padding is never negative: 0x2f is written as
    // "2f" and becomes "#002f".
    tag.append(static_cast<std::size_t>(4 - (written.ptr - digits)), '0');
    tag.append(digits, written.ptr);
    return tag;
}

std::string nodeTag(std::uint64_t serial) { return nodeTag(serial, processSeed()); }

std::string childCountText(std::size_t count) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, count);
    std::string text = "(";
    text.append(digits, written.ptr);
    text += ')';
    return text;
}

TreeSummary treeSummary(const NodeTreeSnapshot& tree) {
    const auto& children = tree.root.children;
    // front() on an empty vector is undefined, hence the test first.
    return {children.size(), children.empty() ? 0 : children.front().children.size()};
}

}  // namespace brellin::ui
