#pragma once
// The three sample encodings our own WAV writer and reader handle.
#include <cstdint>

namespace brellin {

enum class WavEncoding : std::uint8_t {
    float32,  ///< IEEE float, format tag 3
    int16,    ///< integer PCM, format tag 1
    int24,    ///< integer PCM, format tag 1, three bytes a sample
};

constexpr int bytesPerSample(WavEncoding encoding) {
    switch (encoding) {
        case WavEncoding::float32: return 4;
        case WavEncoding::int16: return 2;
        case WavEncoding::int24: return 3;
    }
    return 4;
}

constexpr std::uint16_t formatTag(WavEncoding encoding) {
    return encoding == WavEncoding::float32 ? 3 : 1;
}

}  // namespace brellin
