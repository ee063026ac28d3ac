#pragma once
// What can go wrong writing or reading a WAV file with our own code. Two
// errors are equal when their kind and payloads are.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brellin {

class WavFileError : public std::runtime_error {
public:
    enum class Kind {
        cannotCreate,
        cannotOpen,
        unsupportedFormat,
        fileTooLarge,
        ioFailure,
        notWave,
        truncated,
        noAudioLayout,
    };

    /// The file could not be created (or given its header).
    static WavFileError cannotCreate(const std::filesystem::path& path);
    /// The file could not be opened for reading.
    static WavFileError cannotOpen(const std::filesystem::path& path);
    /// The data is neither 16/24-bit integer PCM nor 32-bit float.
    static WavFileError unsupportedFormat(std::uint16_t formatTag, std::uint16_t bitsPerSample);
    /// The RIFF size would not fit 32 bits.
    static WavFileError fileTooLarge(std::int64_t bytes);
    /// A file operation failed; `description` is the system's text for it.
    static WavFileError ioFailure(std::string description);
    /// The file does not begin "RIFF" ... "WAVE".
    static WavFileError notWave();
    /// The file ends before a complete header, chunk or frame block.
    static WavFileError truncated();
    /// The format chunk declares no channels or a rate of 0 Hz: there is no
    /// audio to read in it.
    static WavFileError noAudioLayout(std::uint16_t channels, std::uint32_t sampleRate);

    Kind kind() const { return _kind; }
    const std::filesystem::path& path() const { return _path; }
    std::uint16_t formatTag() const { return _formatTag; }
    std::uint16_t bitsPerSample() const { return _bitsPerSample; }
    std::int64_t bytes() const { return _bytes; }
    const std::string& description() const { return _description; }
    std::uint16_t channels() const { return _channels; }
    std::uint32_t sampleRate() const { return _sampleRate; }

    friend bool operator==(const WavFileError& a, const WavFileError& b) {
        return a._kind == b._kind && a._path == b._path && a._formatTag == b._formatTag &&
               a._bitsPerSample == b._bitsPerSample && a._bytes == b._bytes && a._description == b._description && a._channels == b._channels &&
               a._sampleRate == b._sampleRate;
    }

private:
    WavFileError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    std::filesystem::path _path;
    std::uint16_t _formatTag = 0;
    std::uint16_t _bitsPerSample = 0;
    std::int64_t _bytes = 0;
    std::string _description;
    std::uint16_t _channels = 0;
    std::uint32_t _sampleRate = 0;
};

}  // namespace brellin
