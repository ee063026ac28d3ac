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

    // Reads the bracket's items (single characters and ranges) first, then
    // asks whether any holds the character.
    bool bracket(std::size_t& p, unsigned char c) const {
        struct Item {
            unsigned char low, high;
        };
        std::string_view rest = _pattern.substr(p + 1);
        const bool negated = !rest.empty() && rest.front() == '!';
        if (negated) rest.remove_prefix(1);
        std::size_t used = _pattern.size() - rest.size();
        Item items[256];
        std::size_t count = 0;
        while (!rest.empty() && rest.front() != ']') {
            const bool range = rest.size() >= 3 && rest[1] == '-' && rest[2] != ']';
            const std::size_t width = range ? 3 : 1;
            if (count < 256)
                items[count++] = {static_cast<unsigned char>(rest[0]), static_cast<unsigned char>(rest[width - 1])};
            rest.remove_prefix(width);
            used += width;
        }
        if (!rest.empty()) ++used;  // the "]"
        p = used;
        bool hit = false;
        for (std::size_t i = 0; i < count; ++i) hit = hit || (items[i].low <= c && c <= items[i].high);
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
