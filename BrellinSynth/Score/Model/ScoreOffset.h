#pragma once
// Where a part's content starts: whole measures of the meter, approximate
// quarter beats, or exact quarter notes. The score turns it into leading rests.
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstdint>
#include <variant>

namespace brellin {

class ScoreOffset {
public:
    enum class Kind : std::uint8_t { measures, beats, fraction };

    static ScoreOffset measures(std::int64_t count) noexcept { return ScoreOffset(Value(std::in_place_index<0>, count)); }
    static ScoreOffset beats(double quarterBeats) noexcept { return ScoreOffset(Value(std::in_place_index<1>, quarterBeats)); }
    static ScoreOffset fraction(Fraction quarters) noexcept { return ScoreOffset(Value(std::in_place_index<2>, quarters)); }

    Kind kind() const noexcept { return static_cast<Kind>(_value.index()); }
    const std::int64_t* measureCount() const noexcept { return std::get_if<0>(&_value); }
    const double* beatCount() const noexcept { return std::get_if<1>(&_value); }
    const Fraction* exactQuarters() const noexcept { return std::get_if<2>(&_value); }

    /// Same case, equal payload; a NaN beats offset equals nothing.
    friend bool operator==(const ScoreOffset&, const ScoreOffset&) = default;

private:
    using Value = std::variant<std::int64_t, double, Fraction>;
    explicit ScoreOffset(Value value) noexcept : _value(value) {}
    Value _value;
};

}  // namespace brellin
