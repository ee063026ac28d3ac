#pragma once
// The shape of a note's head: one of the common shapes, or any other
// MusicXML notehead value kept as its text.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace brellin {

class Notehead {
public:
    enum class Kind : std::uint8_t { other, normal, x, diamond, triangle, slash, cross, circleX, square, hidden };

    static Notehead other(std::string text) { return Notehead(Kind::other, std::move(text)); }
    static const Notehead normal, x, diamond, triangle, slash, cross, circleX, square, hidden;

    Kind kind() const noexcept { return _kind; }
    /// The text an `other` head holds, or the MusicXML name of a named one:
    /// "normal", "x", "diamond", "triangle", "slash", "cross", "circle-x",
    /// "square", and "none" for hidden. The view of an `other` head's text
    /// lives as long as the head.
    std::string_view musicXMLName() const noexcept;

    /// Same kind, and for `other` the same text.
    friend bool operator==(const Notehead&, const Notehead&) = default;
    std::size_t hashValue() const noexcept;

private:
    constexpr explicit Notehead(Kind kind) noexcept : _kind(kind) {}
    Notehead(Kind kind, std::string text) : _kind(kind), _text(std::move(text)) {}

    Kind _kind;
    std::string _text;  // empty but for `other`
};

inline constexpr Notehead Notehead::normal{Kind::normal};
inline constexpr Notehead Notehead::x{Kind::x};
inline constexpr Notehead Notehead::diamond{Kind::diamond};
inline constexpr Notehead Notehead::triangle{Kind::triangle};
inline constexpr Notehead Notehead::slash{Kind::slash};
inline constexpr Notehead Notehead::cross{Kind::cross};
inline constexpr Notehead Notehead::circleX{Kind::circleX};
inline constexpr Notehead Notehead::square{Kind::square};
inline constexpr Notehead Notehead::hidden{Kind::hidden};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Notehead);
