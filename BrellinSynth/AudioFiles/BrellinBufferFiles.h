#pragma once
// Moving a buffer to and from audio files. Reading goes through the platform's
// audio-file service, so anything it decodes loads; the buffer takes the file's
// own rate, unconverted. Writing goes through the same service, or through our
// own writer for RF64, always to a temporary file in the target's folder that
// replaces the target only once it is complete.
//
// Errors are BrellinBufferIOError, or RF64WriterError for the RF64 formats.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace brellin {

/// A new buffer with every channel of the file (1 to 8) and max(frames, 1)
/// frames; a compressed file's frames are those that really decode, up to
/// its header's count. `normalise` scales the samples so the peak magnitude
/// of the finite ones is 1 (silence stays silent) and makes infinities and
/// NaN 0; without it the samples load as they are, non-finite ones included.
std::shared_ptr<BrellinBuffer> loadAllChannels(const std::filesystem::path& path, bool normalise);

/// A new mono buffer with one channel of the file, counted from 0.
std::shared_ptr<BrellinBuffer> load(const std::filesystem::path& path, int channel, bool normalise);

/// Reads one channel of the file into `buffer`, which must be a valid mono
/// buffer: min(buffer, file) frames from the file, and zeros after the file's
/// end. Sets the buffer's rate to the file's. A failed read may leave the
/// rate and part of the samples changed.
void fill(BrellinBuffer& buffer, const std::filesystem::path& fromFile, int channel, bool normalise);

/// Writes the buffer declaring `sampleRate`. The M4A encodings are refused,
/// and so are WAV and AIFF files past `containerByteCap`, before any file
/// exists. A failure keeps what was at `to` and leaves no temporary file.
void write(const BrellinBuffer& buffer, const std::filesystem::path& to, AudioFileFormat format,
           double sampleRate);

/// Bytes of sample data `frames` x `channels` take in `format`, saturating
/// at the largest 64-bit count; 0 for the compressed encodings.
std::int64_t projectedSampleBytes(AudioFileFormat format, std::int64_t frames, int channels);

/// Throws fileTooLargeForContainer when `format` is capped (WAV and AIFF) and
/// `projectedBytes` passes `containerByteCap`.
void requireFitsContainer(AudioFileFormat format, std::int64_t projectedBytes);

/// Whether a header's frame count can be believed before a buffer is sized
/// from it: frames x channels and its bytes as doubles fit 64 bits, and, when
/// the data is stored at a fixed `bytesPerSample` (0: compressed), the file of
/// `fileBytes` holds that many samples.
bool isPlausibleFrameCount(std::int64_t frames, int channels, int bytesPerSample, std::int64_t fileBytes);

}  // namespace brellin
