/*
 * Builds the errors an offline render reports. Each factory composes the message first, because
 * the base exception takes its text at construction, and then stores the same facts as fields that
 * callers can read and compare. The cases that carry a call's status share one helper, while the
 * others fill in their own payload.
 */
#include "BrellinSynth/Drivers/NRTDriverError.h"

#include "Platform/NumberText.h"

namespace brellin {

NRTDriverError NRTDriverError::withStatus(Kind kind, const char* what, int status) {
    // For writeFailed with status -1 the text reads "Writing the output file failed (status -1)".
    NRTDriverError error(kind, std::string(what) + " (status " + std::to_string(status) + ")");
    error._status = status;
    return error;
}

NRTDriverError NRTDriverError::cannotCreateFile(int status) {
    return withStatus(Kind::cannotCreateFile, "Cannot create the output file", status);
}
NRTDriverError NRTDriverError::cannotSetFormat(int status) {
    return withStatus(Kind::cannotSetFormat, "Cannot set the output file's format", status);
}
NRTDriverError NRTDriverError::writeFailed(int status) {
    return withStatus(Kind::writeFailed, "Writing the output file failed", status);
}
NRTDriverError NRTDriverError::cannotOpenInputFile(int status) {
    return withStatus(Kind::cannotOpenInputFile, "Cannot open the input file", status);
}
NRTDriverError NRTDriverError::cannotQueryInputFormat(int status) {
    return withStatus(Kind::cannotQueryInputFormat, "Cannot read the input file's format", status);
}
NRTDriverError NRTDriverError::cannotSetInputClientFormat(int status) {
    return withStatus(Kind::cannotSetInputClientFormat, "Cannot convert the input file to the engine's format",
                      status);
}
NRTDriverError NRTDriverError::cannotSeekInputFile(int status) {
    return withStatus(Kind::cannotSeekInputFile, "Cannot seek the input file to its start offset", status);
}
NRTDriverError NRTDriverError::inputReadFailed(int status) {
    return withStatus(Kind::inputReadFailed, "Reading the input file failed", status);
}

NRTDriverError NRTDriverError::invalidDuration(double duration) {
    NRTDriverError error(Kind::invalidDuration,
                         "Invalid render duration: " + platform::formatShortestDouble(duration) + " s");
    // Kept as a number too, so that callers need not parse the text.
    error._duration = duration;
    return error;
}

NRTDriverError NRTDriverError::fileTooLargeForContainer(std::int64_t projectedBytes, std::int64_t cap) {
    NRTDriverError error(Kind::fileTooLargeForContainer,
                         "The render would write " + std::to_string(projectedBytes) +
                             " bytes of audio, more than the container holds (" + std::to_string(cap) + ")");
    // Both sizes go into the text and the fields; equality compares the fields and ignores the
    // text.
    error._projectedBytes = projectedBytes;
    error._cap = cap;
    return error;
}

NRTDriverError NRTDriverError::unsupportedFormatOnPlatform(AudioFileFormat format) {
    NRTDriverError error(Kind::unsupportedFormatOnPlatform,
                         "The format " + std::string(audioFileFormatName(format)) + " cannot be written here");
    // Other kinds keep the wavFloat32 default here, so check kind() before trusting format().
    error._format = format;
    return error;
}

}  // namespace brellin
