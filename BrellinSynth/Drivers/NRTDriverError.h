#pragma once
// Why an offline render failed. The status cases carry the status of the
// failing audio-file call (libsndfile's error code, or the converter's), or
// -1 where the driver itself refused (see each case).
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class NRTDriverError : public std::runtime_error {
public:
    enum class Kind {
        cannotCreateFile,
        cannotSetFormat,
        writeFailed,
        cannotOpenInputFile,
        cannotQueryInputFormat,
        cannotSetInputClientFormat,
        cannotSeekInputFile,
        inputReadFailed,
        invalidDuration,
        fileTooLargeForContainer,
        unsupportedFormatOnPlatform,
    };

    /// The status the driver gives its own refusals, where no call failed.
    static constexpr int refusedStatus = -1;

    /// Creating the output file failed.
    static NRTDriverError cannotCreateFile(int status);
    /// The output file refused its format or encoder settings.
    static NRTDriverError cannotSetFormat(int status);
    /// Writing a block, completing the file, or putting it in place failed.
    static NRTDriverError writeFailed(int status);
    static NRTDriverError cannotOpenInputFile(int status);
    /// The input file reports no channels or no sample rate.
    static NRTDriverError cannotQueryInputFormat(int status);
    /// The converter from the file's rate to the engine's cannot be made.
    static NRTDriverError cannotSetInputClientFormat(int status);
    /// The start offset cannot be reached (refusedStatus when its frame
    /// position does not fit 64 bits).
    static NRTDriverError cannotSeekInputFile(int status);
    static NRTDriverError inputReadFailed(int status);
    /// Negative, infinite or NaN, or more blocks than 64 bits count.
    static NRTDriverError invalidDuration(double duration);
    /// A WAV or AIFF render whose sample data would pass `cap` bytes.
    static NRTDriverError fileTooLargeForContainer(std::int64_t projectedBytes, std::int64_t cap);
    /// An encoding this system cannot write (the M4A ones).
    static NRTDriverError unsupportedFormatOnPlatform(AudioFileFormat format);

    Kind kind() const { return _kind; }
    /// The status cases' payload; 0 for the others.
    int status() const { return _status; }
    /// invalidDuration's payload.
    double duration() const { return _duration; }
    std::int64_t projectedBytes() const { return _projectedBytes; }
    std::int64_t cap() const { return _cap; }
    /// unsupportedFormatOnPlatform's payload.
    AudioFileFormat format() const { return _format; }

    /// Same case and equal payloads (a NaN duration equals nothing).
    friend bool operator==(const NRTDriverError& a, const NRTDriverError& b) {
        return a._kind == b._kind && a._status == b._status && a._duration == b._duration &&
               a._projectedBytes == b._projectedBytes && a._cap == b._cap && a._format == b._format;
    }

private:
    NRTDriverError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}
    static NRTDriverError withStatus(Kind kind, const char* what, int status);

    Kind _kind;
    int _status = 0;
    double _duration = 0.0;
    std::int64_t _projectedBytes = 0;
    std::int64_t _cap = 0;
    AudioFileFormat _format = AudioFileFormat::wavFloat32;
};

}  // namespace brellin
