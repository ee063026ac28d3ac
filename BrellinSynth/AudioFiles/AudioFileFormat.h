#pragma once
// Every encoding the engine writes audio in, and what a writer asks of one
// before it opens a file: container, extension, bits, float or integer, byte
// order, compression, which writer, whether the file may pass 4 GiB, and the
// data's stream description. RF64 files go to our own writer; the rest to the
// platform's audio-file service. The three M4A encodings are named so settings
// and stored values keep them, but nothing here can write them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {
class SoundFileWriter;
enum class SoundFileContainer;
enum class SoundFileEncoding;
}

namespace brellin {

enum class AudioFileFormat : std::uint8_t {
    wavFloat32,
    wavInt16,
    wavInt24,
    aiffFloat32,
    cafFloat32,
    rf64Float32,
    rf64Int24,
    aacHigh,
    aacMedium,
    alac,
    // The default encoding of each container.
    wav = wavFloat32,
    aiff = aiffFloat32,
    caf = cafFloat32,
};

/// All ten encodings, in declaration order.
inline constexpr AudioFileFormat allAudioFileFormats[] = {
    AudioFileFormat::wavFloat32, AudioFileFormat::wavInt16,    AudioFileFormat::wavInt24,
    AudioFileFormat::aiffFloat32, AudioFileFormat::cafFloat32, AudioFileFormat::rf64Float32,
    AudioFileFormat::rf64Int24,  AudioFileFormat::aacHigh,     AudioFileFormat::aacMedium,
    AudioFileFormat::alac,
};

/// The sample bytes a WAV or AIFF writer may put in one file: 2^32 - 1025.
inline constexpr std::int64_t containerByteCap = 4294966271;

/// Four-character type code of the container: 'WAVE', 'AIFC', 'caff', 'm4af'.
std::uint32_t audioFileTypeID(AudioFileFormat format);
/// Without a dot; the RF64 encodings keep "wav".
std::string_view fileExtension(AudioFileFormat format);
/// 0 for the compressed encodings.
std::uint32_t fileBitsPerChannel(AudioFileFormat format);
bool isFloatEncoding(AudioFileFormat format);
bool isBigEndian(AudioFileFormat format);
bool isCompressed(AudioFileFormat format);
bool usesRF64Writer(AudioFileFormat format);
/// False for the WAV and AIFF encodings, which `containerByteCap` limits.
bool supportsLargeFiles(AudioFileFormat format);
/// Bits per second for the AAC encodings.
std::optional<int> aacBitrate(AudioFileFormat format);
/// Whether this system can write (and read back) the encoding: all but M4A.
bool isWritableOnPlatform(AudioFileFormat format);
/// "wavFloat32" ... "alac", for messages.
std::string_view audioFileFormatName(AudioFileFormat format);

/// The linear-PCM (or codec) description of a file's data. Every field has a
/// fixed width (40 bytes in all) and the reserved word stays 0, so two
/// descriptions of the same data are equal field for field.
struct AudioStreamDescription {
    double sampleRate = 0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;

    friend bool operator==(const AudioStreamDescription&, const AudioStreamDescription&) = default;
};

/// `channels` must fit 32 bits together with its bytes per frame.
AudioStreamDescription streamDescription(AudioFileFormat format, int channels, double sampleRate);

/// The container and encoding the platform's audio-file service writes a
/// writable, non-RF64 format as.
struct SoundFileLayout {
    platform::SoundFileContainer container;
    platform::SoundFileEncoding encoding;
};
SoundFileLayout soundFileLayout(AudioFileFormat format);

/// Configures the encoder of an open file after its format is set: the status
/// of the first failing call, 0 on success. Only AAC has settings, and nothing
/// here writes AAC, so every writable format returns 0 untouched.
int applyEncoderSettings(platform::SoundFileWriter& file, AudioFileFormat format);

}  // namespace brellin

template <>
struct std::hash<brellin::AudioFileFormat> {
    std::size_t operator()(brellin::AudioFileFormat format) const noexcept {
        return static_cast<std::size_t>(format);
    }
};
