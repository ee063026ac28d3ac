#pragma once
// The text form every MusicXML writer shares: lines of a fixed indent of
// spaces, the text and one line feed, appended to the document's string (the
// writers append each fixed line as one literal, indent and line feed
// included);
// integers and decimals written the same in every locale; texts from the
// model escaped so the document is always well-formed XML.
#include "BrellinSynth/Score/Values/Fraction.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace brellin::musicxml {

/// Plain decimal, with a minus sign for negatives.
inline void appendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

/// `open` (its indent included), the integer and `close` (its line feed
/// included): "        <voice>", 1, "</voice>\n".
inline void appendIntegerLine(std::string& out, std::string_view open, std::int64_t value, std::string_view close) {
    out.append(open);
    appendInteger(out, value);
    out.append(close);
}

/// A real count of divisions rounded half away from zero. A count that is
/// not finite or does not fit 64 bits stops the program: no score a reader
/// accepts comes near it.
std::int64_t roundedDivisions(double count);
/// A length in divisions: divisions × num/den, rounded, and at least 1.
/// Divisions that are not positive stop the program.
std::int64_t durationInDivisions(Fraction length, std::int64_t divisions);

/// The text as XML character data: "&", "<", ">", the double quote and the
/// apostrophe as their five entities; code points XML forbids even as
/// references (U+0000 to U+001F but tab, line feed and carriage return,
/// U+FFFE, U+FFFF) dropped; every ill-formed UTF-8 sequence replaced by
/// U+FFFD. Well-formed text without forbidden characters differs from the
/// input only by its entities.
std::string xmlEscaped(std::string_view text);
void appendXmlEscaped(std::string& out, std::string_view text);

/// A decimal for MusicXML: an integral value without decimals ("2", "-1"),
/// anything else with at most three, trailing zeros and point removed
/// ("0.5", "1.25", 0.9996 as "1"). Not a number is "nan", the infinities
/// "inf" and "-inf".
std::string musicXMLNumber(double value);
void appendMusicXMLNumber(std::string& out, double value);

}  // namespace brellin::musicxml
