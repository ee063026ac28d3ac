#pragma once
// Marks written on a note: fermatas of several shapes, articulation and
// bowing signs, pizzicati, harmonics. The note writer owns their MusicXML
// element names; the fermata's shape text lives here.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// The cases of FermataShape, in order.
enum class FermataShapeCase : std::uint8_t { normal, angled, square, doubleAngled, doubleSquare, doubleDot, halfCurve, curlew };

class FermataShape : public CaseValue<FermataShapeCase> {
public:
    using CaseValue::CaseValue;

    static const FermataShape normal, angled, square, doubleAngled, doubleSquare, doubleDot, halfCurve, curlew;

    /// The fermata element's text: absent for normal (written empty),
    /// "angled", "square", "double-angled", "double-square", "double-dot",
    /// "half-curve", "curlew".
    constexpr std::optional<std::string_view> musicXMLText() const noexcept {
        constexpr std::string_view texts[] = {"",           "angled",     "square",     "double-angled",
                                              "double-square", "double-dot", "half-curve", "curlew"};
        if (_value == Case::normal) return std::nullopt;
        return texts[static_cast<int>(_value)];
    }
};

inline constexpr FermataShape FermataShape::normal{Case::normal};
inline constexpr FermataShape FermataShape::angled{Case::angled};
inline constexpr FermataShape FermataShape::square{Case::square};
inline constexpr FermataShape FermataShape::doubleAngled{Case::doubleAngled};
inline constexpr FermataShape FermataShape::doubleSquare{Case::doubleSquare};
inline constexpr FermataShape FermataShape::doubleDot{Case::doubleDot};
inline constexpr FermataShape FermataShape::halfCurve{Case::halfCurve};
inline constexpr FermataShape FermataShape::curlew{Case::curlew};

class NotationMark {
public:
    enum class Kind : std::uint8_t {
        fermata, staccato, staccatissimo, tenuto, accent, marcato, leftHandPizzicato, snapPizzicato, upBow,
        downBow, harmonic, openString,
    };

    static constexpr NotationMark fermata(FermataShape shape) noexcept { return NotationMark(Kind::fermata, shape); }
    static const NotationMark staccato, staccatissimo, tenuto, accent, marcato, leftHandPizzicato, snapPizzicato,
        upBow, downBow, harmonic, openString;

    constexpr Kind kind() const noexcept { return _kind; }
    /// The fermata's shape; absent for the other marks.
    constexpr std::optional<FermataShape> fermataShape() const noexcept {
        if (_kind != Kind::fermata) return std::nullopt;
        return _shape;
    }

    /// Same mark, and for fermatas the same shape.
    friend constexpr bool operator==(const NotationMark& a, const NotationMark& b) noexcept {
        return a._kind == b._kind && (a._kind != Kind::fermata || a._shape == b._shape);
    }
    std::size_t hashValue() const noexcept {
        // The marks without payload 0 (staccato) ... 10 (openString); a fermata 11 and its shape.
        if (_kind != Kind::fermata) return ValueHasher().add(static_cast<int>(_kind) - 1).value();
        return ValueHasher().add(11).add(static_cast<int>(_shape.value())).value();
    }

private:
    constexpr NotationMark(Kind kind, FermataShape shape) noexcept : _kind(kind), _shape(shape) {}

    Kind _kind;
    FermataShape _shape;
};

inline constexpr NotationMark NotationMark::staccato{Kind::staccato, FermataShape::normal};
inline constexpr NotationMark NotationMark::staccatissimo{Kind::staccatissimo, FermataShape::normal};
inline constexpr NotationMark NotationMark::tenuto{Kind::tenuto, FermataShape::normal};
inline constexpr NotationMark NotationMark::accent{Kind::accent, FermataShape::normal};
inline constexpr NotationMark NotationMark::marcato{Kind::marcato, FermataShape::normal};
inline constexpr NotationMark NotationMark::leftHandPizzicato{Kind::leftHandPizzicato, FermataShape::normal};
inline constexpr NotationMark NotationMark::snapPizzicato{Kind::snapPizzicato, FermataShape::normal};
inline constexpr NotationMark NotationMark::upBow{Kind::upBow, FermataShape::normal};
inline constexpr NotationMark NotationMark::downBow{Kind::downBow, FermataShape::normal};
inline constexpr NotationMark NotationMark::harmonic{Kind::harmonic, FermataShape::normal};
inline constexpr NotationMark NotationMark::openString{Kind::openString, FermataShape::normal};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::FermataShape);
BRELLIN_VALUE_HASH(brellin::NotationMark);
