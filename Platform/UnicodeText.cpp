#include "Platform/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace platform {

namespace {

/// One scalar of UTF-8 text: its code point, negative for an ill-formed
/// sequence, and how many bytes it takes.
struct Scalar {
    UChar32 codePoint;
    std::size_t length;
};

Scalar scalarAt(const std::uint8_t* bytes, std::size_t size, std::size_t at) noexcept {
    // ICU counts in int32_t: each step looks at a window that fits one,
    // which is always enough for the one sequence it reads.
    const auto window = static_cast<std::int32_t>(
        std::min<std::size_t>(size - at, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    std::int32_t read = 0;
    UChar32 codePoint = 0;
    U8_NEXT(bytes + at, read, window, codePoint);
    return {codePoint, static_cast<std::size_t>(read)};
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Most texts on the wire are ASCII: those bytes need no decoding.
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const Scalar scalar = scalarAt(bytes, size, at);
        if (scalar.codePoint < 0) return false;
        at += scalar.length;
    }
    return true;
}

std::string sanitizedUtf8(std::string_view text) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        if (bytes[at] < 0x80) {
            result.push_back(static_cast<char>(bytes[at]));
            ++at;
            continue;
        }
        const Scalar scalar = scalarAt(bytes, size, at);
        result.append(scalar.codePoint < 0 ? replacement : text.substr(at, scalar.length));
        at += scalar.length;
    }
    return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ICU would read bad bytes as U+FFFD, and two different broken texts
    // would then compare equal.
    if (!isValidUtf8(a) || !isValidUtf8(b)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    const icu::UnicodeString right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

std::string keepingAlphanumerics(std::string_view text, std::string_view alsoKeep, char replacement) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const auto [codePoint, length] = scalarAt(bytes, size, at);
        if (codePoint < 0) {
            result.append(length, replacement);  // one per byte of the bad sequence
        } else if ((U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 ||
                   (codePoint < 0x80 && alsoKeep.find(static_cast<char>(codePoint)) != std::string_view::npos)) {
            result.append(text.substr(at, length));
        } else {
            result.push_back(replacement);
        }
        at += length;
    }
    return result;
}

std::string_view trimUnicodeWhiteSpace(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU counts in int32_t: only the ends are looked at, each through a
    // window that fits one.
    constexpr std::size_t window = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (bytes[begin] < 0x80) {
            if (!u_isUWhiteSpace(bytes[begin])) break;
            ++begin;
            continue;
        }
        const auto length = static_cast<std::int32_t>(std::min(text.size() - begin, window));
        std::int32_t read = 0;
        UChar32 codePoint = 0;
        U8_NEXT(bytes + begin, read, length, codePoint);
        if (codePoint < 0 || !u_isUWhiteSpace(codePoint)) break;
        begin += static_cast<std::size_t>(read);
    }
    std::size_t end = text.size();
    while (end > begin) {
        if (bytes[end - 1] < 0x80) {
            if (!u_isUWhiteSpace(bytes[end - 1])) break;
            --end;
            continue;
        }
        const std::size_t from = end - std::min(end - begin, std::size_t{4});
        const auto length = static_cast<std::int32_t>(end - from);
        std::int32_t at = length;
        UChar32 codePoint = 0;
        U8_PREV(bytes + from, 0, at, codePoint);
        if (codePoint < 0 || !u_isUWhiteSpace(codePoint)) break;
        end = from + static_cast<std::size_t>(at);
    }
    return text.substr(begin, end - begin);
}

}  // namespace platform

