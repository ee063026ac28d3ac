/*
 * Answers which family a pedal's type name belongs to and what text and colour that family shows.
 * Two constant tables hold the data: one row per family, reached by the category's numeric value,
 * and one row per kind name, turned into a hash map on first use. Display text and colour are read
 * straight from the family row, and a raw value is turned back into a category by comparing it
 * with those same rows. A type name goes through the map, and the texture fallback is applied only
 * after that lookup has missed. Nothing is written once the map exists.
 */
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace fuzzmoor {
namespace {

// The text serves both for display and as the raw value, so changing it also changes which strings
// fromRawValue accepts. The view must point at text that lives as long as the program, as the
// literals below do, because displayName hands it out uncopied.
struct CategoryRow {
    std::string_view displayName;
    PedalCategory::Color color;
};

// In case order.
constexpr std::array<CategoryRow, PedalCategory::caseCount> categoryRows{{
    {"Amp Model", {0.70, 0.45, 0.18}},
    {"Cabinet", {0.50, 0.36, 0.18}},
    {"Gain", {0.82, 0.38, 0.12}},
    {"Dynamics", {0.20, 0.50, 0.32}},
    {"EQ & Filter", {0.14, 0.46, 0.55}},
    {"Modulation", {0.40, 0.34, 0.74}},
    {"Pitch", {0.60, 0.26, 0.50}},
    {"Delay", {0.10, 0.52, 0.62}},
    {"Reverb", {0.34, 0.22, 0.66}},
    {"Texture", {0.48, 0.42, 0.30}},
}};

// The enum value is the row index: filter is 4, so it reads the fifth row, "EQ & Filter".
// Inserting or moving a case in the header without moving its row here would silently give
// families each other's text and colour. Nothing checks the index, so the category must hold one
// of the declared cases.
const CategoryRow& rowOf(PedalCategory category) {
    return categoryRows[static_cast<std::size_t>(static_cast<PedalCategory::Value>(category))];
}

// Kinds without a row ("Sustain Fuzz", "Vibe", "Looper") fall to texture;
// "Neural Amp" has one though the registry makes no such kind.
constexpr std::pair<std::string_view, PedalCategory::Value> kindRows[] = {
    {"California", PedalCategory::amp},
    {"British", PedalCategory::amp},
    {"British Plexi", PedalCategory::amp},
    {"British JTM", PedalCategory::amp},
    {"British Bluesbreaker", PedalCategory::amp},
    {"British Master", PedalCategory::amp},
    {"British Dual", PedalCategory::amp},
    {"Boutique Lead", PedalCategory::amp},
    {"Boutique OD", PedalCategory::amp},
    {"Cali Hi-Gain", PedalCategory::amp},
    {"Command", PedalCategory::amp},
    {"Citrus", PedalCategory::amp},
    {"Sixties Combo", PedalCategory::amp},
    {"Magna Vibrato", PedalCategory::amp},
    {"Anaheim", PedalCategory::amp},
    {"Modern High-Gain", PedalCategory::amp},
    {"Chime", PedalCategory::amp},
    {"Chime 15", PedalCategory::amp},
    {"Chime Normal", PedalCategory::amp},
    {"Chime Baby", PedalCategory::amp},
    {"Fullerton Reverb", PedalCategory::amp},
    {"Fullerton Deluxe", PedalCategory::amp},
    {"Fullerton Ivy League", PedalCategory::amp},
    {"Fullerton Drive", PedalCategory::amp},
    {"Jazz Clean", PedalCategory::amp},
    {"Chime Top Boost", PedalCategory::amp},
    {"Neural Amp", PedalCategory::amp},
    {"Overdrive", PedalCategory::gain},
    {"Distortion", PedalCategory::gain},
    {"Fuzz", PedalCategory::gain},
    {"Volume", PedalCategory::gain},
    {"Compressor", PedalCategory::dynamics},
    {"Sustainer", PedalCategory::dynamics},
    {"Limiter", PedalCategory::dynamics},
    {"Noise Gate", PedalCategory::dynamics},
    {"Graphic EQ", PedalCategory::filter},
    {"Auto-Wah", PedalCategory::filter},
    {"Wah", PedalCategory::filter},
    {"Mutant", PedalCategory::filter},
    {"Cabinet", PedalCategory::cabinet},
    {"Tremolo", PedalCategory::modulation},
    {"Phaser", PedalCategory::modulation},
    {"Modulation", PedalCategory::modulation},
    {"Chorus", PedalCategory::modulation},
    {"Flanger", PedalCategory::modulation},
    {"Vibrato", PedalCategory::modulation},
    {"Rotary", PedalCategory::modulation},
    {"Ring Modulator", PedalCategory::modulation},
    {"Script Phaser", PedalCategory::modulation},
    {"Bass Octaver", PedalCategory::pitch},
    {"Octave Splitter", PedalCategory::pitch},
    {"Harmonizer", PedalCategory::pitch},
    {"Whammy", PedalCategory::pitch},
    {"Poly Octave", PedalCategory::pitch},
    {"Delay", PedalCategory::delay},
    {"Feedback Delay", PedalCategory::delay},
    {"Multi-Tap Delay", PedalCategory::delay},
    {"Ping-Pong", PedalCategory::delay},
    {"Reverse Delay", PedalCategory::delay},
    {"DL4", PedalCategory::delay},
    {"Reverb", PedalCategory::reverb},
    {"Shimmer Reverb", PedalCategory::reverb},
    {"Plate Reverb", PedalCategory::reverb},
    {"Room Reverb", PedalCategory::reverb},
    {"Spring Reverb", PedalCategory::reverb},
    {"Reverse Reverb", PedalCategory::reverb},
    {"Granular Reverb", PedalCategory::reverb},
    {"FreezVerb", PedalCategory::reverb},
    {"TunedVerb", PedalCategory::reverb},
    {"Diffuser", PedalCategory::texture},
    {"Bitcrusher", PedalCategory::texture},
    {"Granulator", PedalCategory::texture},
    {"Auto Granulator", PedalCategory::texture},
    {"Karplus Resonator", PedalCategory::texture},
    {"Tape Looper", PedalCategory::texture},
};

// Built on first use; the first use may come from any thread.
const std::unordered_map<std::string_view, PedalCategory::Value>& categoryByTypeName() {
    // The keys are views of the string literals in kindRows, so they stay valid for as long as the
    // map does.
    static const std::unordered_map<std::string_view, PedalCategory::Value> table = [] {
        std::unordered_map<std::string_view, PedalCategory::Value> made;
        // Room for all rows up front, so filling the map causes no rehash.
        made.reserve(std::size(kindRows));
        // emplace leaves an existing key alone, so a name listed twice would keep the family of
        // its earlier row.
        for (const auto& [name, category] : kindRows) made.emplace(name, category);
        return made;
    }();
    return table;
}

}  // namespace

// Compares against each family's text in case order: "Gain" gives gain, while "gain" matches no
// row and gives none.
std::optional<PedalCategory> PedalCategory::fromRawValue(std::string_view raw) {
    for (PedalCategory category : allCases())
        if (rowOf(category).displayName == raw) return category;
    return std::nullopt;
}

std::string_view PedalCategory::displayName() const { return rowOf(*this).displayName; }

PedalCategory::Color PedalCategory::color() const { return rowOf(*this).color; }

// Keeps a listed texture kind apart from an unlisted name: "Diffuser" returns texture, "Looper"
// returns none. Callers that don't need the difference use category.
std::optional<PedalCategory> PedalCategory::listedCategory(std::string_view typeName) {
    const auto& table = categoryByTypeName();
    const auto found = table.find(typeName);
    if (found == table.end()) return std::nullopt;
    return PedalCategory(found->second);
}

PedalCategory PedalCategory::category(std::string_view typeName) {
    // Both "Diffuser" and "Looper" come out as texture here, the first from its row and the second
    // from the fallback.
    return listedCategory(typeName).value_or(texture);
}

}  // namespace fuzzmoor
