/*
 * Resolves a dynamic to amplitude, velocity, marking and hash. Named marks read a constant table
 * indexed by their kind, while raw values are computed from the stored real, so each method splits
 * on raw first.
 */
#include "BrellinSynth/Score/Values/Dynamic.h"

#include <algorithm>
#include <array>

namespace brellin {

namespace {

struct Mark {
    double amplitude;
    // 127 × the amplitude as a double, kept as its own table: 44.45 is
    // 44.449999999999996 here, so p rounds to 44.
    double velocity;
    std::string_view marking;
};

// ppp ... niente, in the order of Dynamic::Kind after raw.
constexpr std::array<Mark, 9> marks = {{
    {Dynamic::pppAmplitude, 127.0 * Dynamic::pppAmplitude, "ppp"},
    {Dynamic::ppAmplitude, 127.0 * Dynamic::ppAmplitude, "pp"},
    {Dynamic::pAmplitude, 127.0 * Dynamic::pAmplitude, "p"},
    {Dynamic::mpAmplitude, 127.0 * Dynamic::mpAmplitude, "mp"},
    {Dynamic::mfAmplitude, 127.0 * Dynamic::mfAmplitude, "mf"},
    {Dynamic::fAmplitude, 127.0 * Dynamic::fAmplitude, "f"},
    {Dynamic::ffAmplitude, 127.0 * Dynamic::ffAmplitude, "ff"},
    {Dynamic::fffAmplitude, 127.0 * Dynamic::fffAmplitude, "fff"},
    {0.0, 0.0, "n"},
}};

// The kind must not be raw: raw is 0 and the table starts at ppp, so ppp (1) reads entry 0 and
// niente (9) entry 8.
const Mark& markOf(Dynamic::Kind kind) { return marks[static_cast<std::size_t>(kind) - 1]; }

}  // namespace

std::optional<Dynamic> Dynamic::fromMarking(std::string_view text) noexcept {
    // Undoes the offset in markOf: "mf" is found at index 4 and becomes kind 5.
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i].marking == text) return Dynamic(static_cast<Kind>(i + 1), 0.0);
    return std::nullopt;
}

double Dynamic::amplitude() const noexcept {
    if (_kind != Kind::raw) return markOf(_kind).amplitude;
    const double capped = _raw < 1.0 ? _raw : 1.0;  // NaN fails the test: 1
    return capped < 0.0 ? 0.0 : capped;
}

std::uint8_t Dynamic::midiVelocity() const noexcept {
    // Raw values are limited before scaling, so raw(2.0) gives 127 and raw(-1.0) gives 0. Both mp
    // and raw(0.5) reach 63.5, which rounds to 64.
    const double velocity =
        _kind != Kind::raw ? markOf(_kind).velocity : (_raw < 1.0 ? 127.0 * std::max(_raw, 0.0) : 127.0);
    return static_cast<std::uint8_t>(std::clamp(roundHalfAwayFromZero(velocity), 0.0, 127.0));
}

std::optional<std::string_view> Dynamic::marking() const noexcept {
    if (_kind == Kind::raw) return std::nullopt;
    return markOf(_kind).marking;
}

std::size_t Dynamic::hashValue() const noexcept {
    // ppp 0 ... niente 8; raw 9 and its real.
    if (_kind != Kind::raw) return ValueHasher().add(static_cast<int>(_kind) - 1).value();
    // The leading 9 lies outside the marks' 0 to 8, so raw(0.1) and ppp feed different input.
    return ValueHasher().add(9).add(_raw).value();
}

}  // namespace brellin
