/*
 * Checks the WAV writer and reader first apart and then together. Small helpers assemble RIFF
 * bytes by hand, so the writer's output is compared with known bytes and the reader is fed files
 * the writer would not produce. The later tests pass files from writer to reader, and to
 * libsndfile as an outside judge. Files live in a temporary folder per test, and writers sit in
 * inner blocks because the destructor finalizes the header, which must happen before the file is
 * read.
 */
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "tests/BrellinSynth/AudioFiles/RiffTestBytes.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using brellin::WavEncoding;
using brellin::WavFileError;
using brellin::WavFileReader;
using brellin::WavFileWriter;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Labels the failure traces. There is no default case, so a compiler with switch warnings on can
// point out an encoding that was added but not named here.
const char* nameOf(WavEncoding encoding) {
    switch (encoding) {
        case WavEncoding::float32: return "float32";
        case WavEncoding::int16: return "int16";
        case WavEncoding::int24: return "int24";
    }
    return "?";
}

// Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12. The braces pick the string
// constructor that takes a list of characters, so the result is two bytes long even when they are
// zero.
std::string u16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

// A declared size replaces the size field alone; payload and pad still follow the real length,
// which is how the tests make chunks that lie about themselves. Without it, "abcde" gives an
// 8-byte chunk header holding 5, five bytes and one pad byte, 14 in total.
std::string chunk(const std::string& id, const std::string& payload, std::optional<std::uint32_t> declared = {}) {
    std::string bytes = id + u32(declared.value_or(static_cast<std::uint32_t>(payload.size()))) + payload;
    if (payload.size() % 2 == 1) bytes += '\0';
    return bytes;
}

// The size counts "WAVE" and the chunks but not the eight bytes before them. Anything a caller
// appends to the result lies outside the declared RIFF size.
std::string riffFile(const std::string& chunks) { return "RIFF" + u32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

// Gives the 16-byte basic format. Stereo 16-bit at 44100 has a block align of 2 * 2 = 4 and a byte
// rate of 176400. The align is cut to 16 bits: 65535 channels of 24 bits need 196605 bytes per
// frame, but the field holds 65533.
std::string fmtPayload(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * (bits / 8));
    return u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
}

// Extends the basic 16 bytes to 40: a size field of 22, then 2 bytes of valid bits, 4 of channel
// mask and 16 of sub-format. The true format tag is the first two bytes of that sub-format. The
// literal needs its explicit length because it starts with zero bytes, where a plain C string
// would end.
std::string extensiblePayload(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t subFormat) {
    return fmtPayload(0xFFFE, channels, rate, bits) + u16(22) + u16(bits) + u32(0) + u16(subFormat) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

std::string int16Samples(std::initializer_list<std::int16_t> values) {
    std::string bytes;
    // The cast to unsigned keeps the two's complement bits, so -1 becomes FF FF.
    for (const auto v : values) bytes += u16(static_cast<std::uint16_t>(v));
    return bytes;
}

// Returns the samples interleaved, and lets the reader's errors reach the caller.
std::vector<float> readAll(const std::filesystem::path& path) {
    WavFileReader reader(path);
    return reader.read(reader.frameCount());
}

}  // namespace

TEST(WavFileWriterTest, GoldenInt16File) {
    TempFolder folder;
    const auto path = folder / "golden.wav";
    const float samples[] = {0.5f, -1.0f, 1.0f};
    {
        WavFileWriter writer(path, 1, 44100, WavEncoding::int16);
        writer.write(samples, 3);
        writer.finalize();
    }
    // The RIFF size is 36 header bytes after the size field plus 6 of data. Full scale is 32767
    // both ways, so -1.0 gives -32767 and not -32768, and 0.5 gives 16383.5, rounded to 16384.
    const std::string expected = "RIFF" + u32(42) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
                                 u32(88200) + u16(2) + u16(16) + "data" + u32(6) + int16Samples({16384, -32767, 32767});
    EXPECT_EQ(readFileBytes(path), expected);
}

TEST(WavFileWriterTest, GoldenFloat32Header) {
    TempFolder folder;
    const auto path = folder / "golden.wav";
    std::vector<float> samples(20, 0.25f);
    {
        // The header has room for a whole number of hertz, so 48000.4 is stored as 48000.
        WavFileWriter writer(path, 2, 48000.4, WavEncoding::float32);
        EXPECT_EQ(writer.headerByteCount(), 58);
        // The size field is the last four bytes of the 58-byte header, directly before the
        // samples.
        EXPECT_EQ(writer.dataChunkSizeOffset(), 54);
        writer.write(samples.data(), 10);
    }
    const auto bytes = readFileBytes(path);
    // The fact chunk counts frames, 10, not the 20 samples. The byte rate is 48000 * 8 = 384000,
    // and the RIFF size is the 138-byte file less 8. There is no finalize call in the block above,
    // so these sizes come from the destructor.
    const std::string header = "RIFF" + u32(130) + "WAVE" + "fmt " + u32(18) + u16(3) + u16(2) + u32(48000) +
                               u32(384000) + u16(8) + u16(32) + u16(0) + "fact" + u32(4) + u32(10) + "data" + u32(80);
    ASSERT_EQ(bytes.size(), 58u + 80u);
    EXPECT_EQ(bytes.substr(0, 58), header);
    // Float samples are stored as they are in memory, so this comparison relies on a little-endian
    // host.
    EXPECT_EQ(std::memcmp(bytes.data() + 58, samples.data(), 80), 0);
}

TEST(WavFileWriterTest, SizesAndPadAcrossEncodings) {
    struct Case {
        WavEncoding encoding;
        int channels;
        // Frame counts for successive write calls. Zero and negative counts must write nothing:
        // {4, -1, 6} in stereo float32 is 10 frames of 8 bytes, 80 in total.
        std::vector<std::int64_t> writes;
        std::uint32_t riffSize, dataSize, fileLength;
    };
    const Case cases[] = {
        {WavEncoding::int16, 1, {3}, 42, 6, 50},
        {WavEncoding::int24, 1, {1}, 40, 3, 48},          // odd: pad counted in RIFF only
        {WavEncoding::int24, 3, {1, 0, 2}, 64, 27, 72},
        {WavEncoding::int24, 2, {2}, 48, 12, 56},
        {WavEncoding::float32, 2, {4, -1, 6}, 130, 80, 138},
        {WavEncoding::float32, 1, {}, 50, 0, 58},
        {WavEncoding::int16, 5, {}, 36, 0, 44},
    };
    TempFolder folder;
    const std::vector<float> source(64, -0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << nameOf(c.encoding) << " x" << c.channels << " data " << c.dataSize);
        // The path is used again for each case, so the exact length check also shows that a new
        // writer discards the old contents: a 138-byte file is followed by one of 58.
        const auto path = folder / "sizes.wav";
        {
            WavFileWriter writer(path, c.channels, 44100, c.encoding);
            for (const auto n : c.writes) writer.write(source.data(), n);
            // Read before finalize, and without the pad: 27 for three frames of three 24-bit
            // channels, although the file then grows by 28.
            EXPECT_EQ(writer.dataBytesWritten(), c.dataSize);
            writer.finalize();
            EXPECT_TRUE(writer.isFinalized());
        }
        const auto bytes = readFileBytes(path);
        ASSERT_EQ(bytes.size(), c.fileLength);
        EXPECT_EQ(le32(bytes, 4), c.riffSize);
        const std::size_t dataSizeAt = c.encoding == WavEncoding::float32 ? 54 : 40;
        EXPECT_EQ(tagAt(bytes, dataSizeAt - 4), "data");
        EXPECT_EQ(le32(bytes, dataSizeAt), c.dataSize);
        if (c.encoding == WavEncoding::float32) {
            // The frame count in the fact chunk, which the integer formats do not have: 80 data
            // bytes in stereo are 80 / (4 * 2) = 10 frames.
            EXPECT_EQ(le32(bytes, 46), c.dataSize / (4 * c.channels));
        }
        if (c.dataSize % 2 == 1) {
            EXPECT_EQ(bytes.back(), '\0');
        }
    }
}

TEST(WavFileWriterTest, IntegerConversionScalesClampsAndSendsNaNToNegativeFullScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last two inputs land near a half step, one in each format, and expect rounding away from
    // zero. 2.5 / 32767 becomes 3 in 16 bits and 640 in 24; -2.5 / 8388607 becomes 0 in 16 bits
    // and -3 in 24.
    const std::vector<float> in = {1.0f, -1.0f, 0.5f, -2.0f, nan, inf, -inf, 0.0f, -0.25f,
                                   2.5f / 32767.0f, -2.5f / 8388607.0f};
    const std::vector<std::int32_t> int16Expected = {32767, -32767, 16384, -32767, -32767, 32767, -32767, 0, -8192, 3, 0};
    const std::vector<std::int32_t> int24Expected = {8388607, -8388607, 4194304, -8388607, -8388607, 8388607,
                                                     -8388607, 0, -2097152, 640, -3};
    TempFolder folder;
    for (const auto encoding : {WavEncoding::int16, WavEncoding::int24}) {
        SCOPED_TRACE(nameOf(encoding));
        const auto path = folder / "convert.wav";
        {
            WavFileWriter writer(path, 1, 48000, encoding);
            writer.write(in.data(), static_cast<std::int64_t>(in.size()));
        }
        const auto bytes = readFileBytes(path);
        const auto& expected = encoding == WavEncoding::int16 ? int16Expected : int24Expected;
        const int width = encoding == WavEncoding::int16 ? 2 : 3;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The sample's bytes go to the top of the 32-bit word, so the signed shift back down
            // copies the sign bit. For 24 bits, FD FF FF becomes 0xFFFFFD00, and shifting right by
            // 8 gives -3.
            std::uint32_t word = 0;
            for (int b = 0; b < width; ++b)
                word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(44 + i * width + b))) << (8 * b + 8 * (4 - width));
            EXPECT_EQ(static_cast<std::int32_t>(word) >> (8 * (4 - width)), expected[i]) << "sample " << i;
        }
    }
}

// The reader divides by 32768 or 8388608, one more than the writer's scale, so the lowest integer
// gives exactly -1.0 and the highest stays just below 1.0. Division by a power of two is exact for
// these values, which allows comparing with equality.
TEST(WavFileReaderTest, IntegerSamplesDivideByTheFullPowerOfTwo) {
    TempFolder folder;
    const auto int16Path = folder / "int16.wav";
    writeFileBytes(int16Path, riffFile(chunk("fmt ", fmtPayload(1, 1, 22050, 16)) +
                                       chunk("data", int16Samples({-32768, 32767, 1, 0}))));
    EXPECT_EQ(readAll(int16Path), (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f, 0.0f}));

    const auto int24Path = folder / "int24.wav";
    writeFileBytes(int24Path, riffFile(chunk("fmt ", fmtPayload(1, 1, 22050, 24)) +
                                       chunk("data", std::string("\x00\x00\x80\xFF\xFF\x7F\xFF\xFF\xFF", 9))));
    EXPECT_EQ(readAll(int24Path), (std::vector<float>{-1.0f, 8388607.0f / 8388608.0f, -1.0f / 8388608.0f}));
}

TEST(WavFileReaderTest, ReaderTable) {
    struct Case {
        const char* name;
        std::string bytes;
        // Set when the reader must refuse the file with this exact error. When empty, the file
        // must be read and the fields below describe the result.
        std::optional<WavFileError> error;
        WavEncoding encoding = WavEncoding::int16;
        int channels = 0;
        double sampleRate = 0;
        std::vector<float> samples = {};
    };
    const auto stereo16 = fmtPayload(1, 2, 44100, 16);
    const auto fourFrames = int16Samples({1, -1, 2, -2, 3, -3, 4, -4});
    const std::vector<float> fourFramesRead = {1 / 32768.f, -1 / 32768.f, 2 / 32768.f, -2 / 32768.f,
                                               3 / 32768.f, -3 / 32768.f, 4 / 32768.f, -4 / 32768.f};
    // The length is given because the first byte is zero, which would otherwise end the string.
    const std::string floatData = std::string("\x00\x00\x80\x3F\x00\x00\x00\xBF", 8);  // 1.0, -0.5
    // Some rows depend on their sizes. The data chunk declaring 1000 bytes holds 19, and 19 / 4
    // leaves four whole frames. The extensible format cut to 24 bytes stops right before its
    // sub-format, so the error reports the outer tag 0xFFFE. The odd "LIST" chunk has its three
    // bytes but the file ends where its pad belongs. With 65535 channels of 24 bits, six bytes of
    // data are less than one frame, so the file opens with no frames.
    const Case cases[] = {
        {"eleven bytes", std::string("RIFF\x04\x00\x00\x00WAV", 11), WavFileError::truncated()},
        {"not RIFF", "RIFX" + u32(4) + "WAVE" + chunk("fmt ", stereo16), WavFileError::notWave()},
        {"not WAVE", "RIFF" + u32(4) + "AVI " + chunk("fmt ", stereo16), WavFileError::notWave()},
        {"data before fmt", riffFile(chunk("data", fourFrames) + chunk("fmt ", stereo16)), WavFileError::truncated()},
        {"no data chunk", riffFile(chunk("fmt ", stereo16)), WavFileError::truncated()},
        {"fmt shorter than 16", riffFile(chunk("fmt ", stereo16.substr(0, 14)) + chunk("data", fourFrames)),
         WavFileError::truncated()},
        {"plain", riffFile(chunk("fmt ", stereo16) + chunk("data", fourFrames)), {}, WavEncoding::int16, 2, 44100,
         fourFramesRead},
        {"foreign chunks, one odd-sized with its pad",
         riffFile(chunk("fmt ", stereo16) + chunk("LIST", "abcde") + chunk("junk", "xy") + chunk("data", fourFrames)),
         {}, WavEncoding::int16, 2, 44100, fourFramesRead},
        {"data size beyond the file: whole frames only",
         riffFile(chunk("fmt ", stereo16) + chunk("data", fourFrames + "\x05\x00\x06", 1000)), {}, WavEncoding::int16,
         2, 44100, fourFramesRead},
        {"extensible float", riffFile(chunk("fmt ", extensiblePayload(1, 96000, 32, 3)) + chunk("data", floatData)),
         {}, WavEncoding::float32, 1, 96000, {1.0f, -0.5f}},
        {"extensible PCM 24", riffFile(chunk("fmt ", extensiblePayload(1, 8000, 24, 1)) +
                                       chunk("data", std::string("\x00\x00\x40", 3))),
         {}, WavEncoding::int24, 1, 8000, {0.5f}},
        {"extensible cut short of its sub-format",
         riffFile(chunk("fmt ", extensiblePayload(1, 8000, 32, 3).substr(0, 24)) + chunk("data", floatData)),
         WavFileError::unsupportedFormat(0xFFFE, 32)},
        {"PCM 8 bits", riffFile(chunk("fmt ", fmtPayload(1, 1, 8000, 8)) + chunk("data", "ab")),
         WavFileError::unsupportedFormat(1, 8)},
        {"PCM 32 bits", riffFile(chunk("fmt ", fmtPayload(1, 1, 8000, 32)) + chunk("data", floatData)),
         WavFileError::unsupportedFormat(1, 32)},
        {"float 64 bits", riffFile(chunk("fmt ", fmtPayload(3, 1, 8000, 64)) + chunk("data", floatData)),
         WavFileError::unsupportedFormat(3, 64)},
        {"later fmt replaces the earlier",
         riffFile(chunk("fmt ", fmtPayload(1, 1, 8000, 8)) + chunk("fmt ", fmtPayload(3, 1, 32000, 32)) +
                  chunk("data", floatData)),
         {}, WavEncoding::float32, 1, 32000, {1.0f, -0.5f}},
        {"long fmt: the rest is skipped",
         riffFile(chunk("fmt ", stereo16 + std::string(85, '\x7F')) + chunk("data", fourFrames)), {},
         WavEncoding::int16, 2, 44100, fourFramesRead},
        {"fmt claiming 4 GiB", riffFile(chunk("fmt ", stereo16, 0xFFFFFFF0u) + chunk("data", fourFrames)),
         WavFileError::truncated()},
        {"foreign chunk claiming more than remains",
         riffFile(chunk("fmt ", stereo16) + chunk("LIST", "abcd", 4000) + chunk("data", fourFrames)),
         WavFileError::truncated()},
        {"odd foreign chunk whose pad would pass the end",
         riffFile(chunk("fmt ", stereo16)) + "LIST" + u32(3) + "abc", WavFileError::truncated()},
        {"header cut inside a chunk header", riffFile(chunk("fmt ", stereo16)) + "da", WavFileError::truncated()},
        {"no channels", riffFile(chunk("fmt ", fmtPayload(1, 0, 8000, 16)) + chunk("data", fourFrames)),
         WavFileError::noAudioLayout(0, 8000)},
        {"a rate of 0 Hz", riffFile(chunk("fmt ", fmtPayload(1, 2, 0, 16)) + chunk("data", fourFrames)),
         WavFileError::noAudioLayout(2, 0)},
        {"huge channel count against a 0xFFFFFFFF data size",
         riffFile(chunk("fmt ", fmtPayload(1, 65535, 8000, 24)) + chunk("data", "abcdef", 0xFFFFFFFFu)), {},
         WavEncoding::int24, 65535, 8000, {}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "case.wav";
        writeFileBytes(path, c.bytes);
        try {
            WavFileReader reader(path);
            // The message is built when the assertion fails, so the error is dereferenced just
            // when it is present.
            ASSERT_FALSE(c.error) << "read, expected: " << c.error->what();
            EXPECT_EQ(reader.encoding(), c.encoding);
            EXPECT_EQ(reader.channels(), c.channels);
            EXPECT_EQ(reader.sampleRate(), c.sampleRate);
            // The table lists single samples, so eight of them in stereo are four frames.
            const auto frames = c.channels > 0 ? static_cast<std::int64_t>(c.samples.size()) / c.channels : 0;
            EXPECT_EQ(reader.frameCount(), frames);
            // Asks for far more frames than the table's files hold, and expects the ones present
            // instead of an error or padding.
            EXPECT_EQ(reader.read(1 << 20), c.samples);
            EXPECT_EQ(reader.framesRemaining(), 0);
            // At the end of the data a further read returns nothing and does not throw.
            EXPECT_TRUE(reader.read(16).empty());
        } catch (const WavFileError& error) {
            // An assertion rather than an expectation, because the next line dereferences the
            // expected error.
            ASSERT_TRUE(c.error) << "refused: " << error.what();
            EXPECT_EQ(error, *c.error) << error.what();
        }
    }
}

TEST(WavFileReaderTest, ParsingSizesNothingFromTheHeader) {
    // A long "fmt " chunk and a data size far past the file: the parse keeps
    // what it needs in fixed storage, so nothing the header claims is allocated.
    TempFolder folder;
    const auto path = folder / "claims.wav";
    writeFileBytes(path, riffFile(chunk("fmt ", fmtPayload(1, 2, 44100, 24) + std::string(4000, '\x11')) +
                                  chunk("data", std::string(6 * 5, '\x01'), 0xFFFFFFFFu)));
    // Declared outside the guard so that it outlives it; emplace then builds the reader in place,
    // which leaves the parse itself as the work being watched.
    std::optional<WavFileReader> reader;
    {
        AllocationGuard guard;
        reader.emplace(path);
    }
    // The 30 data bytes present make five frames of 6 bytes, whatever the size field says.
    EXPECT_EQ(reader->frameCount(), 5);
}

TEST(WavFileReaderTest, ReadsInPiecesAndSkips) {
    TempFolder folder;
    const auto path = folder / "pieces.wav";
    std::vector<float> samples(2 * 100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 256.0f;
    {
        WavFileWriter writer(path, 2, 48000, WavEncoding::float32);
        writer.write(samples.data(), 100);
    }
    WavFileReader reader(path);
    EXPECT_EQ(reader.bytesPerFrame(), 8);
    auto first = reader.read(30);
    EXPECT_EQ(first, std::vector<float>(samples.begin(), samples.begin() + 60));
    // Zero and negative skips must leave the position alone. After 30 frames read and 50 skipped,
    // 20 of the 100 remain, starting at sample 160.
    reader.skip(0);
    reader.skip(-5);
    reader.skip(50);
    EXPECT_EQ(reader.framesRemaining(), 20);
    EXPECT_TRUE(reader.read(0).empty());
    auto rest = reader.read(1000);
    EXPECT_EQ(rest, std::vector<float>(samples.begin() + 160, samples.end()));
    // Skipping past the end stops at the end, so the remaining count does not go below zero.
    reader.skip(10);
    EXPECT_EQ(reader.framesRemaining(), 0);
}

TEST(WavFileReaderTest, ShortDataAndFileErrors) {
    TempFolder folder;
    const auto missing = folder / "missing.wav";
    try {
        WavFileReader reader(missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::cannotOpen(missing));
    }

    // A folder opens but cannot be read: the system's own text comes through.
    try {
        WavFileReader reader(folder.path());
        ADD_FAILURE() << "read a folder";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::ioFailure(std::strerror(EISDIR)));
    }

    // The file shrinks after the header was parsed: reading the lost frames is truncated.
    const auto path = folder / "shrinks.wav";
    writeFileBytes(path, riffFile(chunk("fmt ", fmtPayload(1, 1, 8000, 16)) + chunk("data", int16Samples({1, 2, 3, 4}))));
    WavFileReader reader(path);
    ASSERT_EQ(reader.frameCount(), 4);
    // Keeps the 44-byte header and two of the four frames. The open reader still counts four, so
    // the read runs into the missing ones and must throw instead of returning a short result.
    std::filesystem::resize_file(path, 44 + 4);
    try {
        (void)reader.read(4);
        ADD_FAILURE() << "read frames that are gone";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::truncated());
    }
}

TEST(WavFileWriterTest, FinalizesOnceAndTheDestructorFinalizes) {
    TempFolder folder;
    const auto path = folder / "once.wav";
    const float samples[] = {0.1f, 0.2f, 0.3f};
    {
        WavFileWriter writer(path, 1, 48000, WavEncoding::int24);
        writer.write(samples, 3);
        writer.finalize();
        auto bytes = readFileBytes(path);
        // 44 header bytes, 9 of data and one pad byte.
        ASSERT_EQ(bytes.size(), 54u);
        // Overwrites the RIFF size on disk, so that a second attempt to write the true value, 46,
        // would be noticed. The check after the block covers both the repeated finalize and the
        // destructor that follows it.
        bytes.replace(4, 4, "\x55\x55\x55\x55");
        writeFileBytes(path, bytes);
        writer.finalize();
        EXPECT_TRUE(writer.isFinalized());
    }
    EXPECT_EQ(le32(readFileBytes(path), 4), 0x55555555u);

    {
        WavFileWriter writer(path, 1, 48000, WavEncoding::int24);
        writer.write(samples, 3);
    }
    const auto bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 54u);
    // The RIFF size of 46 includes the pad, while the data size of 9 does not.
    EXPECT_EQ(le32(bytes, 4), 46u);
    EXPECT_EQ(le32(bytes, 40), 9u);
}

TEST(WavFileWriterTest, RefusesARiffSizeBeyond32Bits) {
    // The null device takes any amount of data at no cost, so the byte count
    // reaches the limit without 4 GiB ever touching a disk.
    if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no /dev/null here";
    const std::int64_t chunkFrames = 1 << 18;
    const std::vector<float> block(chunkFrames, 0.0f);
    // 4294967244 data bytes: RIFF size 4294967294, the largest a float32 mono file reaches.
    const std::int64_t largestFrames = 4294967244 / 4;
    auto writeFrames = [&](WavFileWriter& writer, std::int64_t frames) {
        // The last write takes what is left. The largest count, 1073741811 frames, needs 4096
        // writes, the last one of 262131 frames.
        for (; frames > 0; frames -= chunkFrames) writer.write(block.data(), std::min(frames, chunkFrames));
    };
    {
        WavFileWriter writer("/dev/null", 1, 48000, WavEncoding::float32);
        writeFrames(writer, largestFrames);
        writer.finalize();
        EXPECT_TRUE(writer.isFinalized());
    }
    WavFileWriter writer("/dev/null", 1, 48000, WavEncoding::float32);
    // One frame more makes 4294967248 data bytes, and the 50 header bytes counted in the RIFF size
    // bring it to 4294967298. The writes stand outside the try block, since the size is refused at
    // finalize and not while writing.
    writeFrames(writer, largestFrames + 1);
    try {
        writer.finalize();
        ADD_FAILURE() << "finalised a RIFF size of 2^32 + 2";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::fileTooLarge(4294967298));
    }
    // A refused finalize leaves the writer unfinalized, so its destructor later runs in that state
    // and must not let an exception out.
    EXPECT_FALSE(writer.isFinalized());
}

TEST(WavFileWriterTest, CreateAndHeaderFailures) {
    TempFolder folder;
    // The writer must not create the missing parent folder itself.
    const auto missing = folder / "no such folder" / "file.wav";
    try {
        WavFileWriter writer(missing, 1, 48000, WavEncoding::int16);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::cannotCreate(missing));
    }
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // A device that is always full opens but takes no header: the file was never made.
    try {
        WavFileWriter writer("/dev/full", 1, 48000, WavEncoding::int16);
        ADD_FAILURE() << "wrote a header to a full device";
    } catch (const WavFileError& error) {
        EXPECT_EQ(error, WavFileError::cannotCreate("/dev/full"));
    }
}

TEST(WavFileWriterDeathTest, RefusesFieldsThatDoNotFitTheHeaderBeforeAnyFileExists) {
    struct Case {
        WavEncoding encoding;
        double sampleRate;
        int channels;
    };
    // Sample rates are judged after rounding to whole hertz: -0.6 becomes -1 and 4294967295.5
    // becomes 2^32, and neither fits an unsigned 32-bit field.
    const Case cases[] = {
        {WavEncoding::int16, 48000, 0},
        {WavEncoding::int16, 48000, 65536},
        {WavEncoding::float32, 48000, 16384},  // block align 65536
        {WavEncoding::int24, 48000, 21846},    // block align 65538
        {WavEncoding::int16, std::numeric_limits<double>::quiet_NaN(), 1},
        {WavEncoding::int16, -0.6, 1},
        {WavEncoding::int16, 4294967295.5, 1},
        {WavEncoding::int16, 2147483648.0, 1},  // byte rate 2^32
    };
    TempFolder folder;
    const auto path = folder / "limits.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << nameOf(c.encoding) << " " << c.channels << " channels at " << c.sampleRate);
        // The constructor runs in a child process that must die with a message containing the
        // class name, so the loop carries on here. A file the child had created would still be on
        // disk, which the next check would find.
        EXPECT_DEATH(WavFileWriter(path, c.channels, c.sampleRate, c.encoding), "WavFileWriter");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    { WavFileWriter widest(path, 1, 2147483647.0, WavEncoding::int16); }
    // The highest mono 16-bit rate that is accepted: 2147483647 * 2 = 4294967294 still fits the
    // byte rate field at offset 28.
    EXPECT_EQ(le32(readFileBytes(path), 28), 4294967294u);
}

TEST(WavFileTest, RoundTripsThroughOurReaderAndLibsndfile) {
    const int channels = 3;
    const int frames = 777;
    std::vector<float> samples(static_cast<std::size_t>(channels * frames));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.95f * static_cast<float>(std::sin(0.013 * static_cast<double>(i) * (1 + i % 3)));
    // Puts both full-scale extremes into the data, which the sine at 0.95 does not reach.
    samples[0] = 1.0f;
    samples[1] = -1.0f;

    TempFolder folder;
    for (const auto encoding : {WavEncoding::int16, WavEncoding::int24, WavEncoding::float32}) {
        SCOPED_TRACE(nameOf(encoding));
        const auto path = folder / "roundtrip.wav";
        {
            WavFileWriter writer(path, channels, 22050, encoding);
            writer.write(samples.data(), 500);
            // The second write continues at frame 500, so the offset is multiplied by the channel
            // count. Together the two calls give 777 frames.
            writer.write(samples.data() + 500 * channels, frames - 500);
        }
        // Integers are written at 32767 (or 8388607) to full scale and read
        // back over 32768 (or 8388608), so what returns is the sample scaled
        // by that ratio, to within one step (half a step of rounding, plus the
        // single-precision product, whose last bit is already half a step at 24 bits).
        const double fullScale = encoding == WavEncoding::int16   ? 32768.0
                                 : encoding == WavEncoding::int24 ? 8388608.0
                                                                  : 0.0;
        // For 16 bits 1.0 should come back as 32767 / 32768, and for float32 the sample is
        // expected unchanged with a tolerance of zero.
        auto expected = [&](float s) { return fullScale > 0 ? s * (fullScale - 1) / fullScale : double(s); };
        const double tolerance = fullScale > 0 ? 1.0 / fullScale : 0.0;
        WavFileReader reader(path);
        EXPECT_EQ(reader.encoding(), encoding);
        EXPECT_EQ(reader.channels(), channels);
        EXPECT_EQ(reader.sampleRate(), 22050);
        ASSERT_EQ(reader.frameCount(), frames);
        const auto ours = reader.read(frames);

        const auto outside = readWithLibsndfile(path);
        EXPECT_EQ(outside.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(outside.format & SF_FORMAT_SUBMASK, encoding == WavEncoding::int16   ? SF_FORMAT_PCM_16
                                                      : encoding == WavEncoding::int24 ? SF_FORMAT_PCM_24
                                                                                       : SF_FORMAT_FLOAT);
        EXPECT_EQ(outside.channels, channels);
        EXPECT_EQ(outside.sampleRate, 22050);
        ASSERT_EQ(outside.frames, frames);
        ASSERT_EQ(ours.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_NEAR(ours[i], expected(samples[i]), tolerance) << "ours, sample " << i;
            // Exact equality, unlike the check above: both readers start from the same stored
            // integers or floats, so they must agree to the last bit.
            ASSERT_EQ(outside.samples[i], ours[i]) << "libsndfile, sample " << i;
        }
    }
}

TEST(WavFileTest, SteadyWritesAndReadsDoNotAllocate) {
    TempFolder folder;
    const auto path = folder / "steady.wav";
    const std::vector<float> block(2 * 256, 0.5f);
    std::vector<float> into(block.size());
    for (const auto encoding : {WavEncoding::int16, WavEncoding::int24, WavEncoding::float32}) {
        SCOPED_TRACE(nameOf(encoding));
        {
            WavFileWriter writer(path, 2, 48000, encoding);
            // A first write of the largest size, outside the guard, lets the writer set up what it
            // needs. The guarded writes go from 256 frames down to 144, so none is larger.
            writer.write(block.data(), 256);
            AllocationGuard guard;
            for (int i = 0; i < 8; ++i) writer.write(block.data(), 256 - 16 * i);
        }
        WavFileReader reader(path);
        reader.read(into.data(), 256);
        // Again the first read is the largest. Of the 1856 frames written 1600 remain, which is
        // eight reads of 200 and then a zero that ends the loop. The guard is destroyed before the
        // reader, so closing the file is not watched.
        AllocationGuard guard;
        while (reader.read(into.data(), 200) > 0) {
        }
    }
}

}  // namespace fuzzmoor::test
