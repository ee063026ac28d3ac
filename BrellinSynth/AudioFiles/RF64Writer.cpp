/*
 * Writes a fixed 104-byte header, then sample data in blocks, and goes back to fill in the sizes
 * once they are known. The constructor checks its arguments, opens the file and writes the header;
 * each write call appends after the last complete block and then moves the byte and frame
 * counters; close() derives the pad byte and the header sizes from the byte counter. The counters,
 * not the file's length, therefore decide what counts as data. The destructor falls back on
 * close(), but callers who want to hear of a failure must call it themselves.
 */
#include "BrellinSynth/AudioFiles/RF64Writer.h"

#include "BrellinSynth/AudioFiles/RiffBytes.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace brellin {
namespace {

constexpr std::uint8_t floatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint8_t pcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Where close() patches the three 64-bit sizes of the "ds64" chunk.
constexpr std::int64_t ds64SizesOffset = 20;

std::string withErrno(const char* what, int errorNumber) {
    return std::string(what) + ": " + riff::errorText(errorNumber) + ".";
}

// Clamps to full scale and rounds half away from zero in single precision;
// NaN has no sensible sample value, and converting it would be undefined, so
// it becomes silence.
std::int32_t toInt24(float sample) {
    // NaN fails both comparisons with -1 and lands on the final 0. Full scale is symmetric: 1.0
    // gives 8388607 and -1.0 gives -8388607, so -8388608 is never produced. 0.5 scales to
    // 4194303.5 and rounds to 4194304.
    const float bounded = sample >= -1.0f ? (sample < 1.0f ? sample : 1.0f) : (sample < -1.0f ? -1.0f : 0.0f);
    return riff::roundHalfAway(bounded * 8388607.0f);
}

}  // namespace

// Carries the path but no errno, so errorNumber() stays 0 for this kind.
RF64WriterError RF64WriterError::cannotCreateFile(const std::filesystem::path& path) {
    RF64WriterError error(Kind::cannotCreateFile, "Cannot create the RF64 file \"" + path.string() + "\".");
    error._path = path;
    return error;
}

RF64WriterError RF64WriterError::writeFailed(int errorNumber) {
    RF64WriterError error(Kind::writeFailed, withErrno("Writing the RF64 file failed", errorNumber));
    error._errorNumber = errorNumber;
    return error;
}

RF64WriterError RF64WriterError::seekFailed(int errorNumber) {
    RF64WriterError error(Kind::seekFailed,
                          withErrno("Writing the sizes into the RF64 header failed", errorNumber));
    error._errorNumber = errorNumber;
    return error;
}

RF64WriterError RF64WriterError::unsupportedFormat(AudioFileFormat format) {
    RF64WriterError error(Kind::unsupportedFormat, "The RF64 writer cannot write " +
                                                       std::string(audioFileFormatName(format)) +
                                                       "; it writes rf64Float32 and rf64Int24.");
    error._format = format;
    return error;
}

// Repeats the constructor's checks as a plain answer, so the two must change together. The block
// align is usually the tighter limit on channels: 16383 float channels make 65532 bytes and pass,
// 16384 make 65536 and fail. The products are taken in 64 bits, where the largest rate times the
// largest block align still fits.
bool RF64Writer::canDescribe(AudioFileFormat format, double sampleRate, int channels) {
    if (format != AudioFileFormat::rf64Float32 && format != AudioFileFormat::rf64Int24) return false;
    if (channels < 1 || channels > 65535) return false;
    const std::int64_t blockAlign = static_cast<std::int64_t>(channels) * (format == AudioFileFormat::rf64Int24 ? 3 : 4);
    const std::int64_t rate = riff::roundedSampleRate(sampleRate);
    return blockAlign <= 65535 && rate >= 0 && rate * blockAlign <= 0xFFFFFFFFll;
}

RF64Writer::RF64Writer(const std::filesystem::path& path, AudioFileFormat format, double sampleRate,
                       int channels)
    : _format(format), _channels(channels), _bytesPerSample(format == AudioFileFormat::rf64Int24 ? 3 : 4),
      _blockAlign(0) {
    // Must come first: the initializer list gives any other format 4 bytes per sample, which means
    // nothing for it.
    if (format != AudioFileFormat::rf64Float32 && format != AudioFileFormat::rf64Int24)
        throw RF64WriterError::unsupportedFormat(format);

    // The header's fields are narrow; a value that does not fit would write a
    // header that lies about the data, so it is refused before a file exists.
    platform::precondition(channels >= 1 && channels <= 65535, "RF64Writer needs 1 to 65535 channels");
    const std::int64_t blockAlign = static_cast<std::int64_t>(channels) * _bytesPerSample;
    platform::precondition(blockAlign <= 65535, "RF64Writer: channels x bytes per sample must fit 16 bits");
    const std::int64_t rate = riff::roundedSampleRate(sampleRate);
    platform::precondition(rate >= 0, "RF64Writer needs a sample rate that rounds into 0 ... 4294967295");
    const std::int64_t byteRate = rate * blockAlign;
    platform::precondition(byteRate <= 0xFFFFFFFFll, "RF64Writer: the byte rate must fit 32 bits");
    _blockAlign = static_cast<int>(blockAlign);

    // O_TRUNC empties an existing file at once, so every check on the arguments has to stand above
    // this line.
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_fd < 0) throw RF64WriterError::cannotCreateFile(path);

    std::array<std::uint8_t, headerSize> header{};
    auto* h = header.data();
    riff::putTag(h + 0, "RF64");
    // All ones here and in the data chunk's size tells a reader to take the real 64-bit values
    // from "ds64".
    riff::put32(h + 4, 0xFFFFFFFFu);
    riff::putTag(h + 8, "WAVE");
    riff::putTag(h + 12, "ds64");
    riff::put32(h + 16, 28);
    // 20 ... 47: RIFF size, data size, sample count and table length, all 0 until close().
    riff::putTag(h + 48, "fmt ");
    riff::put32(h + 52, 40);
    riff::put16(h + 56, 0xFFFE);
    riff::put16(h + 58, static_cast<std::uint16_t>(channels));
    riff::put32(h + 60, static_cast<std::uint32_t>(rate));
    riff::put32(h + 64, static_cast<std::uint32_t>(byteRate));
    riff::put16(h + 68, static_cast<std::uint16_t>(blockAlign));
    const auto bits = static_cast<std::uint16_t>(_bytesPerSample * 8);
    riff::put16(h + 70, bits);
    riff::put16(h + 72, 22);
    riff::put16(h + 74, bits);
    riff::put32(h + 76, 0);
    // The format chunk's body starts at 56, so the sub-format sits 24 bytes into it and ends at
    // 96, where the data chunk begins.
    std::copy_n(format == AudioFileFormat::rf64Float32 ? floatSubFormat : pcmSubFormat, 16, h + 80);
    riff::putTag(h + 96, "data");
    riff::put32(h + 100, 0xFFFFFFFFu);

    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here by hand.
    if (const int error = riff::writeAll(_fd, header.data(), header.size()); error != 0) {
        ::close(_fd);
        _fd = -1;
        _closed = true;
        throw RF64WriterError::writeFailed(error);
    }
}

RF64Writer::~RF64Writer() {
    try {
        close();
    } catch (const RF64WriterError&) {
        // A destructor has no one to tell; the samples written so far stay on disk.
    }
}

void RF64Writer::writeFloat32Interleaved(const float* samples, std::int64_t frames) {
    if (samples == nullptr || frames <= 0) return;
    const std::int64_t sampleCount = riff::saturatingMultiply(frames, _channels);
    const std::int64_t byteCount = riff::saturatingMultiply(sampleCount, _bytesPerSample);
    // The saturated maximum stands for an overflow in either multiplication, so this one test
    // covers both.
    platform::precondition(byteCount < std::numeric_limits<std::int64_t>::max(),
                           "RF64Writer: the frame count is beyond any sample array");

    const void* bytes = samples;
    if (_format == AudioFileFormat::rf64Int24) {
        // One byte to spare for the four-byte stores.
        const auto needed = static_cast<std::size_t>(byteCount) + 1;
        // The buffer only grows and is kept between calls, so equal-sized blocks allocate once.
        if (_scratch.size() < needed) _scratch.resize(needed);
        std::uint8_t* out = _scratch.data();
        // Each store spills one byte into the next sample's place, which the next store
        // overwrites; going upwards is therefore required, and only the last spill reaches the
        // spare byte.
        for (std::int64_t i = 0; i < sampleCount; ++i, out += 3) riff::put24Wide(out, toInt24(samples[i]));
        bytes = _scratch.data();
    }
    if (const int error = riff::writeAll(_fd, bytes, static_cast<std::size_t>(byteCount)); error != 0) {
        // A full disk takes part of a write before it refuses the rest. Those
        // bytes are not frames of the file: the next write goes where they
        // began, and close() cuts off whatever of them is left past the end.
        ::lseek(_fd, static_cast<off_t>(headerSize) + _dataBytesWritten, SEEK_SET);
        _hasBytesPastData = true;
        throw RF64WriterError::writeFailed(error);
    }
    // Reached only when the whole block is on its way, so both counters describe complete frames.
    _dataBytesWritten = riff::saturatingAdd(_dataBytesWritten, byteCount);
    _framesWritten = riff::saturatingAdd(_framesWritten, frames);
}

void RF64Writer::close() {
    if (_closed) return;
    // Set before any work, so a close() that throws is not repeated by the destructor.
    _closed = true;

    int padError = 0;
    std::int64_t pad = 0;
    const std::int64_t dataEnd = riff::saturatingAdd(static_cast<std::int64_t>(headerSize), _dataBytesWritten);
    // Chunks are padded to even length. One mono 24-bit frame is 3 bytes, so its data ends at 107
    // and a zero goes there, making the file 108 bytes.
    if (_dataBytesWritten % 2 != 0) {
        const std::uint8_t zero = 0;
        padError = riff::writeAllAt(_fd, &zero, 1, dataEnd);
        if (padError == 0) pad = 1;
    }
    // Runs after the pad is written, so the cut keeps it. A failure is held back in padError so
    // that the sizes still get patched.
    if (_hasBytesPastData && padError == 0 && ::ftruncate(_fd, static_cast<off_t>(dataEnd + pad)) != 0)
        padError = errno;

    // The RIFF size leaves out the first 8 bytes but counts the pad, while the data size does not.
    // For that 3-byte example these are 3 + 1 + 96 = 100 and 3, with a sample count of 1 frame.
    const std::int64_t riffSize =
        riff::saturatingAdd(riff::saturatingAdd(_dataBytesWritten, pad), static_cast<std::int64_t>(headerSize) - 8);
    const std::int64_t sampleCount = _blockAlign >= 1 ? _dataBytesWritten / _blockAlign : 0;
    std::uint8_t sizes[24];
    riff::put64(sizes + 0, static_cast<std::uint64_t>(riffSize));
    riff::put64(sizes + 8, static_cast<std::uint64_t>(_dataBytesWritten));
    riff::put64(sizes + 16, static_cast<std::uint64_t>(sampleCount));

    const int fd = _fd;
    // Given up before anything can throw; each path below closes the local copy exactly once.
    _fd = -1;
    // A failure here is reported ahead of a held padError, since only one error can be thrown.
    if (const int error = riff::writeAllAt(fd, sizes, sizeof sizes, ds64SizesOffset); error != 0) {
        ::close(fd);
        throw RF64WriterError::seekFailed(error);
    }
    if (padError != 0) {
        ::close(fd);
        throw RF64WriterError::writeFailed(padError);
    }
    ::close(fd);
}

}  // namespace brellin
