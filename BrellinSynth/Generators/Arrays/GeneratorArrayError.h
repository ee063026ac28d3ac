#pragma once
// Why element-wise arithmetic on generator arrays refused to build an operator.
// Thrown where the graph is built, never while rendering.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class GeneratorArrayError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        /// The operand that is not an array is a generator with other than one channel.
        operandNotSingleChannel,
        /// Two arrays combined element by element have different element counts.
        elementCountMismatch,
    };

    static GeneratorArrayError operandNotSingleChannel(std::int64_t channels);
    static GeneratorArrayError elementCountMismatch(std::int64_t left, std::int64_t right);

    Kind kind() const { return _kind; }
    /// The operand's channel count, or the left array's element count.
    std::int64_t first() const { return _first; }
    /// The right array's element count; 0 for operandNotSingleChannel.
    std::int64_t second() const { return _second; }

private:
    GeneratorArrayError(Kind kind, std::int64_t first, std::int64_t second, const std::string& text)
        : std::runtime_error(text), _kind(kind), _first(first), _second(second) {}

    Kind _kind;
    std::int64_t _first;
    std::int64_t _second;
};

}  // namespace brellin
