#pragma once
// A timeline an event list refuses to install. The text is the case name with
// its labelled values, e.g. eventIndexOutOfRange(entryOffset: 1.25, eventIndex: 7).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace brellin {

class BrellinTimelineError : public std::runtime_error {
public:
    enum class Kind { eventIndexOutOfRange, invalidOffset };

    static BrellinTimelineError eventIndexOutOfRange(double entryOffset, std::int64_t eventIndex);
    /// An offset that is not finite or lies beyond 10^9 s either way.
    static BrellinTimelineError invalidOffset(std::size_t entryIndex, double offset);

    Kind kind() const { return _kind; }
    /// eventIndexOutOfRange: the entry's offset; invalidOffset: the offset itself.
    double offset() const { return _offset; }
    /// eventIndexOutOfRange
    std::int64_t eventIndex() const { return _eventIndex; }
    /// invalidOffset: the entry's place in its file or list.
    std::size_t entryIndex() const { return _entryIndex; }

    /// Same case and values; offsets compare bit for bit, so NaN equals NaN.
    friend bool operator==(const BrellinTimelineError& a, const BrellinTimelineError& b);

private:
    BrellinTimelineError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    double _offset = 0.0;
    std::int64_t _eventIndex = 0;
    std::size_t _entryIndex = 0;
};

}  // namespace brellin
