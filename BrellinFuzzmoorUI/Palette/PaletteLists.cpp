/*
 * Works out the palette's contents as plain lists. Registered names pass through
 * paletteOrderedNames(), then filteredNames(); the horizontal form goes on through paletteGroups()
 * and paletteRows(). Each step keeps the order it receives, so the order set first lasts to the
 * screen.
 */
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"

#include <algorithm>
#include <unordered_set>

namespace fuzzmoor::ui {

// Names must match the registered ones exactly; one that is not registered is skipped. The array
// size is part of the type, here and in the header, so adding a name means changing both.
const std::array<std::string_view, 66> curatedOrder = {
    "California", "British", "British Plexi", "British JTM", "British Bluesbreaker", "British Master",
    "British Dual", "Boutique Lead", "Boutique OD", "Cali Hi-Gain", "Command", "Citrus", "Sixties Combo",
    "Magna Vibrato", "Anaheim", "Modern High-Gain", "Chime", "Chime 15", "Chime Normal", "Chime Baby",
    "Fullerton Reverb", "Fullerton Deluxe", "Fullerton Ivy League", "Fullerton Drive", "Jazz Clean",
    "Chime Top Boost", "Cabinet", "Overdrive", "Distortion", "Compressor", "Sustainer", "Limiter", "Noise Gate",
    "Fuzz", "Sustain Fuzz", "Volume", "Graphic EQ", "Tremolo", "Phaser", "Vibe", "Modulation", "Chorus",
    "Flanger", "Vibrato", "Rotary", "Auto-Wah", "Wah", "Mutant", "Ring Modulator", "Diffuser", "Bitcrusher",
    "Granulator", "Auto Granulator", "Bass Octaver", "Octave Splitter", "Harmonizer", "Delay", "Feedback Delay",
    "Multi-Tap Delay", "Ping-Pong", "Reverse Delay", "Reverb", "Shimmer Reverb", "Plate Reverb", "Room Reverb",
    "Spring Reverb",
};

const std::array<RoutingItem, 3> routingItems = {{
    {"Stereo Split", "L/R independent lanes", RoutingAction::stereoSplit},
    {"Parallel Split", "A/B branches, mixed", RoutingAction::parallelSplit},
    {"Merge to Mono", "Collapse stereo \u2192 mono", RoutingAction::mergeToMono},
}};

// Registered "Zed", "Fuzz", "Delay", "Abc", "Abc" come out as "Fuzz", "Delay", "Abc", "Zed".
std::vector<std::string> paletteOrderedNames(const std::vector<std::string>& registered) {
    // Holds views into `registered`, which outlives this set.
    const std::unordered_set<std::string_view> known(registered.begin(), registered.end());
    std::vector<std::string> ordered;
    for (std::string_view name : curatedOrder)
        if (known.contains(name)) ordered.emplace_back(name);
    const std::unordered_set<std::string_view> curated(curatedOrder.begin(), curatedOrder.end());
    std::vector<std::string> rest;
    for (const std::string& name : registered)
        if (!curated.contains(name)) rest.push_back(name);
    std::sort(rest.begin(), rest.end());
    // unique() drops only neighbouring duplicates, so the sort has to come first.
    rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    return ordered;
}

// The outer optional says whether there is a parent's filter, the inner one whether it holds a
// category. A parent's filter set to none does not win: the internal one then applies.
std::optional<PedalCategory> activeFilter(const std::optional<std::optional<PedalCategory>>& external,
                                          std::optional<PedalCategory> internal) {
    if (external && *external) return **external;
    return internal;
}

std::vector<std::string> filteredNames(const std::vector<std::string>& ordered, std::optional<PedalCategory> filter) {
    if (!filter) return ordered;
    std::vector<std::string> kept;
    for (const std::string& name : ordered)
        if (PedalCategory::category(name) == *filter) kept.push_back(name);
    return kept;
}

// Filters the full list once per category, so names keep their relative order within a group.
std::vector<PaletteGroup> paletteGroups(const std::vector<std::string>& names) {
    std::vector<PaletteGroup> groups;
    for (PedalCategory category : PedalCategory::allCases()) {
        PaletteGroup group{category, filteredNames(names, category)};
        if (!group.names.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

// The first amp group and the first cabinet group fill their slots; a further one of either kind
// would go to the others.
PaletteRows paletteRows(const std::vector<PaletteGroup>& groups) {
    PaletteRows rows;
    for (const PaletteGroup& group : groups) {
        if (group.category == PedalCategory::amp && !rows.amp)
            rows.amp = group;
        else if (group.category == PedalCategory::cabinet && !rows.cabinet)
            rows.cabinet = group;
        else
            rows.others.push_back(group);
    }
    return rows;
}

}  // namespace fuzzmoor::ui
