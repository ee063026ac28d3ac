#pragma once
// Engine-wide constants, public to user code and read by the generators on the
// render thread. They are constexpr so that nothing initialises lazily there
// (start() has nothing to force). Where a subsystem sizes something by one of
// these, it reads it from here.
#include <cstdint>

namespace brellin {

/// 1/√2, the ambisonic encoders' and decoders' W-channel weight.
inline constexpr double inverseSquareRootOfTwo = 0.7071067811865475;

inline constexpr std::int64_t brellinDefaultResultBufferSize = 512;
inline constexpr std::int64_t brellinDefaultControlBlockSize = 64;
inline constexpr std::uint32_t brellinBitsPerSample = 32;
inline constexpr std::int64_t brellinSampleAccurateControlBlockSize = 1;
/// 2^32 − 1025: the largest RIFF body a 32-bit size field holds with room for the headers.
inline constexpr std::int64_t brellinMaxRIFFBytes = 4294966271;
inline constexpr std::int64_t brellinBufferMonoChannelCount = 1;
inline constexpr std::int64_t brellinMaxFileChannelCount = 8;
inline constexpr std::int64_t brellinDefaultTableSize = 32768;
inline constexpr double brellinDefaultSampleRate = 44100.0;
inline constexpr std::int64_t brellinDefaultNumAudioBuses = 128;
inline constexpr std::int64_t brellinDefaultNumControlBuses = 4096;
inline constexpr std::int64_t brellinDefaultEventQueueCapacity = 1024;
inline constexpr std::int64_t brellinDefaultMaxEventsPerBlock = 256;
inline constexpr std::int64_t maxButterworthOrder = 8;
inline constexpr std::int64_t brellinGrainPoolSize = 64;
inline constexpr double brellinMaxFMModIndex = 1000.0;
inline constexpr std::int64_t brellinInputGrainSize = 131072;
inline constexpr double brellinMaxSupportedSampleRate = 192000.0;
/// What a zero seed becomes in every random engine: a zero xorshift state stays zero.
inline constexpr std::uint64_t brellinGranularDefaultSeed = 0xDEADBEEFCAFE1337ULL;
inline constexpr double brellinA4TuningHz = 440.0;
inline constexpr double brellinA4MidiNote = 69.0;

}  // namespace brellin
