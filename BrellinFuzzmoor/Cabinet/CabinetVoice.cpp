/*
 * Ties each cabinet voice to its stored and shown names through one table read by index, and turns
 * a stored name or a knob position back into a voice.
 */
#include "BrellinFuzzmoor/Cabinet/CabinetVoice.h"

#include "BrellinFuzzmoor/Cabinet/SelectorStop.h"

namespace fuzzmoor {
namespace {

struct VoiceNames {
    std::string_view rawValue;
    std::string_view displayName;
};

// In case order; the sizes' "×" is U+00D7, written as its UTF-8 bytes.
constexpr std::array<VoiceNames, CabinetVoice::caseCount> voiceNames{{
    {"americanCombo", "American 1\u00D712"},
    {"britishStack", "British 4\u00D712"},
    {"vintageDark", "Vintage Dark"},
    {"modernStack", "Modern 4\u00D712"},
    {"boutiqueOpen", "Boutique 2\u00D712"},
    {"brightCombo", "Bright 1\u00D712"},
    {"fullRange", "Full-Range (FRFR)"},
    {"loFiBox", "Lo-Fi 1\u00D78"},
}};

}  // namespace

std::optional<CabinetVoice> CabinetVoice::fromRawValue(std::string_view raw) {
    // Tries the stored names alone, so a display name such as "Vintage Dark" finds nothing.
    for (CabinetVoice voice : allCases())
        if (voice.rawValue() == raw) return voice;
    return std::nullopt;
}

CabinetVoice CabinetVoice::voice(double atSelectorValue) {
    // The stop is at most caseCount - 1 = 7, which keeps the array access in range; 2.5 rounds to
    // stop 3, modernStack.
    return allCases()[selectorStop(atSelectorValue, caseCount - 1)];
}

std::string_view CabinetVoice::rawValue() const { return voiceNames[index()].rawValue; }
std::string_view CabinetVoice::displayName() const { return voiceNames[index()].displayName; }

}  // namespace fuzzmoor
