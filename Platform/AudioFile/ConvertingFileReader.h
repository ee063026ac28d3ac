#pragma once
// Reads an audio file as the engine hears it: its first N channels, as
// interleaved 32-bit floats at the engine's rate whatever the file's own.
// libsndfile decodes the container and the sample format; when the rates
// differ a streaming converter sits behind it, flushed at the end of the file
// so the converter's tail is delivered too. Offline renders read their input
// through it, and the disk player its file.
#include "Platform/AudioFile/SoundFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {

class StreamResampler;

class ConvertingFileReader {
public:
    /// The status of the reader's own refusals, where no libsndfile call failed.
    static constexpr int refusedStatus = -1;

    enum class OpenFailure {
        none,
        /// libsndfile cannot open or decode the file (the status is its code).
        cannotOpen,
        /// The file reports no channel, or a rate not finite and above 0 (refusedStatus).
        unusableFormat,
        /// The converter from the file's rate cannot be made (refusedStatus).
        cannotConvert,
    };
    struct OpenResult {
        OpenFailure failure = OpenFailure::none;
        int status = 0;
        explicit operator bool() const { return failure == OpenFailure::none; }
    };
    struct ReadResult {
        /// Frames delivered: fewer than asked only at the true end of the
        /// file (after the converter's tail), or before a failure.
        std::int64_t frames = 0;
        /// 0, or the failure's status (libsndfile's code, or refusedStatus
        /// for a converter that failed or stalled).
        int status = 0;
    };

    ConvertingFileReader();
    ~ConvertingFileReader();
    ConvertingFileReader(const ConvertingFileReader&) = delete;
    ConvertingFileReader& operator=(const ConvertingFileReader&) = delete;

    /// Opens `path` (closing an earlier file) to deliver its first
    /// min(`channels`, the file's) channels at `targetRate`; `channels` 0 only
    /// checks the file. `chunkFrames` bounds one file read, and sizes every
    /// buffer, which are all made here: later reads allocate nothing.
    OpenResult open(const std::filesystem::path& path, int channels, double targetRate,
                    std::int64_t chunkFrames = 4096);
    bool isOpen() const;
    /// The file's own format.
    const SoundFileInfo& info() const;
    /// Channels each delivered frame holds.
    int channels() const { return _channels; }
    /// Whether the file's rate is converted.
    bool converts() const { return _converter != nullptr; }

    ReadResult read(float* interleaved, std::int64_t frames);
    /// Back to frame 0 with an empty converter: 0, or libsndfile's status.
    int rewind() { return seek(0); }
    /// To frame `fileFrame` of the file (counted at its own rate), with an
    /// empty converter: 0, or libsndfile's status.
    int seek(std::int64_t fileFrame);
    void close();

private:
    /// Up to min(frames, chunk) file frames into `out`, first channels only.
    std::int64_t readFile(float* out, std::int64_t frames);
    void resetStream();

    SoundFileReader _file;
    std::unique_ptr<StreamResampler> _converter;
    int _fileChannels = 0;
    int _channels = 0;
    std::int64_t _chunkFrames = 0;
    std::vector<float> _fileFrames;  // one read, every file channel
    std::vector<float> _pending;     // read but not yet taken by the converter
    std::int64_t _pendingFrames = 0;
    std::int64_t _pendingUsed = 0;
    bool _fileEnded = false;
    bool _converterDrained = false;
};

}  // namespace platform
