#pragma once
// The audio-file service: one reader and one writer over libsndfile, for the
// containers the engine reads and writes through it (WAV, AIFF-C, CAF, and
// whatever else libsndfile decodes when reading). Interleaved 32-bit float in
// and out, no rate conversion. Calls return libsndfile's status codes (0 on
// success) so callers can carry them in their own error cases.
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

/// libsndfile's public status codes, so callers can report refusals of their
/// own in the same terms.
inline constexpr int soundFileSystemError = 2;
inline constexpr int soundFileMalformedFile = 3;
inline constexpr int soundFileUnsupportedEncoding = 4;

enum class SoundFileContainer { wav, aiff, caf };
/// AIFF files are written big-endian float, CAF files little-endian float;
/// integer encodings are WAV only.
enum class SoundFileEncoding { int16, int24, float32 };

struct SoundFileInfo {
    int channels = 0;
    double sampleRate = 0;
    std::int64_t frames = 0;
    /// libsndfile's own format word, for the tests' outside checks.
    int format = 0;
    /// Bytes one stored sample takes when the data is uncompressed PCM or
    /// float, so a claimed length can be checked against the file's size;
    /// 0 for compressed or variable-size encodings.
    int bytesPerSample = 0;
};

class SoundFileReader {
public:
    SoundFileReader();
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    /// 0, or libsndfile's error code (never 0 on failure). Closes an earlier file.
    int open(const std::filesystem::path& path);
    bool isOpen() const;
    const SoundFileInfo& info() const;
    /// Reads up to `frames` interleaved frames; the count read (0 at the end),
    /// or a negative status.
    std::int64_t read(float* interleaved, std::int64_t frames);
    /// 0, or a non-zero status when the frame cannot be reached.
    int seek(std::int64_t frame);
    void close();

private:
    struct State;
    std::unique_ptr<State> _state;
};

class SoundFileWriter {
public:
    SoundFileWriter();
    /// Closes the file if still open (errors ignored).
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    /// Creates (replacing) `path`. Integer encodings clip rather than wrap.
    /// 0, or a non-zero status (an unsupported container and encoding pair too).
    int create(const std::filesystem::path& path, SoundFileContainer container,
               SoundFileEncoding encoding, int channels, double sampleRate);
    bool isOpen() const;
    /// Writes `frames` interleaved frames: 0, or a non-zero status.
    int write(const float* interleaved, std::int64_t frames);
    /// Flushes and closes: 0, or a non-zero status.
    int close();

private:
    struct State;
    std::unique_ptr<State> _state;
};

/// libsndfile's text for a status from the reader or writer.
const char* soundFileErrorText(int status);

}  // namespace platform
