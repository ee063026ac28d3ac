#include "BrellinFuzzmoor/RigLibrary/RigShareFiles.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "Platform/AtomicFile.h"
#include "Platform/Uuid.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace fuzzmoor {
namespace {

constexpr std::string_view fallbackName = "Fuzzmoor";

bool isReplaced(const icu::UnicodeString& character) {
    if (u_isUWhiteSpace(character.char32At(0))) return true;
    if (character.length() != 1) return false;  // a slash with a mark on it is another character
    const char16_t unit = character.charAt(0);
    return unit == u'/' || unit == u'\\' || unit == u':' || unit == u'\0';
}

/// The name's user-perceived characters as UTF-8, each replaced one as "_".
std::vector<std::string> shareCharacters(std::string_view name) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) breaks.reset();  // without break data, one scalar per character
    else breaks->setText(text);
    std::vector<std::string> characters;
    int32_t start = 0;
    while (start < text.length()) {
        const int32_t end = breaks ? breaks->following(start) : text.moveIndex32(start, 1);
        const icu::UnicodeString character(text, start, end - start);
        std::string utf8;
        // push_back, not assignment from a literal: g++ 12 inlines the literal copy
        // into a bogus overflow warning here.
        if (isReplaced(character)) utf8.push_back('_');
        else character.toUTF8String(utf8);
        characters.push_back(std::move(utf8));
        start = end;
    }
    return characters;
}

}  // namespace

std::string sanitizedShareFileName(std::string_view name) {
    const std::vector<std::string> characters = shareCharacters(name);
    std::size_t first = 0;
    std::size_t last = characters.size();
    while (first < last && characters[first] == "_") ++first;
    while (last > first && characters[last - 1] == "_") --last;
    // A Linux file name holds 255 bytes: cut on a whole character so the base
    // and its extension always fit, then trim what the cut uncovered.
    std::size_t bytes = 0;
    std::size_t end = first;
    while (end < last && bytes + characters[end].size() <= maxShareFileNameBaseBytes) bytes += characters[end++].size();
    while (end > first && characters[end - 1] == "_") --end;
    std::string result;
    for (std::size_t i = first; i < end; ++i) result += characters[i];
    return result.empty() ? std::string(fallbackName) : result;
}

std::string RigShareItem::suggestedFileName() const {
    return filenameBase + "." + std::string(FuzzmoorDocument::fileExtension);
}

std::filesystem::path writeShareTemporaryFile(std::string_view data, std::string_view filenameBase,
                                              const platform::StandardFolders& folders) {
    const std::filesystem::path folder = folders.temporary() / ("FuzzmoorShare-" + platform::Uuid::random().toString());
    std::filesystem::create_directories(folder);  // throws; nothing is written then
    const std::filesystem::path file =
        folder / RigShareItem{std::string(filenameBase), {}}.suggestedFileName();
    platform::writeFileAtomically(file, data);
    return file;
}

}  // namespace fuzzmoor
