/*
 * Checks what is known about each audio file format against tables written out by hand: its
 * properties, its shorthand names, its stream description and its encoder settings. The property
 * table runs in the order of the enum and of allAudioFileFormats, so a format added or moved
 * without its row fails here. Stream descriptions are compared whole, with channel counts up to
 * the last that fits and the first that does not. The last test works on a real file, to show that
 * applying settings leaves the writer usable.
 */
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

using brellin::AudioFileFormat;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Packs four characters into 32 bits with the first one highest: "WAVE" gives 0x57415645. The
// parameter takes exactly four characters and the terminator, so a literal of another length does
// not compile, and "aac " needs its trailing space.
constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(code[0]) << 24) | (static_cast<std::uint32_t>(code[1]) << 16) |
           (static_cast<std::uint32_t>(code[2]) << 8) | static_cast<std::uint32_t>(code[3]);
}

// One expected row, filled by position. The five flags stand side by side with the same type, so
// swapping two of them still compiles; keep their order in step with the table.
struct FormatRow {
    AudioFileFormat format;
    const char* name;
    std::uint32_t typeID;
    const char* extension;
    // 0 for the compressed formats, which have no fixed sample width.
    std::uint32_t bits;
    bool isFloat, isBigEndian, isCompressed, usesRF64Writer, supportsLargeFiles;
    // Empty for formats without an AAC bit rate, which is not the same as a rate of 0.
    std::optional<int> aacBitrate;
    bool writable;
};

}  // namespace

TEST(AudioFileFormatTest, PropertyTable) {
    const std::optional<int> none;
    const FormatRow table[] = {
        {AudioFileFormat::wavFloat32, "wavFloat32", fourCC("WAVE"), "wav", 32, true, false, false, false, false, none, true},
        {AudioFileFormat::wavInt16, "wavInt16", fourCC("WAVE"), "wav", 16, false, false, false, false, false, none, true},
        {AudioFileFormat::wavInt24, "wavInt24", fourCC("WAVE"), "wav", 24, false, false, false, false, false, none, true},
        {AudioFileFormat::aiffFloat32, "aiffFloat32", fourCC("AIFC"), "aiff", 32, true, true, false, false, false, none, true},
        {AudioFileFormat::cafFloat32, "cafFloat32", fourCC("caff"), "caf", 32, true, false, false, false, true, none, true},
        {AudioFileFormat::rf64Float32, "rf64Float32", fourCC("WAVE"), "wav", 32, true, false, false, true, true, none, true},
        {AudioFileFormat::rf64Int24, "rf64Int24", fourCC("WAVE"), "wav", 24, false, false, false, true, true, none, true},
        {AudioFileFormat::aacHigh, "aacHigh", fourCC("m4af"), "m4a", 0, false, false, true, false, true, 256000, false},
        {AudioFileFormat::aacMedium, "aacMedium", fourCC("m4af"), "m4a", 0, false, false, true, false, true, 128000, false},
        {AudioFileFormat::alac, "alac", fourCC("m4af"), "m4a", 0, false, false, true, false, true, none, false},
    };
    // Must stop the test and not just note the failure: the loop uses the table's index on
    // allAudioFileFormats and would read past its end if that were shorter.
    ASSERT_EQ(std::size(table), std::size(brellin::allAudioFileFormats));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(brellin::allAudioFileFormats[i], row.format);
        // The enum's values are also checked as positions, so reordering the enumerators breaks
        // this even when every property is still right.
        EXPECT_EQ(static_cast<std::size_t>(row.format), i);
        EXPECT_EQ(brellin::audioFileFormatName(row.format), row.name);
        EXPECT_EQ(brellin::audioFileTypeID(row.format), row.typeID);
        EXPECT_EQ(brellin::fileExtension(row.format), row.extension);
        EXPECT_EQ(brellin::fileBitsPerChannel(row.format), row.bits);
        EXPECT_EQ(brellin::isFloatEncoding(row.format), row.isFloat);
        EXPECT_EQ(brellin::isBigEndian(row.format), row.isBigEndian);
        EXPECT_EQ(brellin::isCompressed(row.format), row.isCompressed);
        EXPECT_EQ(brellin::usesRF64Writer(row.format), row.usesRF64Writer);
        EXPECT_EQ(brellin::supportsLargeFiles(row.format), row.supportsLargeFiles);
        EXPECT_EQ(brellin::aacBitrate(row.format), row.aacBitrate);
        EXPECT_EQ(brellin::isWritableOnPlatform(row.format), row.writable);
    }
    // 2^32 less 1025, which is 4294966271 bytes, just under what a 32-bit size can express.
    EXPECT_EQ(brellin::containerByteCap, 4294967296 - 1025);
}

TEST(AudioFileFormatTest, ShorthandsAreTheDefaultEncodingOfTheirContainer) {
    EXPECT_EQ(AudioFileFormat::wav, AudioFileFormat::wavFloat32);
    EXPECT_EQ(AudioFileFormat::aiff, AudioFileFormat::aiffFloat32);
    EXPECT_EQ(AudioFileFormat::caf, AudioFileFormat::cafFloat32);
    const std::hash<AudioFileFormat> hash;
    EXPECT_EQ(hash(AudioFileFormat::caf), hash(AudioFileFormat::cafFloat32));
    const std::unordered_set<AudioFileFormat> set = {AudioFileFormat::caf, AudioFileFormat::cafFloat32,
                                                     AudioFileFormat::wav, AudioFileFormat::wavFloat32};
    // Four entries but two formats: each shorthand must hash and compare equal to its full name,
    // or the set would hold more than two.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(AudioFileFormat::cafFloat32), 1u);
}

TEST(AudioFileFormatTest, StreamDescriptions) {
    struct Row {
        AudioFileFormat format;
        int channels;
        std::uint32_t formatID, flags, bits, bytesPerFrame, framesPerPacket;
    };
    // For PCM a frame is channels times bytes per sample: five channels of 24 bits are 5 * 3 = 15
    // bytes. Compressed rows have 0 there and a packet of many frames. The last two rows are the
    // edges: no channels gives 0 bytes, and 1073741823 * 4 = 4294967292 is the largest 32-bit
    // float frame that fits in 32 bits.
    const Row table[] = {
        {AudioFileFormat::wavFloat32, 2, fourCC("lpcm"), 9, 32, 8, 1},
        {AudioFileFormat::cafFloat32, 1, fourCC("lpcm"), 9, 32, 4, 1},
        {AudioFileFormat::rf64Float32, 3, fourCC("lpcm"), 9, 32, 12, 1},
        {AudioFileFormat::aiffFloat32, 2, fourCC("lpcm"), 11, 32, 8, 1},
        {AudioFileFormat::wavInt16, 2, fourCC("lpcm"), 12, 16, 4, 1},
        {AudioFileFormat::wavInt24, 2, fourCC("lpcm"), 12, 24, 6, 1},
        {AudioFileFormat::rf64Int24, 5, fourCC("lpcm"), 12, 24, 15, 1},
        {AudioFileFormat::aacHigh, 2, fourCC("aac "), 0, 0, 0, 1024},
        {AudioFileFormat::aacMedium, 1, fourCC("aac "), 0, 0, 0, 1024},
        {AudioFileFormat::alac, 2, fourCC("alac"), 3, 0, 0, 4096},
        {AudioFileFormat::wavFloat32, 0, fourCC("lpcm"), 9, 32, 0, 1},
        {AudioFileFormat::wavFloat32, 1073741823, fourCC("lpcm"), 9, 32, 4294967292u, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << brellin::audioFileFormatName(row.format) << " x" << row.channels);
        const brellin::AudioStreamDescription expected{
            .sampleRate = 44100.0,
            .formatID = row.formatID,
            .formatFlags = row.flags,
            .bytesPerPacket = row.bytesPerFrame,
            .framesPerPacket = row.framesPerPacket,
            .bytesPerFrame = row.bytesPerFrame,
            .channelsPerFrame = static_cast<std::uint32_t>(row.channels),
            .bitsPerChannel = row.bits,
            .reserved = 0,
        };
        EXPECT_EQ(brellin::streamDescription(row.format, row.channels, 44100.0), expected);
    }
}

TEST(AudioFileFormatDeathTest, StreamDescriptionRefusesFramesBeyond32Bits) {
    // One channel more than the largest row above: 1073741824 * 4 is 2^32, which no longer fits. A
    // negative count is refused with a different message. Each call ends the process, so it runs
    // in a child process and the test itself goes on.
    EXPECT_DEATH(brellin::streamDescription(AudioFileFormat::wavFloat32, 1073741824, 48000), "32 bits");
    EXPECT_DEATH(brellin::streamDescription(AudioFileFormat::wavInt16, -1, 48000), "channel count");
}

TEST(AudioFileFormatTest, EncoderSettingsLeaveEveryWritableFileAlone) {
    TempFolder folder;
    platform::SoundFileWriter writer;
    // The settings are applied to an open writer, so the test cannot go on without one.
    ASSERT_EQ(writer.create(folder / "settings.wav", platform::SoundFileContainer::wav,
                            platform::SoundFileEncoding::float32, 2, 48000),
              0);
    for (const auto format : brellin::allAudioFileFormats) {
        // Leaves out the AAC and ALAC formats, so seven formats are applied in turn to the same
        // open file.
        if (!brellin::isWritableOnPlatform(format)) continue;
        SCOPED_TRACE(brellin::audioFileFormatName(format));
        EXPECT_EQ(brellin::applyEncoderSettings(writer, format), 0);
    }
    const float frame[2] = {0.5f, -0.5f};
    // The count is in frames, not samples: one frame here is both floats. A write and a close that
    // still succeed show that the settings did no harm to the writer.
    EXPECT_EQ(writer.write(frame, 1), 0);
    EXPECT_EQ(writer.close(), 0);
}

}  // namespace fuzzmoor::test
