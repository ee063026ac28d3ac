/*
 * Gives each microphone voice its names and its list of filter sections. Both are constant tables:
 * the index picks the names and a switch picks the sections, which come out as undesigned settings
 * with no sample rate applied.
 */
#include "BrellinFuzzmoor/Cabinet/MicVoice.h"

#include "BrellinFuzzmoor/Cabinet/SelectorStop.h"

namespace fuzzmoor {
namespace {

struct MicNames {
    std::string_view rawValue;
    std::string_view displayName;
};

// Rows must stay in the enum's order, because index() picks the row.
constexpr std::array<MicNames, MicVoice::caseCount> micNames{{
    {"off", "No Mic"},
    {"dynamic", "Dynamic"},
    {"ribbon", "Ribbon"},
    {"condenser", "Condenser"},
}};

constexpr std::array<MicSection, 3> dynamicSections{{
    {BiquadKind::lowShelf, 120.0, 0.0, -2.0},
    {BiquadKind::peaking, 5500.0, 1.0, 4.0},
    {BiquadKind::highShelf, 9000.0, 0.0, -3.0},
}};

constexpr std::array<MicSection, 3> ribbonSections{{
    {BiquadKind::lowShelf, 200.0, 0.0, 2.5},
    {BiquadKind::peaking, 2500.0, 0.8, -1.5},
    {BiquadKind::highShelf, 6500.0, 0.0, -7.0},
}};

constexpr std::array<MicSection, 2> condenserSections{{
    {BiquadKind::peaking, 8000.0, 1.0, 1.5},
    {BiquadKind::highShelf, 11000.0, 0.0, 3.0},
}};

}  // namespace

std::optional<MicVoice> MicVoice::fromRawValue(std::string_view raw) {
    for (MicVoice voice : allCases())
        if (voice.rawValue() == raw) return voice;
    return std::nullopt;
}

// 2.5 gives stop 3, condenser, and so does 40 after the limit.
MicVoice MicVoice::voice(double atSelectorValue) { return allCases()[selectorStop(atSelectorValue, caseCount - 1)]; }

std::string_view MicVoice::rawValue() const { return micNames[index()].rawValue; }
std::string_view MicVoice::displayName() const { return micNames[index()].displayName; }

// The spans point into the constant arrays above, which live as long as the program, so a caller
// may keep one and owns nothing.
std::span<const MicSection> MicVoice::sections() const {
    switch (_value) {
        case off: return {};
        case dynamic: return dynamicSections;
        case ribbon: return ribbonSections;
        case condenser: return condenserSections;
    }
    // Reached when _value holds none of the four enumerators; it then acts like off.
    return {};
}

}  // namespace fuzzmoor
