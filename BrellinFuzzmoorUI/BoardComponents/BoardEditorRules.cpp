/*
 * Builds the strings the board editor shows, from plain values and without touching a widget.
 * Dates pass through two helpers: one builds an ICU formatter, or returns null when ICU reports a
 * failure, and the other turns a date into UTF-8 text, empty for a null formatter. The formatters
 * are kept in function-local statics and reused between calls.
 */
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorRules.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace fuzzmoor::ui {

std::string noBoardText(int boardIndex) { return "No board at index " + std::to_string(boardIndex) + "."; }

std::string newVersionName(const std::string& typed, std::size_t versionCount) {
    // With two versions stored, an empty field gives "Version 3"; a single blank counts as typed
    // and stays the name.
    return typed.empty() ? "Version " + std::to_string(versionCount + 1) : typed;
}

namespace {

constexpr const char16_t* dateSkeleton = u"yMMMdjmm";

// Takes ownership of zone at once, so each early return frees it; release later hands it to the
// formatter, which adopts it. A null zone leaves ICU's default zone in place.
std::unique_ptr<icu::DateFormat> makeFormat(const icu::Locale& locale, icu::TimeZone* zone) {
    std::unique_ptr<icu::TimeZone> ownedZone(zone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(dateSkeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    if (ownedZone) format->adoptTimeZone(ownedZone.release());
    return format;
}

std::string formatted(const icu::DateFormat* format, platform::JsonDate date) {
    if (!format) return {};
    // UDate counts milliseconds, so the count is scaled by 1000 and rounded: 1.2346 becomes 1234.6
    // and then 1235.
    const UDate milliseconds = std::round(date.time_since_epoch().count() * 1000.0);
    icu::UnicodeString text;
    format->format(milliseconds, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace

std::string versionDateText(platform::JsonDate savedAt, const std::string& locale, const std::string& timeZone) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::DateFormat>> formats;
    // The lookup inserts a null entry for a new pair. A pair whose formatter could not be made
    // stays null and is tried again at the next call.
    auto& format = formats[{locale, timeZone}];
    if (!format)
        format = makeFormat(icu::Locale::createFromName(locale.c_str()),
                            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return formatted(format.get(), savedAt);
}

std::string versionDateText(platform::JsonDate savedAt) {
    static const std::unique_ptr<icu::DateFormat> format = makeFormat(icu::Locale::getDefault(), nullptr);
    return formatted(format.get(), savedAt);
}

std::string versionMenuTitle(const std::string& name, const std::string& date) {
    std::string title;
    title.reserve(name.size() + date.size() + 2);
    // "Fuzz & Wah" becomes "Fuzz && Wah". With tabs in the name replaced, the first tab is the
    // divider, at which the menu's style splits the text. Going byte by byte leaves UTF-8 letters
    // intact, since their bytes never equal these two characters.
    for (const char c : name) {
        if (c == '&')
            title += "&&";
        else
            title += c == '\t' ? ' ' : c;
    }
    return title + "\t" + date;
}

EditorAlertText saveVersionsFailure(std::size_t written, std::size_t total, const std::string& error) {
    const std::string count = written == 1 ? "1 version" : std::to_string(written) + " versions";
    return {"Couldn\u2019t Save Versions",
            count + " of " + std::to_string(total) + " were written before the failure (" + error + ")."};
}

EditorAlertText loadVersionsFailure(const std::string& error) {
    return {"Couldn\u2019t Load Versions", "The versions folder could not be read (" + error +
                                               "). The list is unchanged."};
}

EditorAlertText deleteVersionFileFailure(const std::string& versionName, const std::string& error) {
    return {"Couldn\u2019t Delete Version File", "\u201C" + versionName +
                                                     "\u201D is no longer listed, but its file could not be deleted (" +
                                                     error + ")."};
}

}  // namespace fuzzmoor::ui
