/*
 * Parsing compares against the strings rawValue() itself returns, so the two directions cannot
 * disagree.
 */
#include "BrellinFuzzmoor/Board/SplitMode.h"

namespace fuzzmoor {

std::string_view rawValue(SplitMode mode) {
    switch (mode) {
    case SplitMode::a: return "a";
    case SplitMode::b: return "b";
    case SplitMode::both: return "both";
    }
    // Reached only by a value outside the three enumerators.
    return "a";
}

std::optional<SplitMode> splitModeFromRawValue(std::string_view raw) {
    for (const SplitMode mode : allSplitModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace fuzzmoor
