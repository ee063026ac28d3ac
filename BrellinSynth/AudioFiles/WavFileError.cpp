/*
 * Builds each kind of WAV error in a named factory, which composes the text for what() and then
 * stores the raw values behind it, so callers can branch on fields instead of parsing a message.
 * The constructor is private, which keeps text and payload together. Fields a kind does not use
 * keep their zero or empty defaults, and the header's equality relies on that.
 */
#include "BrellinSynth/AudioFiles/WavFileError.h"

#include <utility>

namespace brellin {

WavFileError WavFileError::cannotCreate(const std::filesystem::path& path) {
    WavFileError error(Kind::cannotCreate, "Cannot create the WAV file \"" + path.string() + "\".");
    error._path = path;
    return error;
}

WavFileError WavFileError::cannotOpen(const std::filesystem::path& path) {
    WavFileError error(Kind::cannotOpen, "Cannot open the WAV file \"" + path.string() + "\" for reading.");
    error._path = path;
    return error;
}

WavFileError WavFileError::unsupportedFormat(std::uint16_t formatTag, std::uint16_t bitsPerSample) {
    WavFileError error(Kind::unsupportedFormat,
                       "The WAV data is format tag " + std::to_string(formatTag) + " at " +
                           std::to_string(bitsPerSample) +
                           " bits; only 16- or 24-bit integer PCM and 32-bit float are read.");
    error._formatTag = formatTag;
    error._bitsPerSample = bitsPerSample;
    return error;
}

// Takes 64 bits because the size being reported is one that 32 bits cannot hold.
WavFileError WavFileError::fileTooLarge(std::int64_t bytes) {
    WavFileError error(Kind::fileTooLarge, "The WAV file's RIFF size would be " + std::to_string(bytes) +
                                               " bytes, more than its 32-bit field holds.");
    error._bytes = bytes;
    return error;
}

WavFileError WavFileError::ioFailure(std::string description) {
    // The message must be built before the next line moves the description away. The closing full
    // stop is added here, so callers pass text without one.
    WavFileError error(Kind::ioFailure, "Reading or writing the WAV file failed: " + description + ".");
    error._description = std::move(description);
    return error;
}

WavFileError WavFileError::notWave() {
    return WavFileError(Kind::notWave, "The file is not a WAV file: it does not begin with RIFF ... WAVE.");
}

WavFileError WavFileError::truncated() {
    return WavFileError(Kind::truncated, "The WAV file ends before a complete header, chunk or frame block.");
}

WavFileError WavFileError::noAudioLayout(std::uint16_t channels, std::uint32_t sampleRate) {
    // With 0 channels at 44100 the text reads "declares 0 channel(s) at 44100 Hz".
    WavFileError error(Kind::noAudioLayout, "The WAV file declares " + std::to_string(channels) + " channel(s) at " +
                                                std::to_string(sampleRate) +
                                                " Hz; audio needs at least one channel and a rate above 0 Hz.");
    error._channels = channels;
    error._sampleRate = sampleRate;
    return error;
}

}  // namespace brellin
