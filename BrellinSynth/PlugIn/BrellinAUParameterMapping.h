#pragma once
// Shows a synthesizer's live parameters to a plug-in host: one parameter per
// LiveParam or UIParam member, base class first, in declaration order, at
// addresses 0, 1, 2... The nodes stay the synthesizer's: the entries and the
// address map point at them and last no longer than it.
#include "BrellinSynth/Engine/Parameters/BrellinAUParameterInfo.h"
#include "BrellinSynth/PlugIn/ParameterTree.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brellin {

class LiveParameterValue;
class SynthesizerBase;

struct BrellinAUParameterEntry {
    std::string name;  // the registered name: identifier, and key in saved state
    std::uint64_t address;
    LiveParameterValue* node;
};

/// A parameter without an info spans this much either side of zero.
inline constexpr float brellinAUParameterDefaultBound = 1e10f;
/// Readable, writable and rampable.
inline constexpr std::uint32_t brellinAUParameterDefaultFlags = 0xC2000000u;

namespace BrellinAUParameterMapping {

/// The entries in address order, found afresh on every call.
std::vector<BrellinAUParameterEntry> discoverLiveParameters(const SynthesizerBase& synth);

struct Built {
    std::unique_ptr<plugin::ParameterTree> tree;
    std::map<std::uint64_t, LiveParameterValue*> nodes;
};
/// The tree and its address map; `metadata` entries for names no member has
/// are ignored. Each parameter starts at its node's value, clamped to its range
/// (the node keeps its own).
Built buildParameterTree(const SynthesizerBase& synth, const std::map<std::string, BrellinAUParameterInfo>& metadata);

}  // namespace BrellinAUParameterMapping

/// Joins the tree to the nodes: host writes store into the node (values that
/// are not finite are dropped: they would silence the voice for good), host
/// reads see the node's live value, and values read as text with three
/// decimals whatever the process locale. `nodes` must outlive the tree.
void installParameterCallbacks(plugin::ParameterTree& tree, const std::map<std::uint64_t, LiveParameterValue*>& nodes);

/// Pushes saved values by name into each matching node, then into the tree
/// parameter at its address; unknown names and values that are not finite
/// are skipped. Control threads only.
void restoreScalars(const SynthesizerBase& synth, plugin::ParameterTree& tree, const std::map<std::string, float>& values);
/// The same over the synthesizer's entries found once (its members never change).
void restoreScalars(std::span<const BrellinAUParameterEntry> entries, plugin::ParameterTree& tree,
                    const std::map<std::string, float>& values);

}  // namespace brellin
