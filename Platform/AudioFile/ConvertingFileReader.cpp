/*
 * Delivers a file's leading channels as interleaved floats at a requested rate. `open` settles
 * which path `read` takes: straight from the file when the rates match, or through a resampler fed
 * from a buffer of pending frames. Both use `readFile`, which drops unwanted channels. The end
 * flags persist between reads, so a finished reader returns no frames until a `seek` or a new
 * `open`.
 */
#include "Platform/AudioFile/ConvertingFileReader.h"

#include "Platform/AudioFile/StreamResampler.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {

// Defined here, where `StreamResampler` is complete: the header only forward-declares it, and the
// `unique_ptr` member needs the full type to delete it.
ConvertingFileReader::ConvertingFileReader() = default;
ConvertingFileReader::~ConvertingFileReader() = default;

ConvertingFileReader::OpenResult ConvertingFileReader::open(const std::filesystem::path& path, int channels,
                                                            double targetRate, std::int64_t chunkFrames) {
    precondition(channels >= 0 && chunkFrames >= 1, "ConvertingFileReader: channels below 0 or an empty chunk");
    close();
    if (const int status = _file.open(path); status != 0) return {OpenFailure::cannotOpen, status};
    if (!_file.isOpen()) return {OpenFailure::cannotOpen, refusedStatus};
    const SoundFileInfo& info = _file.info();
    if (info.channels < 1 || !std::isfinite(info.sampleRate) || !(info.sampleRate > 0)) {
        close();
        return {OpenFailure::unusableFormat, refusedStatus};
    }
    _fileChannels = info.channels;
    // Asking for 2 channels of a mono file gives 1, so buffers follow `channels()`, not the
    // request.
    _channels = std::min(channels, info.channels);
    _chunkFrames = chunkFrames;
    // With 0 channels nothing is delivered, so no converter is made even if the rates differ.
    if (_channels > 0 && info.sampleRate != targetRate) {
        try {
            _converter = std::make_unique<StreamResampler>(info.sampleRate, targetRate, _channels);
        } catch (const std::runtime_error&) {
            close();
            return {OpenFailure::cannotConvert, refusedStatus};
        }
        _pending.assign(static_cast<std::size_t>(_channels * chunkFrames), 0.0f);
    }
    _fileFrames.assign(static_cast<std::size_t>(_fileChannels * chunkFrames), 0.0f);
    return {};
}

bool ConvertingFileReader::isOpen() const { return _file.isOpen(); }

const SoundFileInfo& ConvertingFileReader::info() const { return _file.info(); }

void ConvertingFileReader::close() {
    _file.close();
    _converter.reset();
    _fileChannels = 0;
    _channels = 0;
    resetStream();
}

void ConvertingFileReader::resetStream() {
    _pendingFrames = 0;
    _pendingUsed = 0;
    _fileEnded = false;
    _converterDrained = false;
}

int ConvertingFileReader::seek(std::int64_t fileFrame) {
    if (!_file.isOpen()) return refusedStatus;
    resetStream();
    // Cleared even when the seek fails: what it held belongs to the old position.
    if (_converter) _converter->clear();
    return _file.seek(fileFrame);
}

std::int64_t ConvertingFileReader::readFile(float* out, std::int64_t frames) {
    const std::int64_t wanted = std::min(frames, _chunkFrames);
    if (_fileChannels == _channels) return _file.read(out, wanted);
    const std::int64_t got = _file.read(_fileFrames.data(), wanted);
    // With 4 channels in the file and 2 delivered, frame 3 is copied from float 12 to float 6. A
    // negative `got` skips the loop and is returned as it is.
    for (std::int64_t f = 0; f < got; ++f)
        std::memcpy(out + f * _channels, _fileFrames.data() + f * _fileChannels,
                    sizeof(float) * static_cast<std::size_t>(_channels));
    return got;
}

ConvertingFileReader::ReadResult ConvertingFileReader::read(float* interleaved, std::int64_t frames) {
    ReadResult result;
    if (!_file.isOpen() || _channels < 1 || frames <= 0) return result;
    if (!_converter) {
        // One `readFile` gives at most a chunk: 10000 frames with a chunk of 4096 take reads of
        // 4096, 4096 and 1808. Only a read of 0 marks the end.
        while (result.frames < frames && !_fileEnded) {
            const std::int64_t got = readFile(interleaved + result.frames * _channels, frames - result.frames);
            if (got < 0) {
                // Errors arrive as negated statuses; `result.frames` keeps what earlier passes
                // delivered.
                result.status = static_cast<int>(-got);
                return result;
            }
            if (got == 0) _fileEnded = true;
            result.frames += got;
        }
        return result;
    }
    int stalls = 0;
    while (result.frames < frames && !_converterDrained) {
        // Refilled only once the converter has taken everything, because a new chunk overwrites
        // the buffer from its start.
        if (!_fileEnded && _pendingUsed == _pendingFrames) {
            const std::int64_t got = readFile(_pending.data(), _chunkFrames);
            if (got < 0) {
                result.status = static_cast<int>(-got);
                return result;
            }
            _pendingFrames = got;
            _pendingUsed = 0;
            if (got == 0) {
                // Flushing brings out the frames the converter still holds:
                // without it the file's last few milliseconds are lost.
                _fileEnded = true;
                _converter->endOfInput();
            }
        }
        // After 1000 of 4096 stereo frames are taken, 3096 remain and the next input starts at
        // float 2000.
        const std::int64_t available = _fileEnded ? 0 : _pendingFrames - _pendingUsed;
        const StreamResampler::Result step =
            _converter->process(_fileEnded ? nullptr : _pending.data() + _pendingUsed * _channels, available,
                                interleaved + result.frames * _channels, frames - result.frames);
        if (step.status != 0) {
            result.status = refusedStatus;
            return result;
        }
        _pendingUsed += step.inputFramesUsed;
        result.frames += step.outputFramesWritten;
        // The loop condition leaves room for output, so a pass that writes nothing after the end
        // means the tail is out.
        if (_fileEnded && step.outputFramesWritten == 0) _converterDrained = true;
        // A converter that neither takes input nor gives output would spin here for ever.
        const bool moved = step.inputFramesUsed > 0 || step.outputFramesWritten > 0;
        // Any progress resets the count, so only the ninth idle pass in a row gives up. After the
        // file's end the drained flag stops the loop instead.
        stalls = moved ? 0 : stalls + 1;
        if (!_fileEnded && stalls > 8) {
            result.status = refusedStatus;
            return result;
        }
    }
    return result;
}

}  // namespace platform
