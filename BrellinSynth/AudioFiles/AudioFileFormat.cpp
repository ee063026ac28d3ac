/*
 * Answers what a writer needs to know about an encoding from one constant table, indexed by the
 * enum's integer value. The simple queries reach their row through propertiesOf, which checks the
 * index first. streamDescription fills the PCM fields from the row but sets the AAC and ALAC ones
 * by hand, and soundFileLayout chooses the platform's container and encoding in a switch of its
 * own. A new encoding therefore needs a row at its enum position and a look at both of those
 * functions.
 */
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include "Platform/AudioFile/SoundFile.h"
#include "Platform/Precondition.h"

#include <cstdint>
#include <iterator>
#include <limits>

namespace brellin {
namespace {

// Packs four characters with the first in the highest byte: "WAVE" becomes 0x57415645. The array
// length of 5 counts the terminating zero, so a literal of another length does not compile. Going
// through unsigned char keeps a negative char from sign-extending over the other bytes.
constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The rows are filled by position, so a reordered field needs every row reordered too; two swapped
// bools would still compile and change the answers silently.
struct FormatProperties {
    std::string_view name;
    std::uint32_t typeID;
    std::string_view extension;
    std::uint32_t bitsPerChannel;
    bool isFloat;
    bool isBigEndian;
    bool isCompressed;
    bool usesRF64Writer;
    bool supportsLargeFiles;
    int aacBitrate;  // 0: none
};

// One row per case, in declaration order, so the table reads like the list of
// encodings it describes.
constexpr FormatProperties propertyTable[] = {
    {"wavFloat32", fourCC("WAVE"), "wav", 32, true, false, false, false, false, 0},
    {"wavInt16", fourCC("WAVE"), "wav", 16, false, false, false, false, false, 0},
    {"wavInt24", fourCC("WAVE"), "wav", 24, false, false, false, false, false, 0},
    {"aiffFloat32", fourCC("AIFC"), "aiff", 32, true, true, false, false, false, 0},
    {"cafFloat32", fourCC("caff"), "caf", 32, true, false, false, false, true, 0},
    {"rf64Float32", fourCC("WAVE"), "wav", 32, true, false, false, true, true, 0},
    {"rf64Int24", fourCC("WAVE"), "wav", 24, false, false, false, true, true, 0},
    {"aacHigh", fourCC("m4af"), "m4a", 0, false, false, true, false, true, 256000},
    {"aacMedium", fourCC("m4af"), "m4a", 0, false, false, true, false, true, 128000},
    {"alac", fourCC("m4af"), "m4a", 0, false, false, true, false, true, 0},
};
// Catches a missing or extra row, but not rows in the wrong order, since only the counts are
// compared.
static_assert(std::size(propertyTable) == std::size(allAudioFileFormats));

const FormatProperties& propertiesOf(AudioFileFormat format) {
    const auto index = static_cast<std::size_t>(format);
    // The enum is 8 bits wide, so a cast can produce 10 to 255, which would index past the ten
    // rows.
    platform::precondition(index < std::size(propertyTable), "unknown AudioFileFormat value");
    return propertyTable[index];
}

// Format flags of the linear-PCM description.
constexpr std::uint32_t flagIsFloat = 1;
constexpr std::uint32_t flagIsBigEndian = 2;
constexpr std::uint32_t flagIsSignedInteger = 4;
constexpr std::uint32_t flagIsPacked = 8;
// The lossless codec's flag for 24-bit source data.
constexpr std::uint32_t flagLosslessFrom24Bit = 3;

}  // namespace

std::uint32_t audioFileTypeID(AudioFileFormat format) { return propertiesOf(format).typeID; }
std::string_view fileExtension(AudioFileFormat format) { return propertiesOf(format).extension; }
std::uint32_t fileBitsPerChannel(AudioFileFormat format) { return propertiesOf(format).bitsPerChannel; }
bool isFloatEncoding(AudioFileFormat format) { return propertiesOf(format).isFloat; }
bool isBigEndian(AudioFileFormat format) { return propertiesOf(format).isBigEndian; }
bool isCompressed(AudioFileFormat format) { return propertiesOf(format).isCompressed; }
bool usesRF64Writer(AudioFileFormat format) { return propertiesOf(format).usesRF64Writer; }
bool supportsLargeFiles(AudioFileFormat format) { return propertiesOf(format).supportsLargeFiles; }

std::optional<int> aacBitrate(AudioFileFormat format) {
    const int bitrate = propertiesOf(format).aacBitrate;
    // The table's 0 becomes no value, so alac has no bit rate here although it is compressed.
    return bitrate > 0 ? std::optional<int>(bitrate) : std::nullopt;
}

// Holds as long as the M4A rows are the only compressed ones; write calls this first and throws
// before any file is created.
bool isWritableOnPlatform(AudioFileFormat format) { return !isCompressed(format); }

std::string_view audioFileFormatName(AudioFileFormat format) { return propertiesOf(format).name; }

AudioStreamDescription streamDescription(AudioFileFormat format, int channels, double sampleRate) {
    // A negative count would become a huge unsigned number in the cast below.
    platform::precondition(channels >= 0, "streamDescription needs a channel count of 0 or more");
    AudioStreamDescription description;
    description.sampleRate = sampleRate;
    description.channelsPerFrame = static_cast<std::uint32_t>(channels);
    description.reserved = 0;

    if (format == AudioFileFormat::aacHigh || format == AudioFileFormat::aacMedium) {
        description.formatID = fourCC("aac ");
        // Compressed packets vary in size, so the byte and bit fields keep their 0 here and for
        // ALAC; only the frames per packet are fixed.
        description.framesPerPacket = 1024;
        return description;
    }
    if (format == AudioFileFormat::alac) {
        description.formatID = fourCC("alac");
        description.formatFlags = flagLosslessFrom24Bit;
        description.framesPerPacket = 4096;
        return description;
    }

    const auto& properties = propertiesOf(format);
    // Multiplied in 64 bits so that an excess is seen before the narrowing casts below. Stereo
    // wavInt24 gives 24 / 8 * 2 = 6 bytes; 2,000,000,000 channels of 32-bit float would give
    // 8,000,000,000, which the check refuses.
    const std::uint64_t bytesPerFrame =
        static_cast<std::uint64_t>(properties.bitsPerChannel / 8) * static_cast<std::uint64_t>(channels);
    platform::precondition(bytesPerFrame <= std::numeric_limits<std::uint32_t>::max(),
                           "streamDescription: the bytes per frame of this channel count do not fit 32 bits");
    description.formatID = fourCC("lpcm");
    // The flags are separate bits: wavFloat32 gives 8 + 1 = 9, wavInt16 8 + 4 = 12, and
    // aiffFloat32 8 + 1 + 2 = 11.
    description.formatFlags = flagIsPacked | (properties.isFloat ? flagIsFloat : flagIsSignedInteger) |
                              (properties.isBigEndian ? flagIsBigEndian : 0);
    description.bitsPerChannel = properties.bitsPerChannel;
    description.bytesPerFrame = static_cast<std::uint32_t>(bytesPerFrame);
    description.bytesPerPacket = static_cast<std::uint32_t>(bytesPerFrame);
    // In linear PCM a packet is a single frame, which is why bytes per packet and bytes per frame
    // are equal.
    description.framesPerPacket = 1;
    return description;
}

int applyEncoderSettings(platform::SoundFileWriter& file, AudioFileFormat format) {
    // Only the AAC encodings carry encoder settings (their bit rates), and no
    // file of theirs is ever opened here, so there is nothing to configure.
    (void)file;
    (void)format;
    // The service writer throws on any other status, so 0 lets it go on to the samples.
    return 0;
}

SoundFileLayout soundFileLayout(AudioFileFormat format) {
    using platform::SoundFileContainer;
    using platform::SoundFileEncoding;
    switch (format) {
        case AudioFileFormat::wavInt16: return {SoundFileContainer::wav, SoundFileEncoding::int16};
        case AudioFileFormat::wavInt24: return {SoundFileContainer::wav, SoundFileEncoding::int24};
        case AudioFileFormat::aiffFloat32: return {SoundFileContainer::aiff, SoundFileEncoding::float32};
        case AudioFileFormat::cafFloat32: return {SoundFileContainer::caf, SoundFileEncoding::float32};
        // Meant for wavFloat32, but RF64 and M4A values land here too and would be described as
        // plain float WAV. Callers must sort those out first, as write does by refusing M4A and
        // sending RF64 to its own writer.
        default: return {SoundFileContainer::wav, SoundFileEncoding::float32};
    }
}

}  // namespace brellin
