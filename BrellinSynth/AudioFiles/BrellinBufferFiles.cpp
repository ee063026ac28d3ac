#include "BrellinSynth/AudioFiles/BrellinBufferFiles.h"

#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "Platform/AudioFile/SoundFile.h"
#include "Platform/Precondition.h"
#include "Platform/TemporaryFileBeside.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brellin {
namespace {

// Frames moved per call to the file service, through one scratch per operation.
constexpr std::int64_t chunkFrames = 4096;

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::int64_t>::max();
    return product;
}

// An open input file whose header has passed every check that must come
// before a buffer is sized from it.
struct InputFile {
    platform::SoundFileReader reader;
    int channels = 0;
    double sampleRate = 0;
    std::int64_t frames = 0;
    // Whether `frames` was held against the file's size. A compressed file's
    // header may claim any length, so such a file is sized by what decodes.
    bool framesChecked = false;
};

void open(InputFile& file, const std::filesystem::path& path) {
    if (const int status = file.reader.open(path); status != 0) throw BrellinBufferIOError::cannotOpenFile(status);
    const auto& info = file.reader.info();
    if (info.channels < 1 || info.channels > BrellinBuffer::maxChannelCount)
        throw BrellinBufferIOError::invalidChannelCount(info.channels);
    if (!(std::isfinite(info.sampleRate) && info.sampleRate > 0))
        throw BrellinBufferIOError::cannotQueryFileFormat(platform::soundFileMalformedFile);

    // A crafted header must not size a buffer the file cannot fill.
    std::int64_t fileBytes = -1;
    if (info.bytesPerSample > 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error) throw BrellinBufferIOError::cannotQueryFrameCount(platform::soundFileSystemError);
        fileBytes = size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(size);
    }
    if (!isPlausibleFrameCount(info.frames, info.channels, info.bytesPerSample, fileBytes))
        throw BrellinBufferIOError::cannotQueryFrameCount(platform::soundFileMalformedFile);

    file.channels = info.channels;
    file.sampleRate = info.sampleRate;
    file.frames = info.frames;
    file.framesChecked = info.bytesPerSample > 0;
}

void requireChannel(const InputFile& file, int channel) {
    if (channel < 0 || channel >= file.channels)
        throw BrellinBufferIOError::channelOutOfRange(channel, file.channels);
}

// Reads up to `frames` frames chunk by chunk and hands each chunk to
// `take(samples, frames, framesBefore)`: all channels interleaved when
// `channel` is negative, else that one channel alone. Stops early when the
// file ends sooner than its header said. The frames read.
template <class Take>
std::int64_t readChunks(InputFile& file, int channel, std::int64_t frames, Take take) {
    const auto fileChannels = static_cast<std::size_t>(file.channels);
    std::vector<float> scratch(static_cast<std::size_t>(chunkFrames) * fileChannels);
    std::vector<float> picked(channel < 0 ? 0 : static_cast<std::size_t>(chunkFrames));
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t wanted = std::min(chunkFrames, frames - done);
        const std::int64_t got = file.reader.read(scratch.data(), wanted);
        if (got < 0) throw BrellinBufferIOError::readFailed(static_cast<int>(-got));
        if (got == 0) break;
        const float* samples = scratch.data();
        if (channel >= 0) {
            for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f)
                picked[f] = scratch[f * fileChannels + static_cast<std::size_t>(channel)];
            samples = picked.data();
        }
        take(samples, got, done);
        done += got;
    }
    return done;
}

// Reads up to `frames` frames from the start of the file into `buffer`: all
// channels when `channel` is negative (the buffer has the file's channels),
// else that one channel into a mono buffer. What was not delivered is left
// as it was. The frames delivered.
std::int64_t readInto(InputFile& file, BrellinBuffer& buffer, int channel, std::int64_t frames) {
    const int bufferChannels = buffer.channelCount();
    std::vector<double> samples(static_cast<std::size_t>(chunkFrames * bufferChannels));
    return readChunks(file, channel, frames, [&](const float* chunk, std::int64_t got, std::int64_t before) {
        const auto count = static_cast<std::size_t>(got * bufferChannels);
        for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<double>(chunk[i]);
        buffer.setRangeValues(std::span<const double>(samples.data(), count), before * bufferChannels);
    });
}

// Decodes up to `frames` frames, all channels when `channel` is negative, else
// that one. Storage grows with what is really decoded, never with what the
// header claims.
std::vector<float> decodeUpTo(InputFile& file, int channel, std::int64_t frames) {
    const std::int64_t width = channel < 0 ? file.channels : 1;
    std::vector<float> decoded;
    readChunks(file, channel, frames, [&](const float* chunk, std::int64_t got, std::int64_t) {
        decoded.insert(decoded.end(), chunk, chunk + got * width);
    });
    return decoded;
}

// Scales the first `frames` frames so their peak magnitude is exactly 1,
// dividing rather than multiplying by the reciprocal so a power-of-two peak
// scales without rounding. Silence stays silence.
//
// A float file may hold infinities or NaN, and a double file values past the
// float range, which arrive here as infinities. Only finite samples set the
// peak: an infinite one would scale everything else to 0 and itself to NaN.
// The non-finite samples become 0, so what a normalised load hands on is
// always finite.
void normalise(BrellinBuffer& buffer, std::int64_t frames) {
    const std::int64_t total = frames * buffer.channelCount();
    const double* data = buffer.data();
    double peak = 0;
    bool anyNonFinite = false;
    for (std::int64_t i = 0; i < total; ++i) {
        if (std::isfinite(data[i]))
            peak = std::max(peak, std::fabs(data[i]));
        else
            anyNonFinite = true;
    }
    if (!(peak > 0) && !anyNonFinite) return;
    // With no finite sound to scale by, the finite samples are all zeros and
    // stay as they are; only the non-finite ones change.
    const double divisor = peak > 0 ? peak : 1.0;
    std::vector<double> scaled(static_cast<std::size_t>(std::min(total, chunkFrames)));
    for (std::int64_t at = 0; at < total;) {
        const auto count = static_cast<std::size_t>(std::min(total - at, chunkFrames));
        for (std::size_t i = 0; i < count; ++i) {
            const double sample = data[at + static_cast<std::int64_t>(i)];
            scaled[i] = std::isfinite(sample) ? sample / divisor : 0.0;
        }
        buffer.setRangeValues(std::span<const double>(scaled.data(), count), at);
        at += static_cast<std::int64_t>(count);
    }
}

// All channels when `channel` is none.
std::shared_ptr<BrellinBuffer> loadNew(const std::filesystem::path& path, std::optional<int> channel,
                                       bool normaliseSamples) {
    InputFile file;
    open(file, path);
    if (channel) requireChannel(file, *channel);
    const int bufferChannels = channel ? 1 : file.channels;
    std::shared_ptr<BrellinBuffer> buffer;
    std::int64_t frames = file.frames;
    if (file.framesChecked) {
        buffer = std::make_shared<BrellinBuffer>(std::max<std::int64_t>(frames, 1), bufferChannels);
        readInto(file, *buffer, channel.value_or(-1), frames);
    } else {
        const auto decoded = decodeUpTo(file, channel.value_or(-1), frames);
        frames = static_cast<std::int64_t>(decoded.size()) / bufferChannels;
        buffer = std::make_shared<BrellinBuffer>(std::max<std::int64_t>(frames, 1), bufferChannels);
        std::vector<double> samples(static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(decoded.size()), chunkFrames * bufferChannels)));
        for (std::size_t at = 0; at < decoded.size();) {
            const std::size_t count = std::min(decoded.size() - at, samples.size());
            std::copy_n(decoded.begin() + static_cast<std::ptrdiff_t>(at), count, samples.begin());
            buffer->setRangeValues(std::span<const double>(samples.data(), count), static_cast<std::int64_t>(at));
            at += count;
        }
    }
    buffer->setSampleRate(file.sampleRate);
    if (normaliseSamples) normalise(*buffer, frames);
    return buffer;
}

// Converts frames [from, from + count) to float. Integer encodings get 0 for
// NaN, which has no integer sample value.
void toFloat(const BrellinBuffer& buffer, std::int64_t from, std::int64_t count, bool integerTarget,
             std::vector<float>& out) {
    const int channels = buffer.channelCount();
    const double* data = buffer.data() + from * channels;
    const auto samples = static_cast<std::size_t>(count * channels);
    for (std::size_t i = 0; i < samples; ++i) {
        const double value = data[i];
        out[i] = integerTarget && std::isnan(value) ? 0.0f : static_cast<float>(value);
    }
}

void writeRF64(const BrellinBuffer& buffer, const platform::TemporaryFileBeside& temporary, const std::filesystem::path& target,
               AudioFileFormat format, double sampleRate) {
    try {
        RF64Writer writer(temporary.path(), format, sampleRate, buffer.channelCount());
        std::vector<float> scratch(static_cast<std::size_t>(chunkFrames * buffer.channelCount()));
        for (std::int64_t at = 0; at < buffer.count(); at += chunkFrames) {
            const std::int64_t count = std::min(chunkFrames, buffer.count() - at);
            toFloat(buffer, at, count, false, scratch);
            writer.writeFloat32Interleaved(scratch.data(), count);
        }
        writer.close();
    } catch (const RF64WriterError& error) {
        // The caller named the target, not our temporary file.
        if (error.kind() == RF64WriterError::Kind::cannotCreateFile) throw RF64WriterError::cannotCreateFile(target);
        throw;
    }
}

void writeThroughService(const BrellinBuffer& buffer, const platform::TemporaryFileBeside& temporary, AudioFileFormat format,
                         double sampleRate) {
    const auto [container, encoding] = soundFileLayout(format);
    platform::SoundFileWriter file;
    if (const int status = file.create(temporary.path(), container, encoding, buffer.channelCount(), sampleRate);
        status != 0)
        throw BrellinBufferIOError::cannotCreateOutputFile(status);
    if (const int status = applyEncoderSettings(file, format); status != 0)
        throw BrellinBufferIOError::cannotSetOutputFormat(status);

    const bool integerTarget = encoding != platform::SoundFileEncoding::float32;
    std::vector<float> scratch(static_cast<std::size_t>(chunkFrames * buffer.channelCount()));
    for (std::int64_t at = 0; at < buffer.count(); at += chunkFrames) {
        const std::int64_t count = std::min(chunkFrames, buffer.count() - at);
        toFloat(buffer, at, count, integerTarget, scratch);
        if (const int status = file.write(scratch.data(), count); status != 0)
            throw BrellinBufferIOError::writeFailed(status);
    }
    if (const int status = file.close(); status != 0) throw BrellinBufferIOError::writeFailed(status);
}

}  // namespace

std::shared_ptr<BrellinBuffer> loadAllChannels(const std::filesystem::path& path, bool normalise) {
    return loadNew(path, std::nullopt, normalise);
}

std::shared_ptr<BrellinBuffer> load(const std::filesystem::path& path, int channel, bool normalise) {
    return loadNew(path, channel, normalise);
}

void fill(BrellinBuffer& buffer, const std::filesystem::path& fromFile, int channel, bool normaliseSamples) {
    platform::precondition(buffer.isValid() && buffer.channelCount() == 1,
                           "fill(fromFile:) needs a valid mono buffer");
    InputFile file;
    open(file, fromFile);
    requireChannel(file, channel);
    buffer.setSampleRate(file.sampleRate);
    // A compressed file may end before its header says: the buffer's old
    // samples past the real end must neither stay nor count for the peak.
    const std::int64_t frames = readInto(file, buffer, channel, std::min(buffer.count(), file.frames));
    if (normaliseSamples) normalise(buffer, frames);
    if (frames < buffer.count()) {
        const std::vector<double> zeros(static_cast<std::size_t>(std::min(buffer.count() - frames, chunkFrames)));
        for (std::int64_t at = frames; at < buffer.count();) {
            const auto count = static_cast<std::size_t>(std::min(buffer.count() - at, chunkFrames));
            buffer.setRangeValues(std::span<const double>(zeros.data(), count), at);
            at += static_cast<std::int64_t>(count);
        }
    }
}

void write(const BrellinBuffer& buffer, const std::filesystem::path& to, AudioFileFormat format, double sampleRate) {
    if (!isWritableOnPlatform(format)) throw BrellinBufferIOError::unsupportedFormatOnPlatform(format);
    requireFitsContainer(format, projectedSampleBytes(format, buffer.count(), buffer.channelCount()));
    // A file's header holds its rate as a whole number of hertz in 32 bits; a
    // rate that cannot be written there is refused the same way for every
    // writer, before any file exists, rather than ending the program in one.
    // The bytes per second share those 32 bits' limit; the file service
    // checks them itself, our RF64 writer only asserts them.
    if (!(sampleRate >= 0.5 && sampleRate < 4294967295.5) ||
        (usesRF64Writer(format) && !RF64Writer::canDescribe(format, sampleRate, buffer.channelCount())))
        throw BrellinBufferIOError::cannotCreateOutputFile(platform::soundFileUnsupportedEncoding);

    platform::TemporaryFileBeside temporary(to);
    if (usesRF64Writer(format))
        writeRF64(buffer, temporary, to, format, sampleRate);
    else
        writeThroughService(buffer, temporary, format, sampleRate);
    if (temporary.putInPlace() != 0) throw BrellinBufferIOError::writeFailed(platform::soundFileSystemError);
}

std::int64_t projectedSampleBytes(AudioFileFormat format, std::int64_t frames, int channels) {
    platform::precondition(frames >= 0 && channels >= 0, "projectedSampleBytes: negative count");
    const std::int64_t bytesPerSample = fileBitsPerChannel(format) / 8;
    return saturatingProduct(saturatingProduct(frames, channels), bytesPerSample);
}

void requireFitsContainer(AudioFileFormat format, std::int64_t projectedBytes) {
    if (!supportsLargeFiles(format) && projectedBytes > containerByteCap)
        throw BrellinBufferIOError::fileTooLargeForContainer(projectedBytes, containerByteCap);
}

bool isPlausibleFrameCount(std::int64_t frames, int channels, int bytesPerSample, std::int64_t fileBytes) {
    if (frames < 0 || channels < 1 || bytesPerSample < 0) return false;
    std::int64_t samples = 0;
    std::int64_t asDoubles = 0;
    if (__builtin_mul_overflow(frames, std::int64_t{channels}, &samples)) return false;
    if (__builtin_mul_overflow(samples, std::int64_t{sizeof(double)}, &asDoubles)) return false;
    if (bytesPerSample == 0) return true;
    std::int64_t stored = 0;
    if (__builtin_mul_overflow(samples, std::int64_t{bytesPerSample}, &stored)) return false;
    return fileBytes >= 0 && stored <= fileBytes;
}

}  // namespace brellin
