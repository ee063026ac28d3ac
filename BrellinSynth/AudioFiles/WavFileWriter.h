#pragma once
// Streams interleaved float frames into a WAV file as 16- or 24-bit integer
// PCM or 32-bit float, on a plain file descriptor. The header goes out first
// with zero sizes; finalize() pads an odd data chunk and patches the sizes.
// Files beyond the 4 GiB a RIFF size can describe belong to RF64Writer.
#include "BrellinSynth/AudioFiles/WavEncoding.h"
#include "BrellinSynth/AudioFiles/WavFileError.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brellin {

class WavFileWriter final {
public:
    /// Creates (replacing) the file with its provisional header. `channels`
    /// 1 ... 65535, with a block align that fits 16 bits, a rate that rounds
    /// into 32 bits and a byte rate that fits 32 bits: those are checked
    /// before any file is made. Throws WavFileError.
    WavFileWriter(const std::filesystem::path& path, int channels, double sampleRate, WavEncoding encoding);
    /// Finalises if not finalised, ignoring errors, and closes the file.
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    /// Appends `frames` frames from `interleaved` (frames x channels samples)
    /// with one write. int16 and int24 scale by 32767 and 8388607, rounding
    /// half away from zero; anything below -1, NaN included, is -full scale.
    /// Throws WavFileError (ioFailure); a failed write adds nothing to the
    /// data, and the next write continues where it would have begun.
    void write(const float* interleaved, std::int64_t frames);
    /// Pads, patches the sizes and closes; does nothing once it has succeeded.
    /// A failure leaves the writer unfinalised. Throws WavFileError.
    void finalize();

    int channels() const { return _channels; }
    WavEncoding encoding() const { return _encoding; }
    /// Sample bytes written, without the pad byte.
    std::int64_t dataBytesWritten() const { return _dataBytesWritten; }
    bool isFinalized() const { return _finalized; }
    /// 44 for the integer encodings, 58 for float32 (which carries a "fact" chunk).
    int headerByteCount() const { return _encoding == WavEncoding::float32 ? 58 : 44; }
    std::int64_t dataChunkSizeOffset() const { return _encoding == WavEncoding::float32 ? 54 : 40; }

private:
    int _channels;
    WavEncoding _encoding;
    int _fd = -1;
    std::int64_t _dataBytesWritten = 0;
    bool _finalized = false;
    bool _padByteWritten = false;
    /// A failed write left bytes after the data that finalize() must cut off.
    bool _hasBytesPastData = false;
    std::vector<std::uint8_t> _scratch;
};

}  // namespace brellin
