/*
 * Checks the RF64 writer by writing small files into a temporary folder and comparing what lands
 * on disk, byte by byte at fixed offsets, with values worked out by hand. The usual path is to
 * construct a writer, which puts down a 104-byte header, append interleaved floats, and close it,
 * which pads the data and fills in the sizes. A file is therefore read back only after close or
 * after the writer's scope has ended. Refused formats and failed I/O are expected as
 * RF64WriterError, while header fields out of range are expected to end the process. One test lets
 * libsndfile read the files as an independent judge.
 */
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "tests/BrellinSynth/AudioFiles/RiffTestBytes.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using brellin::AudioFileFormat;
using brellin::RF64Writer;
using brellin::RF64WriterError;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The explicit length is needed because the bytes include zeros; without it the string would end
// at the first one.
const std::string floatGuid("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
const std::string pcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// One header and what it should hold: sampleRate is what the caller asks for, writtenRate the
// whole number expected in the file. guid points at one of the constants above, which outlive the
// cases.
struct HeaderCase {
    AudioFileFormat format;
    int channels;
    double sampleRate;
    std::uint32_t writtenRate;
    std::uint32_t blockAlign;
    std::uint32_t bits;
    const std::string* guid;
};

}  // namespace

TEST(RF64WriterTest, HeaderFieldsFollowFormatChannelsAndRoundedRate) {
    // A half rounds up, so 44100.5 is written as 44101, while 44099.4 drops to 44099 and 0.4 to 0.
    // The last row reaches the top of the 16-bit block align: 21845 channels * 3 bytes = 65535.
    const HeaderCase cases[] = {
        {AudioFileFormat::rf64Int24, 2, 48000.0, 48000, 6, 24, &pcmGuid},
        {AudioFileFormat::rf64Float32, 1, 44100.5, 44101, 4, 32, &floatGuid},
        {AudioFileFormat::rf64Int24, 1, 44099.4, 44099, 3, 24, &pcmGuid},
        {AudioFileFormat::rf64Float32, 8, 96000.0, 96000, 32, 32, &floatGuid},
        {AudioFileFormat::rf64Int24, 21845, 0.4, 0, 65535, 24, &pcmGuid},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << brellin::audioFileFormatName(c.format) << " x" << c.channels << " @"
                                        << c.sampleRate);
        const auto path = folder / "header.wav";
        {
            RF64Writer writer(path, c.format, c.sampleRate, c.channels);
            EXPECT_EQ(writer.blockAlign(), static_cast<int>(c.blockAlign));
            EXPECT_EQ(writer.bytesPerSample(), static_cast<int>(c.bits / 8));
        }
        const auto bytes = readFileBytes(path);
        // Checked first and fatally, since the field reads below throw on offsets past the end.
        ASSERT_EQ(bytes.size(), 104u);
        EXPECT_EQ(tagAt(bytes, 0), "RF64");
        // The 32-bit size fields here and at offset 100 hold only a marker; the real sizes stand
        // in the 64-bit fields from offset 20 on.
        EXPECT_EQ(le32(bytes, 4), 0xFFFFFFFFu);
        EXPECT_EQ(tagAt(bytes, 8), "WAVE");
        EXPECT_EQ(tagAt(bytes, 12), "ds64");
        EXPECT_EQ(le32(bytes, 16), 28u);
        EXPECT_EQ(le64(bytes, 20), 96u);  // closed empty: header only
        EXPECT_EQ(le64(bytes, 28), 0u);
        EXPECT_EQ(le64(bytes, 36), 0u);
        EXPECT_EQ(le32(bytes, 44), 0u);
        EXPECT_EQ(tagAt(bytes, 48), "fmt ");
        EXPECT_EQ(le32(bytes, 52), 40u);
        EXPECT_EQ(le16(bytes, 56), 0xFFFEu);
        EXPECT_EQ(le16(bytes, 58), static_cast<std::uint32_t>(c.channels));
        EXPECT_EQ(le32(bytes, 60), c.writtenRate);
        // Bytes per second come from the rounded rate, not the requested one: 44101 * 4 = 176404
        // for the mono float case.
        EXPECT_EQ(le32(bytes, 64), c.writtenRate * c.blockAlign);
        EXPECT_EQ(le16(bytes, 68), c.blockAlign);
        EXPECT_EQ(le16(bytes, 70), c.bits);
        EXPECT_EQ(le16(bytes, 72), 22u);
        EXPECT_EQ(le16(bytes, 74), c.bits);
        EXPECT_EQ(le32(bytes, 76), 0u);
        EXPECT_EQ(bytes.substr(80, 16), *c.guid);
        EXPECT_EQ(tagAt(bytes, 96), "data");
        EXPECT_EQ(le32(bytes, 100), 0xFFFFFFFFu);
    }
}

TEST(RF64WriterTest, Int24SamplesClampRoundAndWriteNaNAsSilence) {
    TempFolder folder;
    const auto path = folder / "int24.wav";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Full scale is 8388607 on both sides, so -1.0 becomes -8388607, stored as 01 00 80, and
    // values beyond the range, infinity included, clamp to the same ends. 0.5 gives 4194303.5,
    // which rounds to 4194304 and is stored as 00 00 40.
    const std::vector<float> samples = {1.0f, -1.0f, 1.5f, -1.5f, 0.5f, nan, -inf, 1.0f / 8388607.0f * 2.5f};
    {
        RF64Writer writer(path, AudioFileFormat::rf64Int24, 48000, 1);
        writer.writeFloat32Interleaved(samples.data(), static_cast<std::int64_t>(samples.size()));
        writer.close();
    }
    const auto bytes = readFileBytes(path);
    const std::string expected("\xFF\xFF\x7F"
                               "\x01\x00\x80"
                               "\xFF\xFF\x7F"
                               "\x01\x00\x80"
                               "\x00\x00\x40"
                               "\x00\x00\x00"
                               "\x01\x00\x80"
                               "\x03\x00\x00",  // 2.5 rounds away from zero
                               24);
    // Eight samples of three bytes make 24, an even count, so no pad byte follows.
    ASSERT_EQ(bytes.size(), 104u + 24u);
    EXPECT_EQ(bytes.substr(104), expected);
}

TEST(RF64WriterTest, Float32SamplesAreStoredBitForBit) {
    TempFolder folder;
    const auto path = folder / "float.wav";
    const std::vector<float> samples = {0.25f, -3.5f, std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(), -0.0f, 1e-40f};
    {
        RF64Writer writer(path, AudioFileFormat::rf64Float32, 48000, 2);
        // The count is in frames: three frames of two channels use up the six samples.
        writer.writeFloat32Interleaved(samples.data(), 3);
    }
    const auto bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 104u + 24u);
    // Compares bytes rather than floats, because NaN never equals itself and -0.0 equals 0.0. The
    // -3.5 and the infinity show that this format is not clamped.
    EXPECT_EQ(std::memcmp(bytes.data() + 104, samples.data(), 24), 0);
}

TEST(RF64WriterTest, CloseAppendsPadAndPatchesTheSixtyFourBitSizes) {
    struct Case {
        AudioFileFormat format;
        int channels;
        std::vector<std::int64_t> writes;  // frames per call
        std::uint64_t riffSize, dataSize, sampleCount, fileLength;
    };
    // riffSize is 96 plus the data and its pad, and the file is 8 bytes longer than that. Writes
    // of 2, 0 and 3 mono int24 frames give 15 data bytes and one pad: 96 + 15 + 1 = 112, file
    // length 120. dataSize leaves the pad out, and sampleCount counts frames, so 42 bytes of
    // stereo int24 are 7.
    const Case cases[] = {
        {AudioFileFormat::rf64Int24, 1, {}, 96, 0, 0, 104},
        {AudioFileFormat::rf64Int24, 1, {1}, 100, 3, 1, 108},
        {AudioFileFormat::rf64Int24, 1, {2, 0, 3}, 112, 15, 5, 120},
        {AudioFileFormat::rf64Int24, 2, {3, 4}, 138, 42, 7, 146},
        {AudioFileFormat::rf64Float32, 3, {5, -2, 1}, 168, 72, 6, 176},
    };
    TempFolder folder;
    const std::vector<float> source(64, 0.125f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << brellin::audioFileFormatName(c.format) << " x" << c.channels
                                        << " data " << c.dataSize);
        const auto path = folder / "sizes.wav";
        RF64Writer writer(path, c.format, 44100, c.channels);
        std::int64_t frames = 0;
        for (const auto n : c.writes) {
            writer.writeFloat32Interleaved(source.data(), n);
            // A negative count must write nothing, so it adds nothing to the expected total
            // either: 5, -2 and 1 make 6 frames.
            frames += std::max<std::int64_t>(n, 0);
        }
        writer.writeFloat32Interleaved(nullptr, 4);  // nothing to write
        EXPECT_EQ(writer.framesWritten(), frames);
        EXPECT_EQ(writer.dataBytesWritten(), static_cast<std::int64_t>(c.dataSize));
        writer.close();
        EXPECT_TRUE(writer.isClosed());

        const auto bytes = readFileBytes(path);
        ASSERT_EQ(bytes.size(), c.fileLength);
        EXPECT_EQ(le64(bytes, 20), c.riffSize);
        EXPECT_EQ(le64(bytes, 28), c.dataSize);
        EXPECT_EQ(le64(bytes, 36), c.sampleCount);
        EXPECT_EQ(le32(bytes, 4), 0xFFFFFFFFu);
        EXPECT_EQ(le32(bytes, 100), 0xFFFFFFFFu);
        // The pad belongs to the file but not to the data size, so it can be seen only as the last
        // byte.
        if (c.dataSize % 2 == 1) {
            EXPECT_EQ(bytes.back(), '\0');
        }
    }
}

TEST(RF64WriterTest, ClosesOnceAndTheDestructorClosesAnOpenWriter) {
    TempFolder folder;
    const auto path = folder / "once.wav";
    const float sample = 0.5f;
    {
        RF64Writer writer(path, AudioFileFormat::rf64Int24, 48000, 1);
        writer.writeFloat32Interleaved(&sample, 1);
        writer.close();
        // Scribble over the patched sizes: a second close must not write again.
        auto bytes = readFileBytes(path);
        // Covers the three 64-bit sizes at offsets 20, 28 and 36, exactly what close fills in. If
        // the second close, or the destructor after it, patched again, the 0x55 bytes would be
        // gone.
        bytes.replace(20, 24, std::string(24, '\x55'));
        writeFileBytes(path, bytes);
        writer.close();
    }
    auto bytes = readFileBytes(path);
    EXPECT_EQ(bytes.size(), 108u);
    EXPECT_EQ(bytes.substr(20, 24), std::string(24, '\x55'));

    {
        // No close call this time: the destructor alone has to add the pad and fill in the sizes,
        // giving 96 + 3 + 1 = 100 for the first.
        RF64Writer writer(path, AudioFileFormat::rf64Int24, 48000, 1);
        writer.writeFloat32Interleaved(&sample, 1);
    }
    bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(le64(bytes, 20), 100u);
    EXPECT_EQ(le64(bytes, 28), 3u);
    EXPECT_EQ(le64(bytes, 36), 1u);
}

TEST(RF64WriterTest, RefusesOtherFormatsBeforeAnyFileExists) {
    TempFolder folder;
    const auto path = folder / "refused.wav";
    for (const auto format : brellin::allAudioFileFormats) {
        // Walks the full list of formats and skips those the writer takes, so a format added to
        // the list is covered without a change here.
        if (brellin::usesRF64Writer(format)) continue;
        SCOPED_TRACE(brellin::audioFileFormatName(format));
        try {
            RF64Writer writer(path, format, 48000, 2);
            ADD_FAILURE() << "accepted";
        } catch (const RF64WriterError& error) {
            EXPECT_EQ(error, RF64WriterError::unsupportedFormat(format));
            EXPECT_EQ(error.kind(), RF64WriterError::Kind::unsupportedFormat);
            EXPECT_EQ(error.format(), format);
            EXPECT_NE(std::string(error.what()).find(brellin::audioFileFormatName(format)), std::string::npos);
        }
        // Nothing in this test creates the path otherwise, so a file found here, even an empty
        // one, was made before the format was refused.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(RF64WriterTest, ReportsCreateAndWriteFailures) {
    TempFolder folder;
    const auto missing = folder / "no such folder" / "file.wav";
    try {
        RF64Writer writer(missing, AudioFileFormat::rf64Float32, 48000, 1);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const RF64WriterError& error) {
        EXPECT_EQ(error, RF64WriterError::cannotCreateFile(missing));
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
    }

    // A device that is always full takes the open but no byte of the header.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    try {
        // The constructor writes the header itself, so the full device is reported from here,
        // before a sample is written.
        RF64Writer writer("/dev/full", AudioFileFormat::rf64Int24, 48000, 1);
        ADD_FAILURE() << "wrote a header to a full device";
    } catch (const RF64WriterError& error) {
        EXPECT_EQ(error, RF64WriterError::writeFailed(ENOSPC));
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENOSPC)), std::string::npos);
    }
}

TEST(RF64WriterDeathTest, RefusesFieldsThatDoNotFitTheHeaderBeforeAnyFileExists) {
    struct Case {
        AudioFileFormat format;
        double sampleRate;
        int channels;
    };
    // The limits are those of the header fields. 16384 float channels need a block align of 65536,
    // one more than 16 bits hold, and 4294967295.5 would round to 2^32. A mono float rate of
    // 1073741824 fits its own field, but times 4 bytes it gives a byte rate of 2^32.
    const Case cases[] = {
        {AudioFileFormat::rf64Int24, 48000, 0},
        {AudioFileFormat::rf64Int24, 48000, -1},
        {AudioFileFormat::rf64Int24, 48000, 65536},
        {AudioFileFormat::rf64Float32, 48000, 16384},  // block align 65536
        {AudioFileFormat::rf64Float32, std::numeric_limits<double>::quiet_NaN(), 1},
        {AudioFileFormat::rf64Float32, -0.5, 1},
        {AudioFileFormat::rf64Float32, 4294967295.5, 1},
        {AudioFileFormat::rf64Float32, std::numeric_limits<double>::infinity(), 1},
        {AudioFileFormat::rf64Int24, 4294967295.0, 1},  // byte rate beyond 32 bits
        {AudioFileFormat::rf64Float32, 1073741824.0, 1},
    };
    TempFolder folder;
    const auto path = folder / "limits.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.sampleRate);
        // The constructor runs in a child process, which must die with RF64Writer in its error
        // output. The child shares the file system, so a file it made before dying would show in
        // the next check.
        EXPECT_DEATH(RF64Writer(path, c.format, c.sampleRate, c.channels), "RF64Writer");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The largest values that fit are taken.
    { RF64Writer widest(path, AudioFileFormat::rf64Float32, 1073741823.0, 1); }
    EXPECT_EQ(le32(readFileBytes(path), 64), 4294967292u);
}

TEST(RF64WriterTest, Int24WritesReuseTheirScratchOnceItIsLargeEnough) {
    TempFolder folder;
    RF64Writer writer(folder / "scratch.wav", AudioFileFormat::rf64Int24, 48000, 2);
    const std::vector<float> block(2 * 512, 0.25f);
    // The largest write of the test comes before the guard, so any growth of the scratch buffer is
    // done by then. The guard is declared after the writer and so goes first, which leaves the
    // writer's closing outside it.
    writer.writeFloat32Interleaved(block.data(), 512);
    AllocationGuard guard;
    // Sizes fall from 512 frames to 64, never above the first write.
    for (int i = 0; i < 8; ++i) writer.writeFloat32Interleaved(block.data(), 512 - 64 * i);
}

TEST(RF64WriterTest, LibsndfileReadsBothEncodingsBackToTheSamples) {
    TempFolder folder;
    const int channels = 2;
    const int frames = 1001;  // odd, so the int24 file carries a pad byte
    std::vector<float> samples(static_cast<std::size_t>(channels * frames));
    // The second channel runs at twice the frequency of the first, so swapped channels would not
    // match. A peak of 0.9 stays clear of clamping.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.9f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) * (1 + i % 2)));

    for (const auto format : {AudioFileFormat::rf64Float32, AudioFileFormat::rf64Int24}) {
        SCOPED_TRACE(brellin::audioFileFormatName(format));
        const auto path = folder / "outside.wav";
        {
            RF64Writer writer(path, format, 44100, channels);
            writer.writeFloat32Interleaved(samples.data(), 600);
            // Continues where the first call stopped. The pointer moves in floats, so 600 frames
            // of two channels are 1200 values, and 401 frames remain.
            writer.writeFloat32Interleaved(samples.data() + 600 * channels, frames - 600);
            writer.close();
        }
        const auto read = readWithLibsndfile(path);
        EXPECT_EQ(read.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
        EXPECT_EQ(read.format & SF_FORMAT_SUBMASK,
                  format == AudioFileFormat::rf64Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
        EXPECT_EQ(read.channels, channels);
        EXPECT_EQ(read.sampleRate, 44100);
        // Fatal on purpose: a refused file comes back with no frames and no samples, and the loop
        // below would index past the end.
        ASSERT_EQ(read.frames, frames);
        // Floats must come back exactly. Int24 rounds to whole steps, so one step of 1/8388608 is
        // allowed.
        const float step = format == AudioFileFormat::rf64Float32 ? 0.0f : 1.0f / 8388608.0f;
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(read.samples[i], samples[i], step) << "sample " << i;
    }
}

}  // namespace fuzzmoor::test
