#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"

#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace brellin {
namespace {

using Kind = NodeTreeSnapshot::Node::Kind;

std::string labelled(const char* base, const std::optional<std::string>& label) {
    std::string name = base;
    if (label) name += " (\"" + *label + "\")";
    return name;
}

}  // namespace

std::string classNameOf(const Synthesizer& synth) {
    const char* mangled = typeid(synth).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    // Cut at the last "::" outside template arguments.
    int depth = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
}

NodeTreeMirror::NodeTreeMirror(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup) {
    reset(rootGroup, mainGroup);
}

NodeTreeMirror::~NodeTreeMirror() = default;

std::unique_ptr<NodeTreeMirror::Node> NodeTreeMirror::makeFixedNode(const std::shared_ptr<Group>& group,
                                                                    const char* name) {
    auto node = std::make_unique<Node>();
    node->id = static_cast<const Synthesizer*>(group.get());
    node->kind = Kind::group;
    node->displayName = name;
    node->object = group;
    return node;
}

void NodeTreeMirror::reset(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup) {
    _nodes.clear();
    _root = makeFixedNode(rootGroup, "rootGroup");
    auto main = makeFixedNode(mainGroup, "mainGroup");
    main->parent = _root.get();
    _nodes[_root->id] = _root.get();
    _nodes[main->id] = main.get();
    _root->children.push_back(std::move(main));
    syncGroupRecord(*_root);
    syncGroupRecord(*_root->children.front());
    publish();
}

std::unique_ptr<NodeTreeMirror::Node> NodeTreeMirror::makeNode(const std::shared_ptr<Synthesizer>& synth) {
    auto node = std::make_unique<Node>();
    node->id = synth.get();
    node->object = synth;
    if (auto* group = dynamic_cast<Group*>(synth.get())) {
        node->kind = Kind::group;
        node->displayName = labelled("Group", group->label());
    } else if (auto* parallel = dynamic_cast<ParallelGroup*>(synth.get())) {
        node->kind = Kind::parallelGroup;
        node->displayName = labelled("ParallelGroup", parallel->label());
        for (const auto& child : parallel->children()) {
            auto childNode = makeNode(child);
            childNode->parent = node.get();
            node->children.push_back(std::move(childNode));
        }
    } else {
        node->kind = Kind::synth;
        node->className = classNameOf(*synth);
        node->displayName = node->className;
    }
    registerTree(*node);
    return node;
}

void NodeTreeMirror::registerTree(Node& node) {
    _nodes[node.id] = &node;
    for (auto& child : node.children) registerTree(*child);
}

void NodeTreeMirror::unregisterTree(const Node& node) {
    if (auto found = _nodes.find(node.id); found != _nodes.end() && found->second == &node) _nodes.erase(found);
    for (const auto& child : node.children) unregisterTree(*child);
}

void NodeTreeMirror::insertChild(Node& parent, std::size_t index, std::unique_ptr<Node> node) {
    node->parent = &parent;
    index = std::min(index, parent.children.size());
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
    syncGroupRecord(parent);
}

void NodeTreeMirror::insertNode(std::unique_ptr<Node> node, const NodePosition& position) {
    switch (position.kind()) {
        case NodePosition::Kind::head:
        case NodePosition::Kind::tail: {
            const void* key = static_cast<const Synthesizer*>(position.group());
            if (auto found = _nodes.find(key); found != _nodes.end()) {
                Node& parent = *found->second;
                const bool head = position.kind() == NodePosition::Kind::head;
                insertChild(parent, head ? 0 : parent.children.size(), std::move(node));
                return;
            }
            break;
        }
        case NodePosition::Kind::before:
        case NodePosition::Kind::after: {
            auto found = _nodes.find(position.target());
            if (found == _nodes.end() || found->second->parent == nullptr) break;
            Node& parent = *found->second->parent;
            auto at = std::find_if(parent.children.begin(), parent.children.end(),
                                   [&](const auto& child) { return child.get() == found->second; });
            if (at == parent.children.end()) break;
            std::size_t index = static_cast<std::size_t>(at - parent.children.begin());
            if (position.kind() == NodePosition::Kind::after) ++index;
            insertChild(parent, index, std::move(node));
            return;
        }
    }
    Node& fallback = _root->children.empty() ? *_root : *_root->children.front();
    insertChild(fallback, 0, std::move(node));
}

void NodeTreeMirror::removeNode(const Synthesizer* synth) {
    auto found = _nodes.find(synth);
    if (found == _nodes.end()) return;
    Node* node = found->second;
    std::unique_ptr<Node> owned;
    if (Node* parent = node->parent) {
        auto at = std::find_if(parent->children.begin(), parent->children.end(),
                               [&](const auto& child) { return child.get() == node; });
        if (at != parent->children.end()) {
            owned = std::move(*at);
            parent->children.erase(at);
        }
        node->parent = nullptr;
        syncGroupRecord(*parent);
    }
    unregisterTree(*node);
    publish();
}

void NodeTreeMirror::syncGroupRecord(Node& parent) {
    auto object = parent.object.lock();
    auto* group = dynamic_cast<Group*>(object.get());
    if (group == nullptr) return;
    group->_acceptedChildren.clear();
    for (const auto& child : parent.children) group->_acceptedChildren.push_back(child->object);
}

NodeTreeSnapshot::Node NodeTreeMirror::snapshotOf(const Node& node) {
    NodeTreeSnapshot::Node out;
    out.id = node.id;
    out.kind = node.kind;
    out.className = node.className;
    out.displayName = node.displayName;
    out.children.reserve(node.children.size());
    for (const auto& child : node.children) out.children.push_back(snapshotOf(*child));
    return out;
}

void NodeTreeMirror::publish() { _snapshot.set(NodeTreeSnapshot{snapshotOf(*_root)}); }

}  // namespace brellin
