/*
 * Turns a recording into a file and back. Saving encodes the header and then batches of records
 * into a temporary file, which takes the target's name as the last step. Loading checks the
 * header's claims against the file's length, then reads the records straight into the arrays of a
 * new recording. Writer's calls depend on their order: create opens the descriptor, the writes use
 * it, and finish flushes, closes and renames. The two public functions wrap this and convert other
 * standard exceptions, so callers have one error type to catch.
 */
#include "BrellinSynth/Buffers/SpectralFrameFile.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "Platform/OutsideFile.h"
#include "Platform/TemporaryFileBeside.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

namespace brellin {

namespace {

constexpr std::size_t headerBytes = 40;
constexpr std::uint32_t formatVersion = 1;
// The same bound as in the recording's own size check, which stops the program. Testing it here
// first turns a bad header into an exception instead.
constexpr std::uint32_t largestFftSize = std::uint32_t{1} << 24;
constexpr std::size_t largestFile = std::size_t{1} << 30;
// A floor for the test of claimed against present bytes, so that small recordings open however
// short they were cut: 400 frames of FFT size 1024 need 1,638,400 bytes, well below it.
constexpr std::uint64_t alwaysAllowedFrameBytes = std::uint64_t{16} << 20;

std::string quoted(const std::filesystem::path& path) { return "\u201C" + path.string() + "\u201D"; }

std::string systemText(int error) { return std::error_code(error, std::system_category()).message(); }

// ---- Little-endian fields, byte by byte ----------------------------------------

void putUInt32(unsigned char* at, std::uint32_t value) {
    // Shifting gives the same bytes on every machine: 1024 becomes 0, 4, 0, 0. It also needs no
    // alignment, which matters for the sample rate at offset 20.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void putUInt64(unsigned char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getUInt32(const unsigned char* at) {
    std::uint32_t value = 0;
    // The cast comes before the shift because a byte would otherwise be promoted to a signed int,
    // which a shift by 24 can overflow.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

std::uint64_t getUInt64(const unsigned char* at) {
    std::uint64_t value = 0;
    // Without the cast to 64 bits, shifts of 32 and more would exceed the width of an int.
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

/// `count` floats as little-endian bytes, their bits untouched (NaN payloads included).
void putFloats(const float* values, int count, unsigned char* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, values, static_cast<std::size_t>(count) * 4);
    } else {
        for (int i = 0; i < count; ++i) putUInt32(out + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
    }
}

// ---- Writing -------------------------------------------------------------------

class Writer {
public:
    Writer(const std::filesystem::path& path, const SpectralFileWriteOptions& options)
        : _path(path), _options(options), _temporary(path) {}
    ~Writer() {
        // Only a save that stopped early still has an open descriptor here, as finish resets it to
        // -1. This body runs before the members are destroyed, so the file is closed before
        // _temporary goes.
        if (_fd >= 0) ::close(_fd);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void create() {
        // Does not go through begin, because a failure at this step is reported as
        // cannotCreateFile and not as ioFailure.
        int error = injected(SpectralFileWriteStep::createTemporary);
        if (error == 0) {
            // O_EXCL makes the call fail if the name already exists, so another file is never
            // overwritten. O_CLOEXEC keeps the descriptor out of programs started meanwhile, and
            // the process's umask narrows the mode 0666.
            _fd = ::open(_temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (_fd < 0) error = errno;
        }
        if (error != 0) throw SpectralFileError::cannotCreateFile(_path, systemText(error));
    }

    /// Before a step: the test hook's verdict.
    void begin(SpectralFileWriteStep step, int frame = -1) {
        if (const int error = injected(step, frame); error != 0) fail(error);
    }

    void write(std::span<const unsigned char> bytes) {
        // The system may take fewer bytes than offered, so the loop goes on with the remainder:
        // after 4096 of 1,048,576 bytes, 1,044,480 are left. A call interrupted by a signal before
        // it wrote anything is simply repeated.
        while (!bytes.empty()) {
            const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    void finish() {
        int error = injected(SpectralFileWriteStep::flush);
        // The data is flushed before the rename; otherwise a crash could leave the target's name
        // on a file whose contents never reached the disk.
        if (error == 0 && ::fsync(_fd) != 0) error = errno;
        if (error != 0) fail(error);
        error = injected(SpectralFileWriteStep::close);
        // The descriptor is given up before the close, even if that fails: the destructor must not
        // close the number again, as it may by then belong to another file. An injected error does
        // not skip the real close, and it takes precedence over the system's.
        const int fd = std::exchange(_fd, -1);
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error != 0) fail(error);
        error = injected(SpectralFileWriteStep::rename);
        // The old file is replaced only here, after every earlier step has succeeded.
        if (error == 0) error = _temporary.putInPlace();
        if (error != 0) fail(error);
    }

private:
    int injected(SpectralFileWriteStep step, int frame = -1) const {
        // An empty function means no injected failure; calling it would throw.
        return _options.injectFailure ? _options.injectFailure(step, frame) : 0;
    }
    /// The temporary goes with the writer; the target is untouched.
    [[noreturn]] void fail(int error) { throw SpectralFileError::ioFailure(_path, systemText(error)); }

    // Path and options are held by reference, so the caller's objects have to outlive the writer.
    const std::filesystem::path& _path;
    const SpectralFileWriteOptions& _options;
    platform::TemporaryFileBeside _temporary;
    int _fd = -1;
};

void write(const SpectralFrameBuffer& frames, const std::filesystem::path& path,
           const SpectralFileWriteOptions& options) {
    // Read once: a recorder may still be counting on the render thread.
    const int count = std::max(0, std::min(frames.frameCount(), frames.framesWritten()));
    const int n = frames.fftSize();
    const int h = frames.halfSize();
    // The frame type's sizes and counts are ints, so they always fit the
    // file's 32-bit fields.
    static_assert(std::numeric_limits<int>::max() <= std::numeric_limits<std::uint32_t>::max());

    std::vector<unsigned char> header(headerBytes, 0);
    std::memcpy(header.data(), "BRSF", 4);
    putUInt32(header.data() + 4, formatVersion);
    putUInt32(header.data() + 8, static_cast<std::uint32_t>(n));
    putUInt32(header.data() + 12, static_cast<std::uint32_t>(frames.hopSize()));
    putUInt32(header.data() + 16, static_cast<std::uint32_t>(count));
    // The rate travels as its bit pattern, so even a NaN or an infinity comes back unchanged.
    putUInt64(header.data() + 20, std::bit_cast<std::uint64_t>(frames.sampleRate()));

    Writer writer(path, options);
    writer.create();
    writer.begin(SpectralFileWriteStep::writeHeader);
    writer.write(header);
    // Frames go out a megabyte or so at a time: the records laid out one
    // after another, each value copied once, and few system calls.
    const std::size_t recordBytes = static_cast<std::size_t>(n) * 4;
    // FFT size 1024 gives records of 4096 bytes, hence 256 frames per write. At 2^24 a record is
    // 64 MiB and the quotient 0, which max raises to 1 so that the loop advances.
    const int framesPerWrite = std::max(1, static_cast<int>((std::size_t{1} << 20) / recordBytes));
    // Sized for the largest batch needed. With no written frame it is empty, the loop does not run
    // and only the header goes out.
    std::vector<unsigned char> bytes(recordBytes * static_cast<std::size_t>(std::min(count, framesPerWrite)));
    for (int first = 0; first < count; first += framesPerWrite) {
        const int last = std::min(count, first + framesPerWrite);
        unsigned char* at = bytes.data();
        for (int i = first; i < last; ++i, at += recordBytes) {
            // Asked while the batch is being gathered: a failure injected at frame 300 of such
            // 256-frame batches leaves frames 0 to 255 in the temporary and 256 to 299 unwritten.
            writer.begin(SpectralFileWriteStep::writeFrame, i);
            const float dc = frames.dc(i);
            const float nyquist = frames.nyquist(i);
            putFloats(&dc, 1, at);
            putFloats(&nyquist, 1, at + 4);
            putFloats(frames.magnitudes(i).data() + 1, h - 1, at + 8);
            // The phases follow the two real values and H - 1 magnitudes. For N = 1024 the
            // magnitudes fill bytes 8 to 2051 and the phases 2052 to 4095, the end of the record.
            putFloats(frames.phases(i).data() + 1, h - 1, at + 4 * static_cast<std::size_t>(h + 1));
        }
        // The final batch may be shorter than the buffer, so the length is taken from where the
        // last record ended.
        writer.write({bytes.data(), static_cast<std::size_t>(at - bytes.data())});
    }
    writer.finish();
}

// ---- Reading -------------------------------------------------------------------

/// The little-endian floats just read, in the machine's order.
void fromLittleEndian(float* values, std::size_t count) {
    // On a little-endian machine the body is empty. Elsewhere each value is taken out as bytes and
    // rebuilt through an integer, so its bits are not altered by float conversions.
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char bytes[4];
            std::memcpy(bytes, values + i, 4);
            values[i] = std::bit_cast<float>(getUInt32(bytes));
        }
    }
}

std::shared_ptr<SpectralFrameBuffer> read(const std::filesystem::path& path) {
    // The header first, from the file that is then read: nothing is sized
    // before its claims are checked against the file's length.
    std::optional<platform::OutsideFileReader> file;
    unsigned char bytes[headerBytes];
    std::size_t got = 0;
    // The reader sits in an optional so that it can be constructed inside this try block and still
    // serve the record reads further down.
    try {
        file.emplace(path);
        if (file->size() > largestFile)
            throw SpectralFileError::cannotOpenFile(path, "refused: " + std::to_string(file->size()) +
                                                              " bytes is above the limit of " +
                                                              std::to_string(largestFile) + " bytes");
        got = file->read(std::as_writable_bytes(std::span(bytes)));
    } catch (const platform::OutsideFileError& error) {
        throw SpectralFileError::cannotOpenFile(path, error.detail());
    }
    // The length is tested first, so the comparison never looks at bytes that were not read. An
    // empty file also ends up here.
    if (got < headerBytes || std::memcmp(bytes, "BRSF", 4) != 0) throw SpectralFileError::invalidMagic(path);
    const std::uint32_t version = getUInt32(bytes + 4);
    // Checked before the other fields, as their layout is known only for this version.
    if (version != formatVersion) throw SpectralFileError::unsupportedVersion(path, version);
    const std::uint32_t fftSize = getUInt32(bytes + 8);
    const std::uint32_t hopSize = getUInt32(bytes + 12);
    const std::uint32_t frameCount = getUInt32(bytes + 16);
    const double sampleRate = std::bit_cast<double>(getUInt64(bytes + 20));
    // The lower bound also catches 0, which would pass the bit test and later be a divisor as a
    // record size of 0.
    if (fftSize < 4 || (fftSize & (fftSize - 1)) != 0)
        throw SpectralFileError::invalidHeader(path, "the FFT size " + std::to_string(fftSize) +
                                                         " is not a power of two of at least 4");
    if (fftSize > largestFftSize)
        throw SpectralFileError::invalidHeader(path, "the FFT size " + std::to_string(fftSize) + " is too large");
    // The recording takes an int, and a larger value would turn negative in the cast below.
    if (hopSize == 0 || hopSize > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw SpectralFileError::invalidHeader(path, "the hop size " + std::to_string(hopSize) + " is impossible");
    if (frameCount == 0) throw SpectralFileError::invalidHeader(path, "it holds no frame");
    if (frameCount > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw SpectralFileError::invalidHeader(path, "it claims more frames than a recording can hold");

    // At most 2^32 frames of at most 2^26 bytes: no overflow in 64 bits.
    const std::uint64_t recordBytes = std::uint64_t{fftSize} * 4;
    const std::uint64_t claimed = std::uint64_t{frameCount} * recordBytes;
    const std::uint64_t present = file->size() - headerBytes;
    // With 100,000 frames of FFT size 1024 the claim is 409,600,000 bytes: 10,000,000 bytes
    // present are refused, 205,000,000 are accepted. Together with the file limit this keeps the
    // frame storage below about 2 GiB.
    if (claimed > std::max(2 * present, alwaysAllowedFrameBytes))
        throw SpectralFileError::invalidHeader(path, "its header claims " + std::to_string(frameCount) +
                                                         " frames, far more than the file holds");

    const int n = static_cast<int>(fftSize);
    const std::size_t h = fftSize / 2;
    // A partial last frame is dropped; missing ones stay zero. The records
    // are read straight into the recording's arrays, every bit as stored,
    // a batch of records per system call; a file cut short meanwhile keeps
    // the frames that did arrive.
    const auto complete = static_cast<int>(std::min<std::uint64_t>(frameCount, present / recordBytes));
    // Called by filledInPlace while nobody else holds the recording. The number returned becomes
    // framesWritten, and every slot from there on is zeroed, including one that was only partly
    // read. If a read throws, the recording is freed on the way out.
    const auto fill = [&](const SpectralFrameBuffer::Storage& slots) {
        constexpr int recordsPerRead = 256;
        std::vector<std::span<std::byte>> parts;
        // Four parts per record; clear keeps the capacity, so the list is allocated once for all
        // batches.
        parts.reserve(4 * recordsPerRead);
        const auto floats = [](float* at, std::size_t count) {
            return std::as_writable_bytes(std::span(at, count));
        };
        for (int first = 0; first < complete; first += recordsPerRead) {
            const int last = std::min(complete, first + recordsPerRead);
            parts.clear();
            for (int i = first; i < last; ++i) {
                // Skips the bin 0 element of the slot: for i = 2 and H = 512 the bins start at
                // element 1025.
                const std::size_t at = static_cast<std::size_t>(i) * h + 1;
                // The parts must be listed in the order of the fields in a record. Their lengths,
                // 1 + 1 + 2(H - 1), add up to its N floats.
                parts.push_back(floats(slots.dc + i, 1));
                parts.push_back(floats(slots.nyquist + i, 1));
                parts.push_back(floats(slots.magnitudes + at, h - 1));
                parts.push_back(floats(slots.phases + at, h - 1));
            }
            const std::size_t wanted = static_cast<std::size_t>(last - first) * recordBytes;
            const std::size_t arrived = file->read(parts);
            if constexpr (std::endian::native != std::endian::little)
                for (const std::span<std::byte> part : parts)
                    fromLittleEndian(reinterpret_cast<float*>(part.data()), part.size() / 4);
            // The division drops a partial record: with 4096-byte records, first = 256 and 10,000
            // bytes arrived, two more are whole and the result is 258.
            if (arrived < wanted) return first + static_cast<int>(arrived / recordBytes);
        }
        // May be 0 when the file ends within its first record; the result is then a silent
        // recording with no frame counted as written.
        return complete;
    };
    std::shared_ptr<SpectralFrameBuffer> frames;
    try {
        // Sized by the header's frame count, not by the complete frames, so a file cut short keeps
        // its original number of slots.
        frames = SpectralFrameBuffer::filledInPlace(n, static_cast<int>(hopSize), static_cast<int>(frameCount),
                                                    sampleRate, fill);
    } catch (const platform::OutsideFileError& error) {
        throw SpectralFileError::cannotOpenFile(path, error.detail());
    }
    return frames;
}

}  // namespace

SpectralFileError::SpectralFileError(Kind kind, const std::string& what, std::uint32_t version,
                                     std::string systemDescription)
    : std::runtime_error(what), _kind(kind), _version(version), _systemDescription(std::move(systemDescription)) {}

SpectralFileError SpectralFileError::unsupportedVersion(const std::filesystem::path& path, std::uint32_t version) {
    return {Kind::unsupportedVersion,
            "The spectral frame file " + quoted(path) + " has version " + std::to_string(version) +
                "; only version 1 can be read.",
            version, {}};
}

SpectralFileError SpectralFileError::ioFailure(const std::filesystem::path& path, std::string systemDescription) {
    // The braces evaluate their arguments from left to right, so the message is built from
    // systemDescription before the last argument moves it away.
    return {Kind::ioFailure,
            "Saving the spectral frame file " + quoted(path) + " failed: " + systemDescription +
                ". The previous file is unchanged.",
            0, std::move(systemDescription)};
}

SpectralFileError SpectralFileError::cannotCreateFile(const std::filesystem::path& path, const std::string& reason) {
    // The reason goes only into the message, so two errors of this kind compare equal whatever the
    // cause.
    return {Kind::cannotCreateFile, "Cannot create the spectral frame file " + quoted(path) + ": " + reason + ".", 0,
            {}};
}

SpectralFileError SpectralFileError::cannotOpenFile(const std::filesystem::path& path, const std::string& reason) {
    return {Kind::cannotOpenFile, "Cannot open the spectral frame file " + quoted(path) + ": " + reason + ".", 0, {}};
}

SpectralFileError SpectralFileError::invalidMagic(const std::filesystem::path& path) {
    return {Kind::invalidMagic, "The file " + quoted(path) + " is not a spectral frame file.", 0, {}};
}

SpectralFileError SpectralFileError::invalidHeader(const std::filesystem::path& path, const std::string& reason) {
    return {Kind::invalidHeader, "The spectral frame file " + quoted(path) + " is damaged: " + reason + ".", 0, {}};
}

void writeSpectralFrameFile(const SpectralFrameBuffer& frames, const std::filesystem::path& path,
                            const SpectralFileWriteOptions& options) {
    try {
        write(frames, path, options);
    } catch (const SpectralFileError&) {
        // This handler has to come first: SpectralFileError is itself a std::exception, and the
        // one below would replace its kind with ioFailure.
        throw;
    } catch (const std::exception& error) {
        // Memory or the file system's own errors on the way.
        throw SpectralFileError::ioFailure(path, error.what());
    }
}

std::shared_ptr<SpectralFrameBuffer> readSpectralFrameFile(const std::filesystem::path& path) {
    try {
        return read(path);
    } catch (const SpectralFileError&) {
        throw;
    } catch (const std::exception& error) {
        // A failed allocation for a large recording, for example, is reported as cannotOpenFile
        // with the exception's own text as the reason.
        throw SpectralFileError::cannotOpenFile(path, error.what());
    }
}

}  // namespace brellin
