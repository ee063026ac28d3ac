/*
 * Declares a single exception type for all the ways a read can fail, told apart by a kind. The
 * named factories are the way to create one, since the constructor is private. Each sets just the
 * values its case carries, and the rest keep their defaults, which the accessors and the
 * comparison then see.
 */
#pragma once
// What reading a Standard MIDI File fails with. The first problem ends the
// read and no part of the file is returned. what() is the case name with its
// payload: "trackTruncated(track 1)", "invalidHeaderLength(7)",
// "unsupportedSystemCommonStatus(track 0, 0xF3)".
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace brellin {

class MIDIFileError : public std::runtime_error {
public:
    enum class Kind {
        invalidHeaderLength,
        unsupportedFormat,
        missingTrackHeader,
        trackTruncated,
        missingRunningStatus,
        fileReadFailed,
        unsupportedSystemCommonStatus,
        notAStandardMIDIFile,
        unsupportedDivision,
        invalidDivision,
        noTracks,
        malformedVariableLengthQuantity,
        unexpectedEndOfData,
    };

    static MIDIFileError invalidHeaderLength(std::uint32_t length);
    static MIDIFileError unsupportedFormat(int format);
    static MIDIFileError missingTrackHeader(int trackIndex);
    static MIDIFileError trackTruncated(int trackIndex);
    static MIDIFileError missingRunningStatus(int trackIndex);
    static MIDIFileError fileReadFailed(std::string path, std::string underlying);
    static MIDIFileError unsupportedSystemCommonStatus(int trackIndex, std::uint8_t status);
    static MIDIFileError notAStandardMIDIFile();
    static MIDIFileError unsupportedDivision();
    static MIDIFileError invalidDivision();
    static MIDIFileError noTracks();
    static MIDIFileError malformedVariableLengthQuantity();
    static MIDIFileError unexpectedEndOfData();

    Kind kind() const { return _kind; }
    /// The payloads; each is 0 or empty for the cases that do not carry it.
    std::uint32_t headerLength() const { return _headerLength; }
    int format() const { return _format; }
    // 0 is also the index of the first track, so look at kind() before taking it as a position.
    int trackIndex() const { return _trackIndex; }
    std::uint8_t status() const { return _status; }
    const std::string& path() const { return _path; }
    const std::string& underlying() const { return _underlying; }

    // Compares the kind and every payload value rather than the text. Values a case does not carry
    // are equal by default, so two trackTruncated(1) errors match and trackTruncated(2) differs.
    friend bool operator==(const MIDIFileError& a, const MIDIFileError& b) {
        return a._kind == b._kind && a._headerLength == b._headerLength && a._format == b._format &&
               a._trackIndex == b._trackIndex && a._status == b._status && a._path == b._path &&
               a._underlying == b._underlying;
    }

private:
    // Gathers the values before the exception exists. The initializers here supply the 0 or empty
    // string for whatever a factory leaves unset.
    struct Payload {
        std::uint32_t headerLength = 0;
        int format = 0;
        int trackIndex = 0;
        std::uint8_t status = 0;
        std::string path;
        std::string underlying;
    };
    MIDIFileError(Kind kind, Payload payload);
    // Calls fill once, at once, on a fresh payload, then moves the payload into the constructor;
    // fill may therefore refer to the factory's own parameters.
    template <class Fill>
    static MIDIFileError make(Kind kind, Fill&& fill) {
        Payload payload;
        fill(payload);
        return {kind, std::move(payload)};
    }
    static std::string describe(Kind kind, const Payload& payload);

    Kind _kind;
    std::uint32_t _headerLength;
    int _format;
    int _trackIndex;
    std::uint8_t _status;
    std::string _path;
    std::string _underlying;
};

}  // namespace brellin
