#pragma once
// OSC address-pattern matching written the plain way: every "*" tries each
// split and recurses, with no memory of what failed. Its cost grows as the
// address length to the power of the stars; the tests hold the engine's
// bounded matcher to its answers, and the benchmark to its speed. `budget`
// caps the steps; a match that needs more gives nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzzmoor::test {

class BacktrackingOscMatcher {
public:
    explicit BacktrackingOscMatcher(std::uint64_t budget = UINT64_MAX) : _budget(budget) {}

    std::optional<bool> matches(std::string_view pattern, std::string_view address) {
        _steps = 0;
        _pattern = pattern;
        _address = address;
        const bool result = from(0, 0);
        if (_steps > _budget) return std::nullopt;
        return result;
    }

    std::uint64_t steps() const { return _steps; }

private:
    bool from(std::size_t p, std::size_t a) {
        while (p < _pattern.size()) {
            if (++_steps > _budget) return false;
            const char c = _pattern[p];
            if (c == '?') {
                if (a >= _address.size() || _address[a] == '/') return false;
                ++p;
                ++a;
            } else if (c == '*') {
                if (from(p + 1, a)) return true;
                while (a < _address.size() && _address[a] != '/') {
                    ++a;
                    if (from(p + 1, a)) return true;
                }
                return false;
            } else if (c == '[') {
                if (a >= _address.size() || !bracket(p, static_cast<unsigned char>(_address[a]))) return false;
                ++a;
            } else if (c == '{') {
                if (!brace(p, a)) return false;
            } else {
                if (a >= _address.size() || _address[a] != c) return false;
                ++p;
                ++a;
            }
        }
        return a == _address.size();
    }

    bool bracket(std::size_t& p, unsigned char c) const {
        std::size_t q = p + 1;
        bool negated = false;
        if (q < _pattern.size() && _pattern[q] == '!') {
            negated = true;
            ++q;
        }
        bool hit = false;
        while (q < _pattern.size()) {
            if (_pattern[q] == ']') {
                ++q;
                break;
            }
            if (q + 2 < _pattern.size() && _pattern[q + 1] == '-' && _pattern[q + 2] != ']') {
                if (static_cast<unsigned char>(_pattern[q]) <= c && c <= static_cast<unsigned char>(_pattern[q + 2]))
                    hit = true;
                q += 3;
            } else {
                if (static_cast<unsigned char>(_pattern[q]) == c) hit = true;
                ++q;
            }
        }
        p = q;
        return hit != negated;
    }

    bool brace(std::size_t& p, std::size_t& a) const {
        // Collect the alternatives as ranges of the pattern, then try them in order.
        std::size_t starts[256];
        std::size_t ends[256];
        std::size_t count = 0;
        int nesting = 0;
        std::size_t q = p + 1;
        std::size_t start = q;
        bool closed = false;
        for (; q < _pattern.size(); ++q) {
            const char c = _pattern[q];
            if (c == '{') {
                ++nesting;
            } else if (c == '}' && nesting > 0) {
                --nesting;
            } else if (c == '}' || (c == ',' && nesting == 0)) {
                if (count < 256) {
                    starts[count] = start;
                    ends[count++] = q;
                }
                start = q + 1;
                if (c == '}') {
                    closed = true;
                    ++q;
                    break;
                }
            }
        }
        if (!closed && start < _pattern.size() && count < 256) {
            starts[count] = start;
            ends[count++] = _pattern.size();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view alternative = _pattern.substr(starts[i], ends[i] - starts[i]);
            if (_address.substr(a, alternative.size()) == alternative) {
                p = q;
                a += alternative.size();
                return true;
            }
        }
        return false;
    }

    std::uint64_t _budget;
    std::uint64_t _steps = 0;
    std::string_view _pattern;
    std::string_view _address;
};

}  // namespace fuzzmoor::test
