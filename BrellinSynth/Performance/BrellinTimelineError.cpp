/*
 * Each factory formats its values into the exception text and then stores the same values in the
 * fields, so a handler can read the numbers without parsing what().
 */
#include "BrellinSynth/Performance/BrellinTimelineError.h"

#include "Platform/NumberText.h"

#include <bit>
#include <string>

namespace brellin {

BrellinTimelineError BrellinTimelineError::eventIndexOutOfRange(double entryOffset, std::int64_t eventIndex) {
    BrellinTimelineError error(Kind::eventIndexOutOfRange,
                               "eventIndexOutOfRange(entryOffset: " + platform::formatShortestDouble(entryOffset) +
                                   ", eventIndex: " + std::to_string(eventIndex) + ")");
    // The entry index does not belong to this case and keeps its default of 0, so equality can
    // compare all the fields without looking at the kind first.
    error._offset = entryOffset;
    error._eventIndex = eventIndex;
    return error;
}

BrellinTimelineError BrellinTimelineError::invalidOffset(std::size_t entryIndex, double offset) {
    BrellinTimelineError error(Kind::invalidOffset, "invalidOffset(entryIndex: " + std::to_string(entryIndex) +
                                                        ", offset: " + platform::formatShortestDouble(offset) + ")");
    error._entryIndex = entryIndex;
    error._offset = offset;
    return error;
}

bool operator==(const BrellinTimelineError& a, const BrellinTimelineError& b) {
    // Comparing the bits also means that 0.0 and -0.0 differ here, although == on doubles calls
    // them equal.
    return a._kind == b._kind && std::bit_cast<std::uint64_t>(a._offset) == std::bit_cast<std::uint64_t>(b._offset) &&
           a._eventIndex == b._eventIndex && a._entryIndex == b._entryIndex;
}

}  // namespace brellin
