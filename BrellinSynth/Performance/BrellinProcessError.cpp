/*
 * Builds each kind of process error through a named factory, since the constructor is private. The
 * full text is composed first and handed to the base class, then the values are stored in fields,
 * so a handler can read them without parsing the text. Values that do not belong to the error's
 * kind stay at their defaults, an empty string or zero.
 */
#include "BrellinSynth/Performance/BrellinProcessError.h"

#include "Platform/NumberText.h"

#include <utility>

namespace brellin {
namespace {

// Adds the outer quotes only: quotes inside the text stay as they are, and empty text shows as a
// bare pair.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

BrellinProcessError BrellinProcessError::busAllocationFailed(int channelCount, std::string underlying) {
    BrellinProcessError error(Kind::busAllocationFailed,
                              "busAllocationFailed(channelCount: " + std::to_string(channelCount) +
                                  ", underlying: " + quoted(underlying) + ")");
    error._channelCount = channelCount;
    // Moved only after the text above has copied it; moving it earlier would leave the message
    // with an unspecified string.
    error._underlying = std::move(underlying);
    return error;
}

BrellinProcessError BrellinProcessError::processAlreadyOwned(std::string processID, std::string owner) {
    BrellinProcessError error(Kind::processAlreadyOwned,
                              "processAlreadyOwned(processID: " + quoted(processID) + ", owner: " + quoted(owner) + ")");
    // Both strings are already in the message here, so they can be given away.
    error._processID = std::move(processID);
    error._owner = std::move(owner);
    return error;
}

// std::to_string would fix six decimals and show 0.0000001 as 0.000000, hence the other formatter.
// The field keeps the exact double.
BrellinProcessError BrellinProcessError::invalidTolerance(double value) {
    BrellinProcessError error(Kind::invalidTolerance,
                              "invalidTolerance(value: " + platform::formatShortestDouble(value) + ")");
    error._value = value;
    return error;
}

BrellinProcessError BrellinProcessError::unknownProcessFactory(std::string baseID) {
    BrellinProcessError error(Kind::unknownProcessFactory, "unknownProcessFactory(baseID: " + quoted(baseID) + ")");
    error._baseID = std::move(baseID);
    return error;
}

// Shares the baseID field with unknownProcessFactory, so only kind() tells the two apart.
BrellinProcessError BrellinProcessError::releaseBeforeStart(std::string baseID) {
    BrellinProcessError error(Kind::releaseBeforeStart, "releaseBeforeStart(baseID: " + quoted(baseID) + ")");
    error._baseID = std::move(baseID);
    return error;
}

// Carries no values, so the text is the bare case name without parentheses, as in the two
// factories below.
BrellinProcessError BrellinProcessError::crossEventListTarget() {
    return BrellinProcessError(Kind::crossEventListTarget, "crossEventListTarget");
}

BrellinProcessError BrellinProcessError::releaseIgnoredNoReleaseNode() {
    return BrellinProcessError(Kind::releaseIgnoredNoReleaseNode, "releaseIgnoredNoReleaseNode");
}

BrellinProcessError BrellinProcessError::buildFromFileNoInput() {
    return BrellinProcessError(Kind::buildFromFileNoInput, "buildFromFileNoInput");
}

}  // namespace brellin
