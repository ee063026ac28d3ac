#pragma once
// What the interval operations fail with: a tagged value with its payload and
// no message text of its own; what() is the case name.
#include "BrellinSynth/Theory/IntervalQuality.h"

#include <cstdint>
#include <stdexcept>

namespace brellin {

class IntervalError : public std::runtime_error {
public:
    enum class Kind { invalidNumber, qualityNumberMismatch, invalidDegree, unrepresentableSpelling, quarterToneUnsupported };

    /// An interval number below 1.
    static IntervalError invalidNumber(std::int64_t number) { return {Kind::invalidNumber, number, {}, 0.0}; }
    /// perfect on a second, third, sixth or seventh class, or major or minor
    /// on a unison, fourth or fifth class.
    static IntervalError qualityNumberMismatch(std::int64_t number, IntervalQuality quality) {
        return {Kind::qualityNumberMismatch, number, quality, 0.0};
    }
    /// A diminished or augmented count below 1.
    static IntervalError invalidDegree(std::int64_t degree) { return {Kind::invalidDegree, degree, {}, 0.0}; }
    /// A spelling would need an accidental beyond the double ones.
    static IntervalError unrepresentableSpelling(double requiredAccidentalSemitones) {
        return {Kind::unrepresentableSpelling, 0, {}, requiredAccidentalSemitones};
    }
    /// A quarter-tone note name met an operation in whole semitones.
    static IntervalError quarterToneUnsupported() { return {Kind::quarterToneUnsupported, 0, {}, 0.0}; }

    Kind kind() const noexcept { return _kind; }
    /// The number of invalidNumber and qualityNumberMismatch, the degree of
    /// invalidDegree; 0 otherwise.
    std::int64_t number() const noexcept { return _number; }
    std::int64_t degree() const noexcept { return _number; }
    /// The quality of qualityNumberMismatch; perfect otherwise.
    IntervalQuality quality() const noexcept { return _quality; }
    /// The accidental unrepresentableSpelling needed; 0 otherwise.
    double requiredAccidentalSemitones() const noexcept { return _required; }

    static const char* caseName(Kind kind) noexcept;

    friend bool operator==(const IntervalError& a, const IntervalError& b) noexcept {
        return a._kind == b._kind && a._number == b._number && a._quality == b._quality && a._required == b._required;
    }

private:
    IntervalError(Kind kind, std::int64_t number, IntervalQuality quality, double required)
        : std::runtime_error(caseName(kind)), _kind(kind), _number(number), _quality(quality), _required(required) {}

    Kind _kind;
    std::int64_t _number;
    IntervalQuality _quality;
    double _required;
};

}  // namespace brellin
