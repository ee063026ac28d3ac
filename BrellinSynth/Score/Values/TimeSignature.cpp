/*
 * Checks a metre once, when it is built, and then derives bar length, beat positions and beat
 * lengths from its beat groups. Both public constructors end in the same checks, and the shared
 * constants pass through them too. The other methods rely on those checks and repeat none of them.
 * Positions are summed as whole units and then scaled by the unit length, so they stay fractions
 * throughout; only offset passes through a double, to split a beat number into its whole and
 * fractional parts.
 */
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <string>
#include <utility>

namespace brellin {

namespace {

// Runs before the main constructor's checks, because its result is an argument to that
// constructor. A negative numerator must stop here, or the cast to size_t would ask for an
// enormous vector. Zero passes and gives an empty grouping, which the main constructor then
// refuses.
std::vector<std::int64_t> defaultGrouping(std::int64_t numerator, std::int64_t denominator) {
    platform::precondition(numerator >= 0, "TimeSignature: the numerator is negative");
    if ((denominator == 8 || denominator == 16) && numerator >= 4 && numerator % 3 == 0)
        return std::vector<std::int64_t>(static_cast<std::size_t>(numerator / 3), 3);
    return std::vector<std::int64_t>(static_cast<std::size_t>(numerator), 1);
}

}  // namespace

TimeSignature::TimeSignature(std::int64_t numerator, std::int64_t denominator, std::vector<std::int64_t> beatGrouping)
    : _numerator(numerator), _denominator(denominator), _beatGrouping(std::move(beatGrouping)) {
    platform::precondition(numerator > 0 && denominator > 0,
                           "TimeSignature: numerator and denominator must be above zero");
    std::int64_t sum = 0;
    // Each group is tested before it is added, so the sum only grows. Once it equals the
    // numerator, no partial sum of groups can exceed the numerator, and later loops can add groups
    // without an overflow test.
    for (const std::int64_t group : _beatGrouping) {
        platform::precondition(group >= 1, "TimeSignature: a beat group is below 1");
        platform::precondition(!__builtin_add_overflow(sum, group, &sum), "TimeSignature: the beat groups overflow");
    }
    platform::precondition(sum == numerator, "TimeSignature: the beat groups do not sum to the numerator");
}

TimeSignature::TimeSignature(std::int64_t numerator, std::int64_t denominator)
    : TimeSignature(numerator, denominator, defaultGrouping(numerator, denominator)) {}

// Built on the first call and kept from then on, so the returned reference stays valid between
// calls.
const TimeSignature& TimeSignature::fourFour() {
    static const TimeSignature value(4, 4, {1, 1, 1, 1});
    return value;
}
const TimeSignature& TimeSignature::threeFour() {
    static const TimeSignature value(3, 4, {1, 1, 1});
    return value;
}
const TimeSignature& TimeSignature::twoFour() {
    static const TimeSignature value(2, 4, {1, 1});
    return value;
}
const TimeSignature& TimeSignature::twoTwo() {
    static const TimeSignature value(2, 2, {1, 1});
    return value;
}
const TimeSignature& TimeSignature::sixEight() {
    static const TimeSignature value(6, 8, {3, 3});
    return value;
}
// Differs from sixEight under ==, since the grouping is compared as well as the two numbers.
const TimeSignature& TimeSignature::sixEightInSix() {
    static const TimeSignature value(6, 8, {1, 1, 1, 1, 1, 1});
    return value;
}
const TimeSignature& TimeSignature::nineEight() {
    static const TimeSignature value(9, 8, {3, 3, 3});
    return value;
}
const TimeSignature& TimeSignature::twelveEight() {
    static const TimeSignature value(12, 8, {3, 3, 3, 3});
    return value;
}

Fraction TimeSignature::measureLength() const {
    std::int64_t units = 0;
    // For 6/8 this gives 24 over 8, three quarter notes.
    platform::precondition(!__builtin_mul_overflow(_numerator, std::int64_t{4}, &units),
                           "TimeSignature: the bar length overflows 64 bits");
    return Fraction(units, _denominator);
}

// Indexes the groups without a check, so the beat, counted from 0 here, must not exceed the beat
// count; offset tests its beat number before calling.
Fraction TimeSignature::beatOnset(std::size_t beat) const {
    std::int64_t units = 0;
    for (std::size_t i = 0; i < beat; ++i) units += _beatGrouping[i];  // below the numerator: validated
    return Fraction(units) * unitLength();
}

std::vector<Fraction> TimeSignature::beatOnsets() const {
    std::vector<Fraction> onsets;
    onsets.reserve(_beatGrouping.size());
    const Fraction unit = unitLength();
    std::int64_t units = 0;
    for (const std::int64_t group : _beatGrouping) {
        // Stored before the group is added, so the first onset is 0 and the bar's end is not
        // listed: 6/8 as 3, 3 gives 0 and 3/2.
        onsets.push_back(Fraction(units) * unit);
        units += group;
    }
    return onsets;
}

std::vector<Fraction> TimeSignature::beatLengths() const {
    std::vector<Fraction> lengths;
    lengths.reserve(_beatGrouping.size());
    const Fraction unit = unitLength();
    for (const std::int64_t group : _beatGrouping) lengths.push_back(Fraction(group) * unit);
    return lengths;
}

// Looks at the grouping alone, so 6/8 counts as compound in two beats but not in six.
bool TimeSignature::isCompound() const noexcept {
    return std::any_of(_beatGrouping.begin(), _beatGrouping.end(), [](std::int64_t group) { return group > 1; });
}

Fraction TimeSignature::offset(Fraction ofBeat) const {
    const double beat = ofBeat.doubleValue();
    const std::optional<std::int64_t> whole = flooredToInt64(beat);
    // The upper limit applies to the floored beat: with two beats, 2.75 is accepted as a point
    // inside the last beat, while 3 is refused.
    if (!whole || *whole < 1 || *whole > beatCount()) [[unlikely]]
        platform::preconditionFailure("TimeSignature: beat " + ofBeat.description() + " lies outside beats 1..." +
                                      std::to_string(beatCount()));
    const auto index = static_cast<std::size_t>(*whole - 1);
    const Fraction onset = beatOnset(index);
    const double within = beat - static_cast<double>(*whole);
    if (within == 0.0) return onset;
    // Scales the fraction by this beat's own length, which matters when groups differ. Beat 2.5 of
    // 6/8 as 3, 3: onset 3/2 plus 1/2 × 3/2 gives 9/4 quarters.
    return onset + Fraction::quantized(within) * (Fraction(_beatGrouping[index]) * unitLength());
}

std::size_t TimeSignature::hashValue() const noexcept {
    ValueHasher hasher;
    hasher.add(_numerator).add(_denominator).add(_beatGrouping.size());
    for (const std::int64_t group : _beatGrouping) hasher.add(group);
    return hasher.value();
}

}  // namespace brellin
