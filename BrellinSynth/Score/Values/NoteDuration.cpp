/*
 * Arithmetic, hashing and text for note lengths. Each function asks which alternative the variant
 * holds: a fraction stays exact, while beats are worked out as a double, so a result keeps the
 * kind it started from.
 */
#include "BrellinSynth/Score/Values/NoteDuration.h"

#include "Platform/NumberText.h"

#include <ostream>

namespace brellin {

// A quarter, 1, becomes 3/2; beats of 0.5 become 0.75.
NoteDuration NoteDuration::dotted() const {
    if (const Fraction* f = std::get_if<Fraction>(&_value)) return fraction(*f * Fraction(3, 2));
    return beats(std::get<double>(_value) * 1.5);
}

// The factor is 1 + 1/2 + 1/4, so a half note, 2, becomes 7/2.
NoteDuration NoteDuration::doubleDotted() const {
    if (const Fraction* f = std::get_if<Fraction>(&_value)) return fraction(*f * Fraction(7, 4));
    return beats(std::get<double>(_value) * 1.75);
}

NoteDuration NoteDuration::scaled(Fraction by) const {
    if (const Fraction* f = std::get_if<Fraction>(&_value)) return fraction(*f * by);
    return beats(by.doubleValue() * std::get<double>(_value));
}

std::size_t NoteDuration::hashValue() const noexcept {
    ValueHasher hasher;
    // The kind goes in first, so equal lengths of different kinds feed different input.
    hasher.add(_value.index());
    if (const Fraction* f = std::get_if<Fraction>(&_value)) return hasher.add(f->num()).add(f->den()).value();
    return hasher.add(std::get<double>(_value)).value();
}

std::string NoteDuration::description() const {
    if (const Fraction* f = std::get_if<Fraction>(&_value)) return "fraction(" + f->description() + ")";
    return "beats(" + platform::formatShortestDouble(std::get<double>(_value)) + ")";
}

std::ostream& operator<<(std::ostream& out, const NoteDuration& duration) { return out << duration.description(); }

}  // namespace brellin
