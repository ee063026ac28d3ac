#pragma once
// Reads 16/24-bit integer PCM and 32-bit float WAV files (plain or extensible)
// as interleaved float frames, on a plain file descriptor. The header is
// walked with the file's real size in hand, so a crafted size field can make
// the reader refuse a file but never over-allocate or read past its end.
#include "BrellinSynth/AudioFiles/WavEncoding.h"
#include "BrellinSynth/AudioFiles/WavFileError.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brellin {

class WavFileReader final {
public:
    /// Opens and parses the file, leaving it at the first sample byte.
    /// Throws WavFileError.
    explicit WavFileReader(const std::filesystem::path& path);
    ~WavFileReader();
    WavFileReader(const WavFileReader&) = delete;
    WavFileReader& operator=(const WavFileReader&) = delete;

    /// Up to `maxFrames` frames, interleaved; empty at the end. int16 reads as
    /// value / 32768, int24 as value / 8388608. Throws WavFileError.
    std::vector<float> read(std::int64_t maxFrames);
    /// The same into `interleaved` (room for maxFrames x channels samples),
    /// without allocating once the reader's scratch is large enough: the
    /// frames read.
    std::int64_t read(float* interleaved, std::int64_t maxFrames);
    /// Moves on by up to `frames` frames. Throws WavFileError.
    void skip(std::int64_t frames);
    /// Closes the file; errors are ignored. Reads after close are outside the contract.
    void close();

    int channels() const { return _channels; }
    double sampleRate() const { return _sampleRate; }
    /// Whole frames present in the data chunk.
    std::int64_t frameCount() const { return _frameCount; }
    WavEncoding encoding() const { return _encoding; }
    int bytesPerFrame() const { return _bytesPerFrame; }
    std::int64_t framesRemaining() const { return _framesRemaining; }

private:
    void parse();

    int _fd = -1;
    int _channels = 0;
    double _sampleRate = 0;
    std::int64_t _frameCount = 0;
    WavEncoding _encoding = WavEncoding::float32;
    int _bytesPerFrame = 0;
    std::int64_t _framesRemaining = 0;
    std::vector<std::uint8_t> _scratch;
};

}  // namespace brellin
