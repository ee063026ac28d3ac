#include "BrellinSynth/Osc/OSCAddressPattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace brellin {
namespace {

class Matcher {
public:
    /// `failed` holds one row of (address length + 1) bits per run of "*" in
    /// the pattern, all clear.
    Matcher(std::string_view pattern, std::string_view address, std::span<std::uint64_t> failed)
        : _pattern(pattern), _address(address), _failed(failed), _rowWords((address.size() + 64) / 64) {}

    /// Whether the pattern from `p` matches the address from `a`; `star`
    /// numbers the next run of "*" in the pattern.
    bool matchFrom(std::size_t p, std::size_t a, std::size_t star) {
        const std::size_t patternEnd = _pattern.size();
        const std::size_t addressEnd = _address.size();
        while (p < patternEnd) {
            const char c = _pattern[p];
            switch (c) {
            case '?':
                if (a >= addressEnd || _address[a] == '/') return false;
                ++p;
                ++a;
                break;
            case '*': return matchStar(p, a, star);
            case '[':
                if (a >= addressEnd || !bracketHits(p, static_cast<unsigned char>(_address[a]))) return false;
                ++a;
                break;
            case '{':
                if (!braceFits(p, a)) return false;
                break;
            default:
                if (a >= addressEnd || _address[a] != c) return false;
                ++p;
                ++a;
                break;
            }
        }
        return a == addressEnd;
    }

private:
    // A "*" tries the rest of the pattern after it from a, then from each
    // later position up to the next "/" or the end. The rest's result is a
    // function of the address position alone, so a failure is noted in the
    // run's row and never tried twice. A set bit at the very position a run
    // is entered at means a whole earlier scan through it failed, and with it
    // every later position this scan would try: the entry fails at once. (A
    // success ends the whole match, so a scan that set a bit always failed.)
    bool matchStar(std::size_t p, std::size_t a, std::size_t star) {
        std::size_t rest = p;
        while (rest < _pattern.size() && _pattern[rest] == '*') ++rest;  // a run counts as one
        std::uint64_t* row = _failed.data() + star * _rowWords;
        if (isSet(row, a)) return false;
        for (std::size_t x = a;; ++x) {
            if (!isSet(row, x)) {
                if (matchFrom(rest, x, star + 1)) return true;
                row[x / 64] |= std::uint64_t{1} << (x % 64);
            }
            if (x >= _address.size() || _address[x] == '/') return false;
        }
    }

    static bool isSet(const std::uint64_t* row, std::size_t x) { return (row[x / 64] >> (x % 64) & 1) != 0; }

    // From the "[" at p; leaves p after the bracket, which runs to the end of
    // the pattern when no "]" closes it.
    bool bracketHits(std::size_t& p, unsigned char c) const {
        const std::size_t end = _pattern.size();
        std::size_t q = p + 1;
        const bool negated = q < end && _pattern[q] == '!';
        if (negated) ++q;
        bool hit = false;
        while (q < end) {
            const auto first = static_cast<unsigned char>(_pattern[q]);
            if (first == ']') {
                ++q;
                break;
            }
            if (q + 2 < end && _pattern[q + 1] == '-' && _pattern[q + 2] != ']') {
                hit = hit || (first <= c && c <= static_cast<unsigned char>(_pattern[q + 2]));
                q += 3;
            } else {
                hit = hit || first == c;
                ++q;
            }
        }
        p = q;
        return hit != negated;
    }

    // From the "{" at p: takes the first alternative the address continues
    // with, for good, and leaves p after the brace and a after the text taken.
    // Braces inside are ordinary characters of an alternative; without a
    // closing "}" the alternatives run to the end, a final empty one dropped.
    bool braceFits(std::size_t& p, std::size_t& a) const {
        const std::size_t end = _pattern.size();
        int nesting = 0;
        bool found = false;
        std::size_t taken = 0;
        std::size_t start = p + 1;
        std::size_t q = p + 1;
        auto consider = [&](std::size_t altEnd) {
            const std::size_t length = altEnd - start;
            if (!found && length <= _address.size() - a &&
                std::memcmp(_pattern.data() + start, _address.data() + a, length) == 0) {
                found = true;
                taken = length;
            }
        };
        for (; q < end; ++q) {
            const char c = _pattern[q];
            if (c == '{') {
                ++nesting;
            } else if (c == '}' && nesting > 0) {
                --nesting;
            } else if (c == '}' || (c == ',' && nesting == 0)) {
                consider(q);
                start = q + 1;
                if (c == '}') break;
            }
        }
        if (q < end) {
            ++q;  // past the "}"
        } else if (start < end) {
            consider(end);
        }
        if (!found) return false;
        p = q;
        a += taken;
        return true;
    }

    std::string_view _pattern;
    std::string_view _address;
    std::span<std::uint64_t> _failed;
    std::size_t _rowWords;
};

std::size_t starRuns(std::string_view pattern) {
    std::size_t runs = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '*' && (i == 0 || pattern[i - 1] != '*')) ++runs;
    return runs;
}

}  // namespace

bool matches(std::string_view pattern, std::string_view address) {
    const std::size_t words = starRuns(pattern) * ((address.size() + 64) / 64);
    // Everyday patterns and addresses fit on the stack; a long hostile
    // address costs one allocation of its bits.
    std::array<std::uint64_t, 8> local{};
    std::vector<std::uint64_t> heap;
    std::span<std::uint64_t> failed(local.data(), words);
    if (words > local.size()) {
        heap.assign(words, 0);
        failed = heap;
    }
    return Matcher(pattern, address, failed).matchFrom(0, 0, 0);
}

}  // namespace brellin
