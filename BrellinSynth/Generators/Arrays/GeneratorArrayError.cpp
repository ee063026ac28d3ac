/*
 * Builds the two errors that element-wise array arithmetic can throw, each pairing a kind with the
 * counts behind it and a message that spells them out.
 */
#include "BrellinSynth/Generators/Arrays/GeneratorArrayError.h"

namespace brellin {

GeneratorArrayError GeneratorArrayError::operandNotSingleChannel(std::int64_t channels) {
    return GeneratorArrayError(Kind::operandNotSingleChannel, channels, 0,
                               "GeneratorArray arithmetic: a generator operand must have one channel, not " +
                                   std::to_string(channels));
}

// Arrays of 3 and 2 elements give first() 3 and second() 2, in operand order.
GeneratorArrayError GeneratorArrayError::elementCountMismatch(std::int64_t left, std::int64_t right) {
    return GeneratorArrayError(Kind::elementCountMismatch, left, right,
                               "GeneratorArray arithmetic: arrays of " + std::to_string(left) + " and " +
                                   std::to_string(right) + " elements cannot be combined element by element");
}

}  // namespace brellin
