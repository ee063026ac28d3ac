/*
 * Turns a synthesizer's live members into host parameters and carries values between the two
 * sides. The list from discoverLiveParameters is the common base: the tree, the address map and
 * the restore of saved values all take their addresses from it, so they agree as long as the
 * members do not change. After installParameterCallbacks, host reads and writes go through the
 * address map to the nodes.
 */
#include "BrellinSynth/PlugIn/BrellinAUParameterMapping.h"

#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/ParameterTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace brellin {

namespace BrellinAUParameterMapping {

std::vector<BrellinAUParameterEntry> discoverLiveParameters(const SynthesizerBase& synth) {
    std::vector<BrellinAUParameterEntry> entries;
    entries.reserve(synth.parameterMembers().size());
    for (const ParameterMember* member : synth.parameterMembers()) {
        const ValidGeneratorInput input = member->projectedAsValidInput();
        auto* node = dynamic_cast<LiveParameterValue*>(input.generator().get());
        // Members without a live value node are skipped before an address is given out, so
        // addresses have no gaps: if the second of three members is skipped, the third gets
        // address 1.
        if (node == nullptr) continue;
        entries.push_back({member->registeredName(), static_cast<std::uint64_t>(entries.size()), node});
    }
    return entries;
}

Built buildParameterTree(const SynthesizerBase& synth, const std::map<std::string, BrellinAUParameterInfo>& metadata) {
    Built built;
    std::vector<std::unique_ptr<plugin::Parameter>> children;
    for (const BrellinAUParameterEntry& entry : discoverLiveParameters(synth)) {
        const auto info = metadata.find(entry.name);
        const bool described = info != metadata.end();
        const float minimum = described ? info->second.minValue : -brellinAUParameterDefaultBound;
        const float maximum = described ? info->second.maxValue : brellinAUParameterDefaultBound;
        auto parameter = std::make_unique<plugin::Parameter>(
            entry.name, described ? info->second.displayName.value_or(entry.name) : entry.name, entry.address,
            minimum, maximum, described ? info->second.unit : 0u,
            described ? info->second.flags : brellinAUParameterDefaultFlags);
        float value = static_cast<float>(entry.node->value());
        if (value <= minimum) value = minimum;
        else if (value > maximum) value = maximum;
        parameter->setValue(value);  // no observer yet: the node keeps its value
        children.push_back(std::move(parameter));
        built.nodes.emplace(entry.address, entry.node);
    }
    built.tree = std::make_unique<plugin::ParameterTree>(std::move(children));
    return built;
}

}  // namespace BrellinAUParameterMapping

namespace {

// Null for an address without a node. The callbacks then drop a write, read 0 and show "0.000".
LiveParameterValue* nodeAt(const std::map<std::uint64_t, LiveParameterValue*>& nodes, std::uint64_t address) {
    const auto found = nodes.find(address);
    return found != nodes.end() ? found->second : nullptr;
}

}  // namespace

// The three callbacks hold a reference to the map, not a copy: it must already be in its final
// place when this is called, and moving it elsewhere afterwards would leave them looking in the
// wrong map.
void installParameterCallbacks(plugin::ParameterTree& tree, const std::map<std::uint64_t, LiveParameterValue*>& nodes) {
    tree.setImplementorValueObserver([&nodes](plugin::Parameter& parameter, float value) {
        LiveParameterValue* node = nodeAt(nodes, parameter.address());
        if (node != nullptr && std::isfinite(value)) node->writeAtomicValue(static_cast<double>(value));
    });
    tree.setImplementorValueProvider([&nodes](const plugin::Parameter& parameter) {
        const LiveParameterValue* node = nodeAt(nodes, parameter.address());
        return node != nullptr ? static_cast<float>(node->value()) : 0.0f;
    });
    // A null value asks for the text of the current value, which comes from the node and not from
    // the tree.
    tree.setImplementorStringFromValueCallback([&nodes](const plugin::Parameter& parameter, const float* value) {
        float shown = 0.0f;
        if (value != nullptr) shown = *value;
        else if (const LiveParameterValue* node = nodeAt(nodes, parameter.address())) shown = static_cast<float>(node->value());
        // to_chars ignores the locale: a German desktop still gets "0.500".
        std::array<char, 64> text{};
        // The largest finite float has 39 digits before the point; with a sign, the point and
        // three decimals that makes 44 characters, so 64 are enough. to_chars writes no
        // terminator, hence the string built up to result.ptr.
        const auto result =
            std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(shown), std::chars_format::fixed, 3);
        return std::string(text.data(), result.ptr);
    });
}

void restoreScalars(const SynthesizerBase& synth, plugin::ParameterTree& tree, const std::map<std::string, float>& values) {
    restoreScalars(BrellinAUParameterMapping::discoverLiveParameters(synth), tree, values);
}

void restoreScalars(std::span<const BrellinAUParameterEntry> entries, plugin::ParameterTree& tree,
                    const std::map<std::string, float>& values) {
    // Walks the entries rather than the saved values: a parameter missing from the map keeps its
    // value, and members sharing a name all get the same one.
    for (const BrellinAUParameterEntry& entry : entries) {
        const auto found = values.find(entry.name);
        if (found == values.end() || !std::isfinite(found->second)) continue;
        // Written directly, so the node gets the value even when the tree has no parameter at this
        // address.
        entry.node->writeAtomicValue(static_cast<double>(found->second));
        if (plugin::Parameter* parameter = tree.parameterWithAddress(entry.address)) parameter->setValue(found->second);
    }
}

}  // namespace brellin
