/*
 * Text helpers for the MusicXML writers: lengths become whole divisions, strings become escaped
 * XML text, and numbers become short decimals. The append forms add to the caller's string, and
 * the others wrap them to return a new one.
 */
#include "BrellinSynth/MusicXML/MusicXMLText.h"

#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "Platform/Precondition.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>

namespace brellin::musicxml {

std::int64_t roundedDivisions(double count) {
    const std::optional<std::int64_t> rounded = roundedToInt64(count);
    platform::precondition(rounded.has_value(), "MusicXML export: a length in divisions does not fit 64 bits");
    return *rounded;
}

std::int64_t durationInDivisions(Fraction length, std::int64_t divisions) {
    platform::precondition(divisions > 0, "MusicXML export: divisions must be positive");
    // At least 1, so that no written duration is zero. With 480 divisions, 1/3 of a quarter gives
    // 160, while 1/2000 gives 0.24, which rounds to 0 and is raised to 1.
    return std::max<std::int64_t>(roundedDivisions(static_cast<double>(divisions) * length.doubleValue()), 1);
}

namespace {

/// Well-formed UTF-8 with the five entities written and the code points XML
/// forbids dropped; runs of plain bytes are copied in one piece.
void appendWellFormed(std::string& out, std::string_view text) {
    // Scanning by byte works because every byte of a multi-byte UTF-8 character is 0x80 or above
    // and cannot be mistaken for markup.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t plain = 0;  // start of the bytes not yet copied
    std::size_t at = 0;
    while (at < size) {
        const unsigned char byte = bytes[at];
        std::string_view entity;
        std::size_t dropped = 0;
        switch (byte) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        case '\t':
        case '\n':
        case '\r': break;
        default:
            // Both code points start with EF BF and end in BE or BF; masking the lowest bit
            // matches the two at once.
            if (byte < 0x20)
                dropped = 1;
            else if (byte == 0xEF && at + 2 < size && bytes[at + 1] == 0xBF && (bytes[at + 2] & 0xFE) == 0xBE)
                dropped = 3;  // U+FFFE or U+FFFF
            break;
        }
        if (entity.empty() && dropped == 0) {
            ++at;
            continue;
        }
        // For "a<b" this copies "a", adds the entity and moves `plain` to 2; the final append then
        // copies "b".
        out.append(text.substr(plain, at - plain));
        out.append(entity);
        at += entity.empty() ? dropped : 1;
        plain = at;
    }
    out.append(text.substr(plain));
}

}  // namespace

void appendXmlEscaped(std::string& out, std::string_view text) {
    // Only malformed input pays for a repaired copy.
    if (platform::isValidUtf8(text)) {
        appendWellFormed(out, text);
        return;
    }
    appendWellFormed(out, platform::sanitizedUtf8(text));
}

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    appendXmlEscaped(escaped, text);
    return escaped;
}

void appendMusicXMLNumber(std::string& out, double value) {
    char digits[400];  // a fixed form of the largest double has 309 digits before the point
    // Whole numbers are written without a decimal point.
    if (roundHalfAwayFromZero(value) == value) {
        const std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 0);
        out.append(digits, written.ptr);
        return;
    }
    // Three decimals, then trailing zeros go: 2.5 becomes "2.500" and then "2.5". For 0.0004 the
    // text is "0.000"; the loop stops at the point, which is removed too, leaving "0".
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    char* end = written.ptr;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));
    // Not a number has no point, and so no zeros to remove.
    if (text.find('.') != std::string_view::npos) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    out.append(digits, end);
}

std::string musicXMLNumber(double value) {
    std::string text;
    appendMusicXMLNumber(text, value);
    return text;
}

}  // namespace brellin::musicxml
