#pragma once
// No run of free buses was long enough for a request.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class BusAllocatorError : public std::runtime_error {
public:
    enum class Kind { noFreeBus };

    static BusAllocatorError noFreeBus(std::int64_t channelCount) {
        return BusAllocatorError(Kind::noFreeBus, channelCount);
    }

    Kind kind() const { return _kind; }
    /// The number of consecutive buses that was asked for.
    std::int64_t channelCount() const { return _channelCount; }

    friend bool operator==(const BusAllocatorError& a, const BusAllocatorError& b) {
        return a._kind == b._kind && a._channelCount == b._channelCount;
    }

private:
    BusAllocatorError(Kind kind, std::int64_t channelCount)
        : std::runtime_error("no free run of " + std::to_string(channelCount) + " buses"),
          _kind(kind),
          _channelCount(channelCount) {}

    Kind _kind;
    std::int64_t _channelCount;
};

}  // namespace brellin
