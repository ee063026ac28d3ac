#pragma once
// An envelope that an envelope packet cannot carry. Raised on the control side
// when packing, so nothing of it reaches the audio thread.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class EnvelopePacketError : public std::runtime_error {
public:
    enum class Kind { tooManyLevels };

    static EnvelopePacketError tooManyLevels(std::int64_t levelCount, std::int64_t maximum) {
        return EnvelopePacketError(Kind::tooManyLevels,
                                   "Envelope has " + std::to_string(levelCount) +
                                       " levels; an envelope packet holds at most " + std::to_string(maximum) +
                                       ".",
                                   levelCount);
    }

    Kind kind() const { return _kind; }
    /// The number of levels the envelope had.
    std::int64_t levelCount() const { return _levelCount; }

private:
    EnvelopePacketError(Kind kind, const std::string& text, std::int64_t levelCount)
        : std::runtime_error(text), _kind(kind), _levelCount(levelCount) {}

    Kind _kind;
    std::int64_t _levelCount;
};

}  // namespace brellin
