#include "BrellinSynth/AudioFiles/WavFileReader.h"

#include "BrellinSynth/AudioFiles/RiffBytes.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brellin {
namespace {

// What the reader takes from "fmt ": the plain fields in the first 16 bytes
// and, for the extensible layout, the sub-format at 24. Nothing past 40 bytes
// is needed, so no more is ever read, whatever size the chunk claims.
constexpr std::int64_t fmtBytesKept = 40;

WavFileError ioFailure(int errorNumber) { return WavFileError::ioFailure(riff::errorText(errorNumber)); }

std::int64_t seekTo(int fd, std::int64_t offset, int whence) {
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0) throw ioFailure(errno);
    return at;
}

// Reads exactly `count` bytes: a short read is a truncated file.
void readExactly(int fd, void* bytes, std::size_t count) {
    const std::int64_t got = riff::readUpTo(fd, bytes, count);
    if (got < 0) throw ioFailure(static_cast<int>(-got));
    if (static_cast<std::size_t>(got) < count) throw WavFileError::truncated();
}

}  // namespace

WavFileReader::WavFileReader(const std::filesystem::path& path) {
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) throw WavFileError::cannotOpen(path);
    try {
        parse();
    } catch (...) {
        ::close(_fd);
        _fd = -1;
        throw;
    }
}

WavFileReader::~WavFileReader() { close(); }

void WavFileReader::parse() {
    std::uint8_t riffHeader[12];
    readExactly(_fd, riffHeader, sizeof riffHeader);
    if (!riff::tagIs(riffHeader, "RIFF") || !riff::tagIs(riffHeader + 8, "WAVE")) throw WavFileError::notWave();

    const std::int64_t start = seekTo(_fd, 0, SEEK_CUR);
    const std::int64_t fileLength = seekTo(_fd, 0, SEEK_END);
    std::int64_t position = seekTo(_fd, start, SEEK_SET);

    bool haveFormat = false;
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 0;

    for (;;) {
        std::uint8_t chunkHeader[8];
        const std::int64_t got = riff::readUpTo(_fd, chunkHeader, sizeof chunkHeader);
        if (got != static_cast<std::int64_t>(sizeof chunkHeader)) throw WavFileError::truncated();
        position += 8;
        const std::int64_t size = riff::get32(chunkHeader + 4);
        const std::int64_t remaining = fileLength - position;

        if (riff::tagIs(chunkHeader, "data")) {
            if (!haveFormat) throw WavFileError::truncated();
            WavEncoding encoding;
            if (tag == 1 && bits == 16) {
                encoding = WavEncoding::int16;
            } else if (tag == 1 && bits == 24) {
                encoding = WavEncoding::int24;
            } else if (tag == 3 && bits == 32) {
                encoding = WavEncoding::float32;
            } else {
                throw WavFileError::unsupportedFormat(tag, bits);
            }
            // Nothing could be read from such a file, and a rate of 0 would
            // divide every duration computed from it.
            if (channels == 0 || sampleRate == 0) throw WavFileError::noAudioLayout(channels, sampleRate);
            // A size field larger than the file holds only what is really there.
            const std::int64_t dataLength = std::min(size, std::max<std::int64_t>(remaining, 0));
            _encoding = encoding;
            _channels = channels;
            _sampleRate = static_cast<double>(sampleRate);
            _bytesPerFrame = bytesPerSample(encoding) * channels;
            _frameCount = _bytesPerFrame > 0 ? dataLength / _bytesPerFrame : 0;
            _framesRemaining = _frameCount;
            return;
        }

        // Every other chunk must lie inside the file; one that claims more
        // bytes than remain is a damaged or crafted header.
        if (size > remaining) throw WavFileError::truncated();
        const std::int64_t next = position + size + (size % 2);

        if (riff::tagIs(chunkHeader, "fmt ")) {
            if (size < 16) throw WavFileError::truncated();
            std::uint8_t fmt[fmtBytesKept] = {};
            const std::int64_t kept = std::min(size, fmtBytesKept);
            readExactly(_fd, fmt, static_cast<std::size_t>(kept));
            tag = riff::get16(fmt + 0);
            channels = riff::get16(fmt + 2);
            sampleRate = riff::get32(fmt + 4);
            bits = riff::get16(fmt + 14);
            if (tag == 0xFFFE && kept >= 40) tag = riff::get16(fmt + 24);
            haveFormat = true;
            // A missing pad byte after the last chunk is forgiven here: the
            // walk then ends at the next header read.
            position = seekTo(_fd, std::min(next, fileLength), SEEK_SET);
            continue;
        }

        if (next > fileLength) throw WavFileError::truncated();
        position = seekTo(_fd, next, SEEK_SET);
    }
}

std::vector<float> WavFileReader::read(std::int64_t maxFrames) {
    const std::int64_t n = std::min(_framesRemaining, maxFrames);
    if (n < 1) return {};
    std::vector<float> samples(static_cast<std::size_t>(n) * static_cast<std::size_t>(_channels));
    read(samples.data(), n);
    return samples;
}

std::int64_t WavFileReader::read(float* interleaved, std::int64_t maxFrames) {
    const std::int64_t n = std::min(_framesRemaining, maxFrames);
    if (n < 1) return 0;
    // n never exceeds the frames in the file, so these products are bounded
    // by the file's length.
    const auto sampleCount = static_cast<std::size_t>(n) * static_cast<std::size_t>(_channels);
    const auto byteCount = static_cast<std::size_t>(n) * static_cast<std::size_t>(_bytesPerFrame);

    if (_encoding == WavEncoding::float32) {
        readExactly(_fd, interleaved, byteCount);
    } else {
        // One byte to spare for the four-byte loads of the 24-bit path.
        if (_scratch.size() < byteCount + 1) _scratch.resize(byteCount + 1);
        readExactly(_fd, _scratch.data(), byteCount);
        const std::uint8_t* in = _scratch.data();
        if (_encoding == WavEncoding::int16) {
            for (std::size_t i = 0; i < sampleCount; ++i, in += 2)
                interleaved[i] = static_cast<float>(static_cast<std::int16_t>(riff::get16(in))) / 32768.0f;
        } else {
            for (std::size_t i = 0; i < sampleCount; ++i, in += 3)
                interleaved[i] = static_cast<float>(riff::get24Wide(in)) / 8388608.0f;
        }
    }
    _framesRemaining -= n;
    return n;
}

void WavFileReader::skip(std::int64_t frames) {
    const std::int64_t k = std::min(_framesRemaining, frames);
    if (k < 1) return;
    seekTo(_fd, k * _bytesPerFrame, SEEK_CUR);
    _framesRemaining -= k;
}

void WavFileReader::close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

}  // namespace brellin
