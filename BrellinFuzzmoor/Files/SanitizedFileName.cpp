#include "BrellinFuzzmoor/Files/SanitizedFileName.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace fuzzmoor {
namespace {

constexpr char16_t underscore = u'_';

bool isForbidden(const icu::UnicodeString& character) {
    if (character.length() != 1) {
        return false;  // a slash with a combining mark on it is a different character
    }
    const char16_t unit = character.charAt(0);
    return unit == u'/' || unit == u'\\' || unit == u':' || unit == u'\0';
}

icu::UnicodeString replaceUnsafeCharacters(const icu::UnicodeString& name) {
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        characters.reset();  // without break data, fall back to one scalar per character
    } else {
        characters->setText(name);
    }
    int32_t start = 0;
    while (start < name.length()) {
        const int32_t end = characters ? characters->following(start) : name.moveIndex32(start, 1);
        const icu::UnicodeString character(name, start, end - start);
        if (u_isUWhiteSpace(name.char32At(start)) || isForbidden(character)) {
            result.append(underscore);
        } else {
            result.append(character);
        }
        start = end;
    }
    return result;
}

void trimUnderscores(icu::UnicodeString& text) {
    int32_t end = text.length();
    while (end > 0 && text.charAt(end - 1) == underscore) {
        --end;
    }
    int32_t start = 0;
    while (start < end && text.charAt(start) == underscore) {
        ++start;
    }
    text.retainBetween(start, end);
}

// The longest prefix of whole scalars within `maxBytes`: the cut steps back
// over continuation bytes so it lands on a scalar's first byte.
void cutToBytes(std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return;
    }
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
}

}  // namespace

std::string sanitizedFileName(std::string_view name, std::size_t maxBytes) {
    icu::UnicodeString stem = replaceUnsafeCharacters(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))));
    // A leading dot would make a hidden file, which the stores skip when they
    // list their folder: the name would be saved and never loaded again. So a
    // dot uncovered by trimming goes too, not only the first one.
    trimUnderscores(stem);
    while (!stem.isEmpty() && stem.charAt(0) == u'.') {
        stem.setCharAt(0, underscore);
        trimUnderscores(stem);
    }
    std::string result;
    stem.toUTF8String(result);
    cutToBytes(result, maxBytes);
    return result.empty() ? std::string("unnamed") : result;
}

}  // namespace fuzzmoor
