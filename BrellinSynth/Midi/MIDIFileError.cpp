/*
 * Builds each file-reading error in one pass. A named factory passes its case and a small filling
 * function to make, which starts from a zeroed payload and hands it to the private constructor.
 * The constructor renders the message from that payload and then keeps the values as fields, so
 * the text and the accessors come from the same data. A new case needs an enumerator, a factory
 * and a branch in describe.
 */
#include "BrellinSynth/Midi/MIDIFileError.h"

#include <cstdio>
#include <utility>

namespace brellin {

// The base class is initialized first, so describe reads both strings while the payload still
// holds them. The moves into the members come after; moving earlier would leave the path and the
// reason out of the message.
MIDIFileError::MIDIFileError(Kind kind, Payload payload)
    : std::runtime_error(describe(kind, payload)),
      _kind(kind),
      _headerLength(payload.headerLength),
      _format(payload.format),
      _trackIndex(payload.trackIndex),
      _status(payload.status),
      _path(std::move(payload.path)),
      _underlying(std::move(payload.underlying)) {}

MIDIFileError MIDIFileError::invalidHeaderLength(std::uint32_t length) {
    return make(Kind::invalidHeaderLength, [&](Payload& p) { p.headerLength = length; });
}
MIDIFileError MIDIFileError::unsupportedFormat(int format) { return make(Kind::unsupportedFormat, [&](Payload& p) { p.format = format; }); }
MIDIFileError MIDIFileError::missingTrackHeader(int trackIndex) {
    return make(Kind::missingTrackHeader, [&](Payload& p) { p.trackIndex = trackIndex; });
}
MIDIFileError MIDIFileError::trackTruncated(int trackIndex) { return make(Kind::trackTruncated, [&](Payload& p) { p.trackIndex = trackIndex; }); }
MIDIFileError MIDIFileError::missingRunningStatus(int trackIndex) {
    return make(Kind::missingRunningStatus, [&](Payload& p) { p.trackIndex = trackIndex; });
}
// Both strings are taken by value and moved on into the payload. Capturing them by reference holds
// because make calls the filling function before it returns.
MIDIFileError MIDIFileError::fileReadFailed(std::string path, std::string underlying) {
    return make(Kind::fileReadFailed, [&](Payload& p) {
        p.path = std::move(path);
        p.underlying = std::move(underlying);
    });
}
MIDIFileError MIDIFileError::unsupportedSystemCommonStatus(int trackIndex, std::uint8_t status) {
    return make(Kind::unsupportedSystemCommonStatus, [&](Payload& p) {
        p.trackIndex = trackIndex;
        p.status = status;
    });
}
// The cases from here on carry no data: the empty filling function leaves the payload at its
// defaults, so two errors of one such case compare equal.
MIDIFileError MIDIFileError::notAStandardMIDIFile() { return make(Kind::notAStandardMIDIFile, [](Payload&) {}); }
MIDIFileError MIDIFileError::unsupportedDivision() { return make(Kind::unsupportedDivision, [](Payload&) {}); }
MIDIFileError MIDIFileError::invalidDivision() { return make(Kind::invalidDivision, [](Payload&) {}); }
MIDIFileError MIDIFileError::noTracks() { return make(Kind::noTracks, [](Payload&) {}); }
MIDIFileError MIDIFileError::malformedVariableLengthQuantity() { return make(Kind::malformedVariableLengthQuantity, [](Payload&) {}); }
MIDIFileError MIDIFileError::unexpectedEndOfData() { return make(Kind::unexpectedEndOfData, [](Payload&) {}); }

// Static, because it runs while the base class is being built, before the error's own fields
// exist. It may read only its arguments.
std::string MIDIFileError::describe(Kind kind, const Payload& p) {
    const auto track = [&](const char* name) { return std::string(name) + "(track " + std::to_string(p.trackIndex) + ")"; };
    switch (kind) {
        case Kind::invalidHeaderLength: return "invalidHeaderLength(" + std::to_string(p.headerLength) + ")";
        case Kind::unsupportedFormat: return "unsupportedFormat(" + std::to_string(p.format) + ")";
        case Kind::missingTrackHeader: return track("missingTrackHeader");
        case Kind::trackTruncated: return track("trackTruncated");
        case Kind::missingRunningStatus: return track("missingRunningStatus");
        case Kind::fileReadFailed: return "fileReadFailed(" + p.path + ": " + p.underlying + ")";
        case Kind::unsupportedSystemCommonStatus: {
            // An 8-bit status prints as four characters and a terminator, such as "0xF3", so eight
            // bytes are enough. The braces around the case keep this array out of the scope of the
            // later labels.
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned{p.status});
            return "unsupportedSystemCommonStatus(track " + std::to_string(p.trackIndex) + ", " + hex + ")";
        }
        case Kind::notAStandardMIDIFile: return "notAStandardMIDIFile";
        case Kind::unsupportedDivision: return "unsupportedDivision";
        case Kind::invalidDivision: return "invalidDivision";
        case Kind::noTracks: return "noTracks";
        case Kind::malformedVariableLengthQuantity: return "malformedVariableLengthQuantity";
        // Leaves the switch for the final return, which also gives the function a result for a
        // value outside the enumerators.
        case Kind::unexpectedEndOfData: break;
    }
    return "unexpectedEndOfData";
}

}  // namespace brellin
