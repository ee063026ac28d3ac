#pragma once
// Streams interleaved float frames into an RF64 file (WAVE with 64-bit sizes
// in a "ds64" chunk), as 32-bit float or 24-bit PCM, so recordings and renders
// are not held to the 4 GiB of a RIFF file. The header goes out first with
// placeholder sizes; close() patches the real ones.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace brellin {

class RF64WriterError : public std::runtime_error {
public:
    enum class Kind { cannotCreateFile, writeFailed, seekFailed, unsupportedFormat };

    static RF64WriterError cannotCreateFile(const std::filesystem::path& path);
    /// `errorNumber` is the errno of the failed call.
    static RF64WriterError writeFailed(int errorNumber);
    static RF64WriterError seekFailed(int errorNumber);
    static RF64WriterError unsupportedFormat(AudioFileFormat format);

    Kind kind() const { return _kind; }
    const std::filesystem::path& path() const { return _path; }
    int errorNumber() const { return _errorNumber; }
    AudioFileFormat format() const { return _format; }

    friend bool operator==(const RF64WriterError& a, const RF64WriterError& b) {
        return a._kind == b._kind && a._path == b._path && a._errorNumber == b._errorNumber &&
               a._format == b._format;
    }

private:
    RF64WriterError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    std::filesystem::path _path;
    int _errorNumber = 0;
    AudioFileFormat _format = AudioFileFormat::rf64Float32;
};

class RF64Writer final {
public:
    static constexpr std::size_t headerSize = 104;

    /// `format` rf64Float32 or rf64Int24 (else unsupportedFormat); `channels`
    /// 1 ... 65535 with a block align and byte rate that fit their fields, and
    /// a rate that rounds into 32 bits: those are checked before any file is
    /// made. Replaces a file at `path`.
    RF64Writer(const std::filesystem::path& path, AudioFileFormat format, double sampleRate,
               int channels);
    /// Whether the header can describe `format` (rf64Float32 or rf64Int24) at
    /// `sampleRate` with `channels`: what the constructor insists on, for
    /// callers whose values come from outside and must be refused, not asserted.
    static bool canDescribe(AudioFileFormat format, double sampleRate, int channels);

    /// Closes if not closed, ignoring errors.
    ~RF64Writer();
    RF64Writer(const RF64Writer&) = delete;
    RF64Writer& operator=(const RF64Writer&) = delete;

    /// Appends `frames` frames (frames x channels samples). NaN is written as 0.
    /// A failed write adds nothing to the data; the next write continues
    /// where it would have begun.
    void writeFloat32Interleaved(const float* samples, std::int64_t frames);
    /// Pads, patches the sizes and closes. Runs once.
    void close();

    AudioFileFormat format() const { return _format; }
    int channels() const { return _channels; }
    int bytesPerSample() const { return _bytesPerSample; }
    int blockAlign() const { return _blockAlign; }
    std::int64_t dataBytesWritten() const { return _dataBytesWritten; }
    std::int64_t framesWritten() const { return _framesWritten; }
    bool isClosed() const { return _closed; }

private:
    AudioFileFormat _format;
    int _channels;
    int _bytesPerSample;
    int _blockAlign;
    int _fd = -1;
    std::int64_t _dataBytesWritten = 0;
    std::int64_t _framesWritten = 0;
    bool _closed = false;
    /// A failed write left bytes after the data that close() must cut off.
    bool _hasBytesPastData = false;
    std::vector<std::uint8_t> _scratch;
};

}  // namespace brellin
