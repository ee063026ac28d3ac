#include "BrellinSynth/Osc/OSCAddressPattern.h"

#include <algorithm>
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
    Matcher(std::string_view pattern, std::string_view address)
        : _pattern(pattern), _address(address), _rowWords((address.size() + 64) / 64) {}

    /// Whether the pattern from `p` matches the address from `a`; `star`
    /// numbers the next run of "*" in the pattern.
    bool matchFrom(std::size_t p, std::size_t a, std::size_t star) {
        const std::size_t patternEnd = _pattern.size();
        const std::size_t addressEnd = _address.size();
        while (p < patternEnd) {
            // An if-chain, not a switch: most characters are plain, and a
            // jump table costs the everyday pattern a third of its time.
            const char c = _pattern[p];
            if (c == '*') return matchStar(p, a, star);
            if (c == '?') {
                if (a >= addressEnd || _address[a] == '/') return false;
                ++p;
                ++a;
            } else if (c == '[') {
                if (a >= addressEnd || !bracketHits(p, static_cast<unsigned char>(_address[a]))) return false;
                ++a;
            } else if (c == '{') {
                if (!braceFits(p, a)) return false;
            } else {
                if (a >= addressEnd || _address[a] != c) return false;
                ++p;
                ++a;
            }
        }
        return a == addressEnd;
    }

private:
    // A "*" tries the rest of the pattern after it from a, then from each
    // later position up to the next "/" or the end. The pattern's first run
    // of "*" is entered once only. A later run can be entered again from
    // each position an earlier one tries, and the rest's result is a
    // function of the address position alone: so a failure there is noted
    // in the run's row of bits. A set bit belongs to an earlier scan of the
    // same run that has ended (a run's own scan never re-enters it), and a
    // scan that ended without success tried every position from that bit up
    // to the next "/" or the end, which are all this scan has left to try: it
    // fails at once. (A success ends the whole match.) Each position of a
    // run's row is so tried once, whatever the entries.
    bool matchStar(std::size_t p, std::size_t a, std::size_t star) {
        std::size_t rest = p;
        while (rest < _pattern.size() && _pattern[rest] == '*') ++rest;  // a run counts as one
        if (star == 0) {
            for (std::size_t x = a;; ++x) {
                if (matchFrom(rest, x, star + 1)) return true;
                if (x >= _address.size() || _address[x] == '/') return false;
            }
        }
        std::uint64_t* row = memoRow(p, star);
        for (std::size_t x = a;; ++x) {
            if (isSet(row, x)) return false;
            if (matchFrom(rest, x, star + 1)) return true;
            row[x / 64] |= std::uint64_t{1} << (x % 64);
            if (x >= _address.size() || _address[x] == '/') return false;
        }
    }

    // The bits of run `star` (1 or later). Made when the second run is first
    // reached, for it and every run after it: everyday patterns and
    // addresses fit on the stack, a long hostile address costs one
    // allocation. Most patterns never get here.
    std::uint64_t* memoRow(std::size_t p, std::size_t star) {
        if (_failed.empty()) {
            std::size_t runs = 0;
            for (std::size_t i = p; i < _pattern.size(); ++i)
                if (_pattern[i] == '*' && (i == p || _pattern[i - 1] != '*')) ++runs;
            const std::size_t words = runs * _rowWords;
            if (words <= _local.size()) {
                std::fill_n(_local.begin(), words, 0);
                _failed = std::span(_local.data(), words);
            } else {
                _heap.assign(words, 0);
                _failed = _heap;
            }
        }
        return _failed.data() + (star - 1) * _rowWords;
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
    std::size_t _rowWords;
    std::span<std::uint64_t> _failed;
    std::array<std::uint64_t, 8> _local;
    std::vector<std::uint64_t> _heap;
};

}  // namespace

bool matches(std::string_view pattern, std::string_view address) {
    return Matcher(pattern, address).matchFrom(0, 0, 0);
}

}  // namespace brellin
