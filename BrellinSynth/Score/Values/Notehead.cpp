/*
 * Gives a notehead its MusicXML text and its hash, treating free-text heads apart from the named
 * shapes.
 */
#include "BrellinSynth/Score/Values/Notehead.h"

namespace brellin {

std::string_view Notehead::musicXMLName() const noexcept {
    // Indexed by Kind, so the order must match the enum; the empty first entry only fills the slot
    // of `other`.
    constexpr std::string_view names[] = {"",      "normal", "x",        "diamond", "triangle",
                                          "slash", "cross",  "circle-x", "square",  "none"};
    if (_kind == Kind::other) return _text;
    return names[static_cast<int>(_kind)];
}

std::size_t Notehead::hashValue() const noexcept {
    // normal 0 ... hidden 8; other 9 and its text.
    if (_kind != Kind::other) return ValueHasher().add(static_cast<int>(_kind) - 1).value();
    return ValueHasher().add(9).add(std::string_view(_text)).value();
}

}  // namespace brellin
