#include "BrellinSynth/AudioFiles/WavFileWriter.h"

#include "BrellinSynth/AudioFiles/RiffBytes.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace brellin {
namespace {

// Anything that does not compare at least -1 becomes -1 first: NaN compares
// false, so it writes -full scale and never reaches the integer conversion.
// Written as selects rather than branches so the loop stays straight.
std::int32_t toInteger(float sample, float fullScale) {
    const float bounded = sample >= -1.0f ? (sample < 1.0f ? sample : 1.0f) : -1.0f;
    return riff::roundHalfAway(bounded * fullScale);
}

WavFileError ioFailure(int errorNumber) { return WavFileError::ioFailure(riff::errorText(errorNumber)); }

}  // namespace

WavFileWriter::WavFileWriter(const std::filesystem::path& path, int channels, double sampleRate,
                             WavEncoding encoding)
    : _channels(channels), _encoding(encoding) {
    // A value that does not fit its header field would make the header lie
    // about the data, so it is refused before a file exists.
    platform::precondition(channels >= 1 && channels <= 65535, "WavFileWriter needs 1 to 65535 channels");
    const std::int64_t blockAlign = static_cast<std::int64_t>(channels) * bytesPerSample(encoding);
    platform::precondition(blockAlign <= 65535, "WavFileWriter: channels x bytes per sample must fit 16 bits");
    const std::int64_t rate = riff::roundedSampleRate(sampleRate);
    platform::precondition(rate >= 0, "WavFileWriter needs a sample rate that rounds into 0 ... 4294967295");
    const std::int64_t byteRate = rate * blockAlign;
    platform::precondition(byteRate <= 0xFFFFFFFFll, "WavFileWriter: the byte rate must fit 32 bits");

    std::uint8_t header[58] = {};
    const bool isFloat = encoding == WavEncoding::float32;
    riff::putTag(header + 0, "RIFF");
    riff::putTag(header + 8, "WAVE");
    riff::putTag(header + 12, "fmt ");
    riff::put32(header + 16, isFloat ? 18 : 16);
    riff::put16(header + 20, formatTag(encoding));
    riff::put16(header + 22, static_cast<std::uint16_t>(channels));
    riff::put32(header + 24, static_cast<std::uint32_t>(rate));
    riff::put32(header + 28, static_cast<std::uint32_t>(byteRate));
    riff::put16(header + 32, static_cast<std::uint16_t>(blockAlign));
    riff::put16(header + 34, static_cast<std::uint16_t>(bytesPerSample(encoding) * 8));
    if (isFloat) {
        // 36: extension size 0; then a "fact" chunk whose frame count finalize() patches.
        riff::putTag(header + 38, "fact");
        riff::put32(header + 42, 4);
        riff::putTag(header + 50, "data");
    } else {
        riff::putTag(header + 36, "data");
    }

    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (_fd < 0) throw WavFileError::cannotCreate(path);
    if (riff::writeAll(_fd, header, static_cast<std::size_t>(headerByteCount())) != 0) {
        ::close(_fd);
        _fd = -1;
        throw WavFileError::cannotCreate(path);
    }
}

WavFileWriter::~WavFileWriter() {
    try {
        finalize();
    } catch (const WavFileError&) {
        // Nobody to tell; the file keeps its provisional header.
    }
    if (_fd >= 0) ::close(_fd);
}

void WavFileWriter::write(const float* interleaved, std::int64_t frames) {
    platform::precondition(!_finalized, "WavFileWriter: write after finalize()");
    if (frames <= 0) return;
    const std::int64_t sampleCount = riff::saturatingMultiply(frames, _channels);
    const std::int64_t byteCount = riff::saturatingMultiply(sampleCount, bytesPerSample(_encoding));
    platform::precondition(byteCount < std::numeric_limits<std::int64_t>::max(),
                           "WavFileWriter: the frame count is beyond any sample array");

    const void* bytes = interleaved;
    if (_encoding != WavEncoding::float32) {
        // One byte to spare for the four-byte stores of the 24-bit path.
        const auto needed = static_cast<std::size_t>(byteCount) + 1;
        if (_scratch.size() < needed) _scratch.resize(needed);
        std::uint8_t* out = _scratch.data();
        if (_encoding == WavEncoding::int16) {
            for (std::int64_t i = 0; i < sampleCount; ++i, out += 2)
                riff::put16(out, static_cast<std::uint16_t>(toInteger(interleaved[i], 32767.0f)));
        } else {
            for (std::int64_t i = 0; i < sampleCount; ++i, out += 3)
                riff::put24Wide(out, toInteger(interleaved[i], 8388607.0f));
        }
        bytes = _scratch.data();
    }
    if (const int error = riff::writeAll(_fd, bytes, static_cast<std::size_t>(byteCount)); error != 0) {
        // A full disk takes part of a write before it refuses the rest. Those
        // bytes are not frames of the file: the next write goes where they
        // began, and finalize() cuts off whatever of them is left past the end.
        ::lseek(_fd, headerByteCount() + _dataBytesWritten, SEEK_SET);
        _hasBytesPastData = true;
        throw ioFailure(error);
    }
    _dataBytesWritten = riff::saturatingAdd(_dataBytesWritten, byteCount);
}

void WavFileWriter::finalize() {
    if (_finalized) return;
    const std::int64_t pad = _dataBytesWritten % 2;
    const std::int64_t dataEnd = headerByteCount() + _dataBytesWritten;
    if (pad == 1 && !_padByteWritten) {
        const std::uint8_t zero = 0;
        if (const int error = riff::writeAllAt(_fd, &zero, 1, dataEnd); error != 0) throw ioFailure(error);
        _padByteWritten = true;
    }
    if (_hasBytesPastData) {
        if (::ftruncate(_fd, static_cast<off_t>(dataEnd + pad)) != 0) throw ioFailure(errno);
        _hasBytesPastData = false;
    }

    const std::int64_t riffSize =
        riff::saturatingAdd(riff::saturatingAdd(headerByteCount() - 8, _dataBytesWritten), pad);
    if (riffSize > 0xFFFFFFFFll) throw WavFileError::fileTooLarge(riffSize);

    std::uint8_t field[4];
    riff::put32(field, static_cast<std::uint32_t>(riffSize));
    if (const int error = riff::writeAllAt(_fd, field, 4, 4); error != 0) throw ioFailure(error);
    if (_encoding == WavEncoding::float32) {
        const std::int64_t frameBytes = static_cast<std::int64_t>(_channels) * 4;
        riff::put32(field, static_cast<std::uint32_t>(frameBytes >= 1 ? _dataBytesWritten / frameBytes : 0));
        if (const int error = riff::writeAllAt(_fd, field, 4, 46); error != 0) throw ioFailure(error);
    }
    riff::put32(field, static_cast<std::uint32_t>(_dataBytesWritten));
    if (const int error = riff::writeAllAt(_fd, field, 4, dataChunkSizeOffset()); error != 0)
        throw ioFailure(error);

    // Linux releases the descriptor even when close reports an error, so it
    // is never closed a second time.
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) throw ioFailure(errno);
    _finalized = true;
}

}  // namespace brellin
