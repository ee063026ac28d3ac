/*
 * Out-of-line parts of the rational type: its text form, the rounding of a double onto the time
 * grid, and the two stopping functions that the inline arithmetic in the header calls when it has
 * no valid result.
 */
#include "BrellinSynth/Score/Values/Fraction.h"

#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <ostream>

namespace brellin {

std::string Fraction::description() const { return std::to_string(_num) + "/" + std::to_string(_den); }

std::ostream& operator<<(std::ostream& out, Fraction value) { return out << value.description(); }

Fraction Fraction::quantized(double value) {
    // Scaling by a power of two normally changes only the exponent, so rounding happens once, in
    // roundedToInt64. 0.1 gives 104857.6, hence 104858/1048576, stored as 52429/524288.
    const std::optional<std::int64_t> count = roundedToInt64(value * static_cast<double>(gridDivisions));
    if (!count) [[unlikely]]
        platform::preconditionFailure("Fraction: " + platform::formatShortestDouble(value) +
                                      " is not finite or too large for the time grid");
    return Fraction(*count, gridDivisions);
}

void Fraction::rangeFailure(std::int64_t num, std::int64_t den) {
    // Tested before the zero denominator, so (-2^63, 0) reports the negation; gcd() calls in with
    // such a value only.
    if (num == lowest || den == lowest)
        platform::preconditionFailure("Fraction: -9223372036854775808 has no 64-bit negation (" + std::to_string(num) +
                                      ", " + std::to_string(den) + ")");
    platform::preconditionFailure("Fraction: the denominator is zero (" + std::to_string(num) + "/0)");
}

void Fraction::overflowFailure(const char* operation, const char* symbol, Fraction a, Fraction b) {
    platform::preconditionFailure(std::string("Fraction ") + operation + " overflows 64 bits: " + a.description() + " " +
                                  symbol + " " + b.description());
}

}  // namespace brellin
