/*
 * Builds the errors that report a failed transfer between a buffer and an audio file. The
 * factories fall into two groups: those for a failed service call go through one helper that adds
 * the status and the service's own text for it, and the rest compose a message from the values
 * that broke a rule. Each sets its payload after construction, because the constructor takes just
 * the kind and the text. The message is fixed from then on, so it must already contain the
 * numbers.
 */
#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"

#include "Platform/AudioFile/SoundFile.h"

namespace brellin {

BrellinBufferIOError BrellinBufferIOError::withStatus(Kind kind, const char* what, int status) {
    // Status 2, for example, gives "Cannot open the audio file (status 2: ...)", ending in the
    // service's text for that code.
    BrellinBufferIOError error(kind, std::string(what) + " (status " + std::to_string(status) + ": " +
                                         platform::soundFileErrorText(status) + ")");
    // Kept as a number too, since equality compares the payload and not the message.
    error._status = status;
    return error;
}

BrellinBufferIOError BrellinBufferIOError::cannotOpenFile(int status) {
    return withStatus(Kind::cannotOpenFile, "Cannot open the audio file", status);
}
BrellinBufferIOError BrellinBufferIOError::cannotQueryFileFormat(int status) {
    return withStatus(Kind::cannotQueryFileFormat, "Cannot read the audio file's format", status);
}
BrellinBufferIOError BrellinBufferIOError::cannotQueryFrameCount(int status) {
    return withStatus(Kind::cannotQueryFrameCount, "Cannot read the audio file's length", status);
}
BrellinBufferIOError BrellinBufferIOError::cannotSetClientFormat(int status) {
    return withStatus(Kind::cannotSetClientFormat, "Cannot read the audio file as float samples", status);
}
BrellinBufferIOError BrellinBufferIOError::readFailed(int status) {
    return withStatus(Kind::readFailed, "Reading the audio file failed", status);
}
BrellinBufferIOError BrellinBufferIOError::cannotCreateOutputFile(int status) {
    return withStatus(Kind::cannotCreateOutputFile, "Cannot create the audio file", status);
}
BrellinBufferIOError BrellinBufferIOError::cannotSetOutputFormat(int status) {
    return withStatus(Kind::cannotSetOutputFormat, "Cannot set the audio file's format", status);
}
BrellinBufferIOError BrellinBufferIOError::writeFailed(int status) {
    return withStatus(Kind::writeFailed, "Writing the audio file failed", status);
}

// Channels count from 0, so asking for channel 2 of a stereo file lands here with 2 requested and
// 2 available.
BrellinBufferIOError BrellinBufferIOError::channelOutOfRange(int requested, int available) {
    BrellinBufferIOError error(Kind::channelOutOfRange, "Channel " + std::to_string(requested) +
                                                            " is not in the file, which has " +
                                                            std::to_string(available) + " channels");
    error._requested = requested;
    error._available = available;
    return error;
}

BrellinBufferIOError BrellinBufferIOError::invalidChannelCount(int channels) {
    BrellinBufferIOError error(Kind::invalidChannelCount,
                               "A buffer holds 1 to 8 channels; the file has " + std::to_string(channels));
    // Shares the field that channelOutOfRange uses for the file's count; the requested channel
    // stays 0.
    error._available = channels;
    return error;
}

// Both values are byte counts of sample data, kept in 64 bits because they can pass the 32-bit
// range.
BrellinBufferIOError BrellinBufferIOError::fileTooLargeForContainer(std::int64_t projectedBytes, std::int64_t cap) {
    BrellinBufferIOError error(Kind::fileTooLargeForContainer,
                               "The buffer would write " + std::to_string(projectedBytes) +
                                   " bytes of audio, more than the container holds (" + std::to_string(cap) + ")");
    error._projectedBytes = projectedBytes;
    error._cap = cap;
    return error;
}

BrellinBufferIOError BrellinBufferIOError::unsupportedFormatOnPlatform(AudioFileFormat format) {
    BrellinBufferIOError error(Kind::unsupportedFormatOnPlatform,
                               "The format " + std::string(audioFileFormatName(format)) + " cannot be written here");
    // Must be set here: the field starts as wavFloat32, which would otherwise be reported as the
    // refused format.
    error._format = format;
    return error;
}

}  // namespace brellin
