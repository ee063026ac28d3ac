#pragma once
// Why moving a buffer to or from an audio file failed. The status cases carry
// the audio-file service's status (libsndfile's error code) of the failing
// call; the RF64 formats report their writer's own errors instead.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class BrellinBufferIOError : public std::runtime_error {
public:
    enum class Kind {
        cannotOpenFile,
        cannotQueryFileFormat,
        cannotQueryFrameCount,
        cannotSetClientFormat,
        readFailed,
        cannotCreateOutputFile,
        cannotSetOutputFormat,
        writeFailed,
        channelOutOfRange,
        invalidChannelCount,
        fileTooLargeForContainer,
        unsupportedFormatOnPlatform,
    };

    /// Opening the file for reading failed (an M4A file among others).
    static BrellinBufferIOError cannotOpenFile(int status);
    /// The file reports no usable sample rate.
    static BrellinBufferIOError cannotQueryFileFormat(int status);
    /// The file's length in frames is unknown, overflows, or claims more
    /// samples than the file has bytes for.
    static BrellinBufferIOError cannotQueryFrameCount(int status);
    static BrellinBufferIOError cannotSetClientFormat(int status);
    static BrellinBufferIOError readFailed(int status);
    static BrellinBufferIOError cannotCreateOutputFile(int status);
    static BrellinBufferIOError cannotSetOutputFormat(int status);
    /// Writing, completing the file, or putting it in place failed.
    static BrellinBufferIOError writeFailed(int status);
    static BrellinBufferIOError channelOutOfRange(int requested, int available);
    /// The file has no channels or more than a buffer holds.
    static BrellinBufferIOError invalidChannelCount(int channels);
    /// A WAV or AIFF file whose sample data would pass `cap` bytes.
    static BrellinBufferIOError fileTooLargeForContainer(std::int64_t projectedBytes, std::int64_t cap);
    /// An encoding this system cannot write (the M4A ones).
    static BrellinBufferIOError unsupportedFormatOnPlatform(AudioFileFormat format);

    Kind kind() const { return _kind; }
    /// The status cases' payload; 0 for the others.
    int status() const { return _status; }
    /// channelOutOfRange: the channel asked for.
    int requestedChannel() const { return _requested; }
    /// channelOutOfRange: the file's channel count; invalidChannelCount: the
    /// refused count.
    int availableChannels() const { return _available; }
    int channelCount() const { return _available; }
    std::int64_t projectedBytes() const { return _projectedBytes; }
    std::int64_t cap() const { return _cap; }
    /// unsupportedFormatOnPlatform's payload.
    AudioFileFormat format() const { return _format; }

    /// Same case and equal payloads.
    friend bool operator==(const BrellinBufferIOError& a, const BrellinBufferIOError& b) {
        return a._kind == b._kind && a._status == b._status && a._requested == b._requested &&
               a._available == b._available && a._projectedBytes == b._projectedBytes && a._cap == b._cap &&
               a._format == b._format;
    }

private:
    BrellinBufferIOError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}
    static BrellinBufferIOError withStatus(Kind kind, const char* what, int status);

    Kind _kind;
    int _status = 0;
    int _requested = 0;
    int _available = 0;
    std::int64_t _projectedBytes = 0;
    std::int64_t _cap = 0;
    AudioFileFormat _format = AudioFileFormat::wavFloat32;
};

}  // namespace brellin
