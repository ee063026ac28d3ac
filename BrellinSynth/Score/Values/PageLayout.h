#pragma once
// The page a score is printed on, as a MusicXML document's defaults give it:
// paper size and orientation, margins of odd and even pages, and the scaling
// from MusicXML's layout unit (tenths) to millimetres.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>

namespace brellin {

/// The cases of PageLayout::Orientation.
enum class PageOrientationCase : std::uint8_t { portrait, landscape };

struct PageLayout {
    class PageSize {
    public:
        enum class Kind : std::uint8_t { custom, letter, legal, tabloid, a4, a3 };
        /// Width and height in millimetres, in portrait.
        struct Millimeters {
            double width;
            double height;
            friend constexpr bool operator==(const Millimeters&, const Millimeters&) = default;
        };

        static constexpr PageSize custom(double widthMillimeters, double heightMillimeters) noexcept {
            return PageSize(Kind::custom, widthMillimeters, heightMillimeters);
        }
        static const PageSize letter, legal, tabloid, a4, a3;

        constexpr Kind kind() const noexcept { return _kind; }
        /// 215.9 × 279.4 (letter), 215.9 × 355.6 (legal), 279.4 × 431.8
        /// (tabloid), 210 × 297 (A4), 297 × 420 (A3), or the custom size.
        constexpr Millimeters millimeters() const noexcept { return {_width, _height}; }

        /// A named size never equals a custom one, even of the same dimensions.
        friend constexpr bool operator==(const PageSize& a, const PageSize& b) noexcept {
            return a._kind == b._kind && (a._kind != Kind::custom || (a._width == b._width && a._height == b._height));
        }
        std::size_t hashValue() const noexcept;

    private:
        constexpr PageSize(Kind kind, double width, double height) noexcept
            : _kind(kind), _width(width), _height(height) {}

        Kind _kind;
        double _width;
        double _height;
    };

    class Orientation : public CaseValue<PageOrientationCase> {
    public:
        using CaseValue::CaseValue;

        static const Orientation portrait, landscape;
    };

    struct Margins {
        double leftMillimeters;
        double rightMillimeters;
        double topMillimeters;
        double bottomMillimeters;

        /// The one value on every side.
        static constexpr Margins all(double millimeters) noexcept {
            return {millimeters, millimeters, millimeters, millimeters};
        }
        /// 15 mm on every side.
        static const Margins standard;

        friend constexpr bool operator==(const Margins&, const Margins&) = default;
        std::size_t hashValue() const noexcept {
            return ValueHasher().add(leftMillimeters).add(rightMillimeters).add(topMillimeters).add(bottomMillimeters).value();
        }
    };

    /// `millimeters` millimetres make `tenths` tenths.
    struct Scaling {
        double millimeters;
        double tenths;

        /// 7 mm to 40 tenths.
        static const Scaling standard;

        friend constexpr bool operator==(const Scaling&, const Scaling&) = default;
        std::size_t hashValue() const noexcept { return ValueHasher().add(millimeters).add(tenths).value(); }
    };

    constexpr PageLayout(PageSize size, Orientation orientation, Margins oddMargins, Margins evenMargins,
                         Scaling scaling) noexcept
        : size(size), orientation(orientation), oddMargins(oddMargins), evenMargins(evenMargins), scaling(scaling) {}
    /// The same margins on odd and even pages.
    constexpr PageLayout(PageSize size, Orientation orientation, Margins margins, Scaling scaling) noexcept
        : PageLayout(size, orientation, margins, margins, scaling) {}

    /// The page in tenths as the MusicXML defaults carry it: the portrait
    /// size, swapped for landscape, times tenths / millimetres (the quotient
    /// taken first). Not rounded.
    double pageWidthTenths() const noexcept;
    double pageHeightTenths() const noexcept;

    friend constexpr bool operator==(const PageLayout&, const PageLayout&) = default;
    std::size_t hashValue() const noexcept;

    PageSize size;
    Orientation orientation;
    Margins oddMargins;
    Margins evenMargins;
    Scaling scaling;
};

inline constexpr PageLayout::PageSize PageLayout::PageSize::letter{Kind::letter, 215.9, 279.4};
inline constexpr PageLayout::PageSize PageLayout::PageSize::legal{Kind::legal, 215.9, 355.6};
inline constexpr PageLayout::PageSize PageLayout::PageSize::tabloid{Kind::tabloid, 279.4, 431.8};
inline constexpr PageLayout::PageSize PageLayout::PageSize::a4{Kind::a4, 210.0, 297.0};
inline constexpr PageLayout::PageSize PageLayout::PageSize::a3{Kind::a3, 297.0, 420.0};
inline constexpr PageLayout::Orientation PageLayout::Orientation::portrait{Case::portrait};
inline constexpr PageLayout::Orientation PageLayout::Orientation::landscape{Case::landscape};
inline constexpr PageLayout::Margins PageLayout::Margins::standard = Margins::all(15.0);
inline constexpr PageLayout::Scaling PageLayout::Scaling::standard{7.0, 40.0};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::PageLayout::PageSize);
BRELLIN_VALUE_HASH(brellin::PageLayout::Orientation);
BRELLIN_VALUE_HASH(brellin::PageLayout::Margins);
BRELLIN_VALUE_HASH(brellin::PageLayout::Scaling);
BRELLIN_VALUE_HASH(brellin::PageLayout);
