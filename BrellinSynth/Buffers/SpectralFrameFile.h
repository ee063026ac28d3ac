#pragma once
// The spectral frame file (".brsf"): a SpectralFrameBuffer kept on disk with
// its FFT size, hop and sample rate, read back bit for bit.
//
//   writeSpectralFrameFile(*recording, folder / "chord.brsf");
//   std::shared_ptr<SpectralFrameBuffer> again = readSpectralFrameFile(folder / "chord.brsf");
//
// The format, all values little-endian. A 40-byte header:
//
//   offset  size  field
//        0     4  magic "BRSF"
//        4     4  version, UInt32: 1
//        8     4  fftSize N, UInt32: a power of two, at least 4
//       12     4  hopSize, UInt32: at least 1
//       16     4  frameCount, UInt32: frames that follow, at least 1
//       20     8  sampleRate, Float64 in Hz, as the buffer holds it (unaligned)
//       28    12  reserved: zero when written, ignored when read
//
// then frameCount records of N Float32 values each, frame 0 first, H = N/2:
// element 0 the DC value (signed), 1 the Nyquist value (signed), 2...H the
// magnitudes of bins 1...H - 1, H + 1...N - 1 their phases in radians. The
// file is 40 + frameCount x 4N bytes; a reader ignores anything after it.
//
// The writer saves the written frames, n = min(frameCount, framesWritten)
// read once, into a temporary file beside the target that takes the target's
// name only when complete, so a failed save leaves the old file as it was. A
// buffer with no written frame gives a 40-byte file of frame count 0, which
// no reader accepts.
//
// The reader refuses what is not a regular file without blocking on it
// (FIFOs, devices, folders) and files over 1 GiB. A file cut short keeps its
// complete frames (framesWritten counts them; the rest stay zero) and drops a
// partial one. A header whose frames would need more than twice the frame
// bytes the file holds (at least 16 MiB are always allowed), or an FFT size
// above 2^24, is refused before anything is allocated. The sample rate and
// the reserved bytes are taken as they stand.
//
// Both allocate and block on the file system: never on the render thread.
// Both report failure only by throwing SpectralFileError.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace brellin {

class SpectralFrameBuffer;

class SpectralFileError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        /// The reader met a version other than 1 (version()).
        unsupportedVersion,
        /// A write, flush, close or rename failed (systemDescription()).
        ioFailure,
        /// The writer could not create its file.
        cannotCreateFile,
        /// The reader could not open the file, or it is no regular file or too large.
        cannotOpenFile,
        /// Shorter than a header, or not starting with "BRSF".
        invalidMagic,
        /// An FFT size, hop or frame count no recording has, or counts the file cannot hold.
        invalidHeader,
    };

    static SpectralFileError unsupportedVersion(const std::filesystem::path& path, std::uint32_t version);
    static SpectralFileError ioFailure(const std::filesystem::path& path, std::string systemDescription);
    static SpectralFileError cannotCreateFile(const std::filesystem::path& path, const std::string& reason);
    static SpectralFileError cannotOpenFile(const std::filesystem::path& path, const std::string& reason);
    static SpectralFileError invalidMagic(const std::filesystem::path& path);
    static SpectralFileError invalidHeader(const std::filesystem::path& path, const std::string& reason);

    Kind kind() const { return _kind; }
    /// The version read, for unsupportedVersion; 0 otherwise.
    std::uint32_t version() const { return _version; }
    /// The system's description of the failure, for ioFailure; empty otherwise.
    const std::string& systemDescription() const { return _systemDescription; }

    /// Equal by kind and payload (the file and the reason in what() aside).
    friend bool operator==(const SpectralFileError& a, const SpectralFileError& b) {
        return a._kind == b._kind && a._version == b._version && a._systemDescription == b._systemDescription;
    }

private:
    SpectralFileError(Kind kind, const std::string& what, std::uint32_t version, std::string systemDescription);

    Kind _kind;
    std::uint32_t _version;
    std::string _systemDescription;
};

/// The steps of a save, in order; a frame's write is the one step per frame.
enum class SpectralFileWriteStep : std::uint8_t { createTemporary, writeHeader, writeFrame, flush, close, rename };

struct SpectralFileWriteOptions {
    /// Called before each step with the step and, for writeFrame, the frame's
    /// index (-1 for the others); a non-zero errno makes the step fail as if
    /// the system had returned it. For tests.
    std::function<int(SpectralFileWriteStep, int frame)> injectFailure;
};

/// Saves the written frames of `frames` at `path`, replacing any file there
/// only once the new one is complete. Throws SpectralFileError.
void writeSpectralFrameFile(const SpectralFrameBuffer& frames, const std::filesystem::path& path,
                            const SpectralFileWriteOptions& options = {});

/// A new recording from the file at `path`. Throws SpectralFileError.
std::shared_ptr<SpectralFrameBuffer> readSpectralFrameFile(const std::filesystem::path& path);

}  // namespace brellin
