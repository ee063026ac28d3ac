/*
 * Writes sample files with SoundFileWriter and reads them back with SoundFileReader, checking both
 * the decoded samples and, for some containers, the raw header bytes. Most tests go through the
 * same path: testFrames makes interleaved samples, writeFile creates, writes and closes a file in
 * a temporary folder, and readAll fetches everything in one read. Counts passed to read, write and
 * seek are in frames, while the vectors hold frames times channels. A file has to be closed by its
 * writer before a reader opens it.
 */
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using platform::SoundFileContainer;
using platform::SoundFileEncoding;
using platform::SoundFileReader;
using platform::SoundFileWriter;

namespace fuzzmoor::test {
namespace fs = std::filesystem;

namespace {

// A two-channel ramp with distinct channels, inside full scale and covering
// both signs, including the integer extremes' neighbourhood.
std::vector<float> testFrames(int frames, int channels) {
    // Channel 0 peaks just under 1 so that integer encodings need no clipping, and the others stay
    // at a quarter. The phase shift of c radians makes channels of equal level differ too, so
    // swapped channels would show.
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f * channels + c)] =
                static_cast<float>(std::sin(0.37 * f + c) * (c == 0 ? 0.999 : 0.25));
    return samples;
}

// The frame count is derived from the vector: 602 samples in 2 channels make 301 frames. The size
// must be a multiple of the channel count, or the remainder is left out. A failed ASSERT leaves
// only this helper.
void writeFile(const fs::path& path, SoundFileContainer container, SoundFileEncoding encoding,
               const std::vector<float>& samples, int channels, double rate) {
    SoundFileWriter writer;
    ASSERT_EQ(writer.create(path, container, encoding, channels, rate), 0);
    ASSERT_EQ(writer.write(samples.data(), static_cast<std::int64_t>(samples.size()) / channels), 0);
    ASSERT_EQ(writer.close(), 0);
    EXPECT_FALSE(writer.isOpen());
}

// Relies on info() for both the buffer size and the request, so the reader must be open and still
// at its first frame.
std::vector<float> readAll(SoundFileReader& reader) {
    std::vector<float> all(static_cast<std::size_t>(reader.info().frames * reader.info().channels));
    const std::int64_t got = reader.read(all.data(), reader.info().frames);
    EXPECT_EQ(got, reader.info().frames);
    return all;
}

// Each byte goes through uint8_t first, since a plain char may be signed and 0x80 would otherwise
// spread ones over the higher bits. The bytes 00 00 00 03 give 3. The caller must make sure that
// four bytes exist from this position.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

}  // namespace

TEST(SoundFileTest, RoundTripsEveryWrittenEncodingWithoutRateConversion) {
    struct Case {
        const char* name;
        SoundFileContainer container;
        SoundFileEncoding encoding;
        int expectedFormat;
        int bytesPerSample;
        double rate;
        float tolerance;
    };
    // The tolerance is one step of the integer format, 1/32768 for 16 bits and 1/8388608 for 24,
    // and zero for float, which must come back unchanged. The rates all differ, so a rate forced
    // to a common value would be noticed.
    const Case cases[] = {
        {"wav16", SoundFileContainer::wav, SoundFileEncoding::int16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
         1.0f / 32768},
        {"wav24", SoundFileContainer::wav, SoundFileEncoding::int24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3, 22050,
         1.0f / 8388608},
        {"wavfloat", SoundFileContainer::wav, SoundFileEncoding::float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4, 96000, 0},
        {"aiff", SoundFileContainer::aiff, SoundFileEncoding::float32, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 4, 48000, 0},
        {"caf", SoundFileContainer::caf, SoundFileEncoding::float32, SF_FORMAT_CAF | SF_FORMAT_FLOAT, 4, 11025, 0},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All containers share one extension, so the format found below has to come from the
        // container argument and not from the name.
        const auto path = folder / (std::string(c.name) + ".snd");
        const auto samples = testFrames(301, 2);
        writeFile(path, c.container, c.encoding, samples, 2, c.rate);

        SoundFileReader reader;
        ASSERT_EQ(reader.open(path), 0);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.info().channels, 2);
        EXPECT_EQ(reader.info().sampleRate, c.rate);
        EXPECT_EQ(reader.info().frames, 301);
        // The format word can also carry byte-order bits; the mask keeps only container and
        // encoding.
        EXPECT_EQ(reader.info().format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expectedFormat);
        EXPECT_EQ(reader.info().bytesPerSample, c.bytesPerSample);
        const auto back = readAll(reader);
        float worst = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::fabs(back[i] - samples[i]));
        EXPECT_LE(worst, c.tolerance);
        float end[2];
        // At the end of the file read() returns 0, which is distinct from the negative result of a
        // reader that is not open.
        EXPECT_EQ(reader.read(end, 1), 0);
    }
}

TEST(SoundFileTest, FloatContainersCarryTheirByteOrder) {
    TempFolder folder;
    // These values are exact in binary, so their bytes are known: 0.5 is 3f000000, -0.25 is
    // be800000 and 1.0 is 3f800000.
    const std::vector<float> samples = {0.5f, -0.25f, 0.0f, 1.0f};

    // AIFF with float samples must be an AIFF-C file, big-endian 32-bit float.
    writeFile(folder / "a.aif", SoundFileContainer::aiff, SoundFileEncoding::float32, samples, 1, 48000);
    const auto aiff = readFileBytes(folder / "a.aif");
    ASSERT_GE(aiff.size(), 12u);
    EXPECT_EQ(aiff.substr(0, 4), "FORM");
    EXPECT_EQ(aiff.substr(8, 4), "AIFC");
    const auto comm = aiff.find("COMM");
    // Must stop here if the chunk is absent: adding 8 to npos wraps round to a small offset, and
    // the checks below would read unrelated bytes.
    ASSERT_NE(comm, std::string::npos);
    // The chunk's id and size take 8 bytes, so its first field starts at 8. The explicit length 2
    // is needed because the literal begins with a zero byte, which would otherwise end the string.
    EXPECT_EQ(aiff.substr(comm + 8, 2), std::string("\0\1", 2));  // one channel
    EXPECT_EQ(aiff.substr(comm + 14, 2), std::string("\0\x20", 2));  // 32 bits
    EXPECT_EQ(aiff.substr(comm + 26, 4), "FL32");
    const auto sound = aiff.find("SSND");
    ASSERT_NE(sound, std::string::npos);
    // The samples follow 16 bytes after the tag: id, size, offset and block size, 4 bytes each.
    EXPECT_EQ(aiff.substr(sound + 16, 16),
              std::string("\x3f\0\0\0\xbe\x80\0\0\0\0\0\0\x3f\x80\0\0", 16));

    // CAF: the description chunk comes first; its flags say float (1) and
    // little-endian (2).
    writeFile(folder / "c.caf", SoundFileContainer::caf, SoundFileEncoding::float32, samples, 1, 48000);
    const auto caf = readFileBytes(folder / "c.caf");
    // 36 bytes cover the furthest header field read below, the four flag bytes at 32.
    ASSERT_GE(caf.size(), 36u);
    EXPECT_EQ(caf.substr(0, 4), "caff");
    EXPECT_EQ(caf.substr(8, 4), "desc");
    EXPECT_EQ(caf.substr(28, 4), "lpcm");
    // 1 for float plus 2 for little-endian gives 3. The flags field itself is stored big-endian,
    // unlike the samples it describes.
    EXPECT_EQ(bigEndian32(caf, 32), 3u);
    const auto data = caf.find("data");
    ASSERT_NE(data, std::string::npos);
    // Here 16 bytes are the 4-byte id, an 8-byte size and a 4-byte edit count. The samples are the
    // same as in the AIFF check with each group of four bytes reversed.
    EXPECT_EQ(caf.substr(data + 16, 16),
              std::string("\0\0\0\x3f\0\0\x80\xbe\0\0\0\0\0\0\x80\x3f", 16));
}

// The library would add a PEAK chunk stamped with the time of writing, so
// the same samples written a second apart would give different files.
TEST(SoundFileTest, FloatFilesHoldNothingOfWhenTheyWereWritten) {
    TempFolder folder;
    const auto samples = testFrames(64, 4);
    for (const auto& [name, container] : {std::pair{"f.wav", SoundFileContainer::wav},
                                          std::pair{"f.aif", SoundFileContainer::aiff}}) {
        SCOPED_TRACE(name);
        writeFile(folder / name, container, SoundFileEncoding::float32, samples, 4, 48000);
        // Looking for the tag in the whole file takes the place of writing twice a second apart,
        // so the test need not wait.
        EXPECT_EQ(readFileBytes(folder / name).find("PEAK"), std::string::npos);
    }
}

TEST(SoundFileTest, IntegerEncodingsClipInsteadOfWrapping) {
    TempFolder folder;
    // Wrapping would be plain to see: 1.5 scaled by 32768 is 49152, which as a 16-bit value
    // becomes -16384 and reads back as -0.5, while 4.0 would become 0.
    const std::vector<float> loud = {1.5f, -1.5f, 4.0f, -4.0f};
    for (const auto encoding : {SoundFileEncoding::int16, SoundFileEncoding::int24}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const auto path = folder / "loud.wav";
        writeFile(path, SoundFileContainer::wav, encoding, loud, 1, 48000);
        SoundFileReader reader;
        ASSERT_EQ(reader.open(path), 0);
        const auto back = readAll(reader);
        for (std::size_t i = 0; i < loud.size(); ++i) {
            // The largest positive 16-bit sample reads as 32767/32768, about 0.99997, so the limit
            // cannot be 1.
            EXPECT_GT(std::fabs(back[i]), 0.9999f) << i;
            EXPECT_EQ(std::signbit(back[i]), std::signbit(loud[i])) << i;
        }
    }
}

TEST(SoundFileTest, RefusesWhatItCannotWriteBeforeAnyFileExists) {
    struct Case {
        const char* name;
        SoundFileContainer container;
        SoundFileEncoding encoding;
        int channels;
        double rate;
    };
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // rate <= 0 would let it pass.
    const double nan = std::nan("");
    // In the last two rows the rate alone fits in 32 bits and the product does not: 1e9 x 2
    // channels x 4 bytes is 8e9, and 2e8 x 8 x 3 is 4.8e9, against a limit of about 4.29e9. At 2
    // bytes per sample the latter would be 3.2e9 and fit, so the sample width has to enter the
    // check.
    const Case cases[] = {
        {"aiff int16", SoundFileContainer::aiff, SoundFileEncoding::int16, 1, 48000},
        {"caf int24", SoundFileContainer::caf, SoundFileEncoding::int24, 1, 48000},
        {"no channels", SoundFileContainer::wav, SoundFileEncoding::float32, 0, 48000},
        {"zero rate", SoundFileContainer::wav, SoundFileEncoding::float32, 1, 0},
        {"NaN rate", SoundFileContainer::wav, SoundFileEncoding::float32, 1, nan},
        {"huge rate", SoundFileContainer::wav, SoundFileEncoding::int16, 1, 1e12},
        // A WAV header holds the bytes per second in 32 bits as well.
        {"byte rate past 32 bits", SoundFileContainer::wav, SoundFileEncoding::float32, 2, 1e9},
        {"byte rate past 32 bits, 24-bit", SoundFileContainer::wav, SoundFileEncoding::int24, 8, 2e8},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFileWriter writer;
        const int status = writer.create(folder / "x.wav", c.container, c.encoding, c.channels, c.rate);
        EXPECT_NE(status, 0);
        EXPECT_FALSE(writer.isOpen());
        // The cases share one path, so a file created by a refused call would be found here.
        EXPECT_FALSE(fs::exists(folder / "x.wav"));
        // With no file open, write() must report an error without touching the null pointer.
        EXPECT_NE(writer.write(nullptr, 1), 0);
    }
    SoundFileWriter writer;
    // The format is valid this time; the failure comes from the folder that does not exist.
    EXPECT_NE(writer.create(folder / "missing" / "x.wav", SoundFileContainer::wav, SoundFileEncoding::int16, 1,
                            48000),
              0);
}

TEST(SoundFileTest, OpenFailuresReportANonZeroStatusWithText) {
    TempFolder folder;
    {
        // The enclosing block closes the named stream below before any reader opens the files; the
        // unnamed ones close at the end of their own statements.
        std::ofstream(folder / "garbage.wav") << "this is not audio at all, just some words";
        // The start of an MPEG-4 audio file: libsndfile has no decoder for it.
        std::ofstream m4a(folder / "song.m4a", std::ios::binary);
        // The leading size field, 0x20, is 32 and matches the length of this array, so the header
        // box is complete.
        const char header[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0, 0, 0,
                               'M', '4', 'A', ' ', 'm', 'p', '4', '2', 'i', 's', 'o', 'm', 0, 0, 0, 0};
        m4a.write(header, sizeof header);
        std::ofstream(folder / "empty.wav");
    }
    for (const char* name : {"absent.wav", "garbage.wav", "song.m4a", "empty.wav"}) {
        SCOPED_TRACE(name);
        SoundFileReader reader;
        const int status = reader.open(folder / name);
        EXPECT_NE(status, 0);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_GT(std::string(platform::soundFileErrorText(status)).size(), 0u);
        float sample;
        // A reader whose open() failed returns a negative count, so the failure cannot be taken
        // for an empty file.
        EXPECT_LT(reader.read(&sample, 1), 0);
    }
}

TEST(SoundFileTest, SeeksAndReadsInPiecesLikeOneRead) {
    TempFolder folder;
    const auto samples = testFrames(1000, 2);
    writeFile(folder / "s.wav", SoundFileContainer::wav, SoundFileEncoding::float32, samples, 2, 48000);

    SoundFileReader reader;
    ASSERT_EQ(reader.open(folder / "s.wav"), 0);
    // The extra 14 floats are room for one more read of 7 stereo frames. After 142 full reads and
    // one of 6 frames, a last call asks for 7 at frame 1000, where the samples proper have ended.
    std::vector<float> pieces(samples.size() + 14);
    std::int64_t at = 0;
    // An error would end the loop as well, since it is negative; the check of the total that
    // follows tells the two apart.
    for (std::int64_t got; (got = reader.read(pieces.data() + at * 2, 7)) > 0;) at += got;
    EXPECT_EQ(at, 1000);
    pieces.resize(samples.size());
    EXPECT_EQ(pieces, samples);

    // Seeking works after the end was reached. Frame 990 leaves 10 frames, which are 20 floats in
    // two channels.
    ASSERT_EQ(reader.seek(990), 0);
    float tail[20];
    ASSERT_EQ(reader.read(tail, 10), 10);
    EXPECT_EQ(std::vector<float>(tail, tail + 20), std::vector<float>(samples.end() - 20, samples.end()));
    // Positions past the end or before the start are refused; 1001 is one beyond the frame count.
    EXPECT_NE(reader.seek(1001), 0);
    EXPECT_NE(reader.seek(-1), 0);

    // Opening another file replaces the first; closing forgets it.
    writeFile(folder / "m.wav", SoundFileContainer::wav, SoundFileEncoding::int16, testFrames(5, 1), 1, 8000);
    // Deliberately without a close() before it: open() alone has to drop the earlier file and its
    // info.
    ASSERT_EQ(reader.open(folder / "m.wav"), 0);
    EXPECT_EQ(reader.info().channels, 1);
    EXPECT_EQ(reader.info().frames, 5);
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.info().frames, 0);
}

TEST(SoundFileTest, ReadsOtherEncodingsAndMarksCompressedOnesAsUncheckable) {
    TempFolder folder;
    const auto samples = testFrames(500, 1);
    // For writing, libsndfile takes channels, rate and format from this struct, so they must be
    // set before sf_open; the rest stays zero.
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* flac = sf_open((folder / "f.flac").c_str(), SFM_WRITE, &info);
    if (flac == nullptr) GTEST_SKIP() << "libsndfile was built without FLAC";
    ASSERT_EQ(sf_writef_float(flac, samples.data(), 500), 500);
    // Closing completes the file, so it has to come before the reader opens it.
    sf_close(flac);

    SoundFileReader reader;
    ASSERT_EQ(reader.open(folder / "f.flac"), 0);
    EXPECT_EQ(reader.info().frames, 500);
    EXPECT_EQ(reader.info().sampleRate, 44100);
    // Zero marks samples without a fixed size in the file, so a length in bytes cannot be worked
    // out from the frame count.
    EXPECT_EQ(reader.info().bytesPerSample, 0);
    const auto back = readAll(reader);
    // Two 16-bit steps, about 0.00006, leave room for rounding to 16 bits and scaling back.
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(back[i], samples[i], 2.0f / 32768) << i;
}

}  // namespace fuzzmoor::test
