/*
 * Turns a rig group into its display text and back; the reverse lookup compares with rawValue()
 * itself, so the switch is the one table of spellings.
 */
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCategory.h"

namespace fuzzmoor {

std::string_view FactoryRigCategory::rawValue() const {
    switch (_value) {
    case fuzzmoorWalls: return "Fuzzmoor Walls";
    case dreamPop: return "Dreampop";
    case classic: return "Classic";
    case ambient: return "Ambient";
    case experimental: return "Experimental";
    }
    // Reached only when _value holds none of the five enumerators.
    return {};
}

std::optional<FactoryRigCategory> FactoryRigCategory::fromRawValue(std::string_view raw) {
    for (const FactoryRigCategory category : allCases())
        if (category.rawValue() == raw) return category;
    return std::nullopt;
}

}  // namespace fuzzmoor
