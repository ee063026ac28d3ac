#pragma once
// Loudness: a raw amplitude (nominally 0...1) or one of the written marks
// from ppp to fff and niente, each with its amplitude, MIDI velocity and
// marking text. A named mark never equals a raw amplitude, even raw(0.1) and
// ppp.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

class Dynamic {
public:
    enum class Kind : std::uint8_t { raw, ppp, pp, p, mp, mf, f, ff, fff, niente };

    static constexpr Dynamic raw(double amplitude) noexcept { return Dynamic(Kind::raw, amplitude); }
    static const Dynamic ppp, pp, p, mp, mf, f, ff, fff, niente;

    static constexpr double pppAmplitude = 0.1;
    static constexpr double ppAmplitude = 0.2;
    static constexpr double pAmplitude = 0.35;
    static constexpr double mpAmplitude = 0.5;
    static constexpr double mfAmplitude = 0.6;
    static constexpr double fAmplitude = 0.75;
    static constexpr double ffAmplitude = 0.85;
    static constexpr double fffAmplitude = 1.0;

    /// The named mark whose marking is exactly `text` ("ppp" ... "fff", "n"
    /// for niente); absent for anything else, "PP" and "niente" included.
    static std::optional<Dynamic> fromMarking(std::string_view text) noexcept;

    constexpr Kind kind() const noexcept { return _kind; }
    /// A raw dynamic's own value, as given; 0 for the named marks.
    constexpr double rawAmplitude() const noexcept { return _raw; }
    /// The named mark's amplitude, or the raw value clamped to 0...1 (NaN
    /// gives 1).
    double amplitude() const noexcept;
    /// 127 × the amplitude, rounded half away from zero and clamped to
    /// 0...127; a raw NaN gives 127.
    std::uint8_t midiVelocity() const noexcept;
    /// "ppp" ... "fff", "n"; absent for raw.
    std::optional<std::string_view> marking() const noexcept;

    friend constexpr bool operator==(const Dynamic& a, const Dynamic& b) noexcept {
        return a._kind == b._kind && (a._kind != Kind::raw || a._raw == b._raw);
    }
    std::size_t hashValue() const noexcept;

private:
    constexpr Dynamic(Kind kind, double raw) noexcept : _kind(kind), _raw(raw) {}

    Kind _kind;
    double _raw;
};

inline constexpr Dynamic Dynamic::ppp{Kind::ppp, 0.0};
inline constexpr Dynamic Dynamic::pp{Kind::pp, 0.0};
inline constexpr Dynamic Dynamic::p{Kind::p, 0.0};
inline constexpr Dynamic Dynamic::mp{Kind::mp, 0.0};
inline constexpr Dynamic Dynamic::mf{Kind::mf, 0.0};
inline constexpr Dynamic Dynamic::f{Kind::f, 0.0};
inline constexpr Dynamic Dynamic::ff{Kind::ff, 0.0};
inline constexpr Dynamic Dynamic::fff{Kind::fff, 0.0};
inline constexpr Dynamic Dynamic::niente{Kind::niente, 0.0};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Dynamic);
