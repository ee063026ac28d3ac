/*
 * Writes small sine files and reads them back through a reader that limits the channel count and
 * converts the sample rate when file and request differ. The readAll helper pulls frames until a
 * short read marks the end, so each test compares complete deliveries. A plain SoundFileReader
 * supplies the reference where no conversion takes place.
 */
#include "Platform/AudioFile/ConvertingFileReader.h"

#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

using platform::ConvertingFileReader;

namespace fuzzmoor::test {
namespace {

/// A float WAV of `channels` channels at `rate`: channel c, frame k holds
/// a 1 kHz sine scaled by 1 / (c + 1).
void writeSineFile(const std::filesystem::path& path, std::int64_t frames, int channels, double rate) {
    platform::SoundFileWriter writer;
    // The ASSERT macros leave only this helper, not the calling test, which would go on and fail
    // at its own open().
    ASSERT_EQ(writer.create(path, platform::SoundFileContainer::wav, platform::SoundFileEncoding::float32, channels, rate), 0);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(k * channels + c)] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * k / rate) / (c + 1));
    ASSERT_EQ(writer.write(samples.data(), frames), 0);
    ASSERT_EQ(writer.close(), 0);
}

/// Every frame the reader delivers, in reads of `piece` frames.
std::vector<float> readAll(ConvertingFileReader& reader, std::int64_t piece) {
    // The buffer is sized from reader.channels(), so the reader must already be open. EXPECT is
    // used for the status because ASSERT cannot return from a function that yields a value.
    std::vector<float> all;
    std::vector<float> buffer(static_cast<std::size_t>(piece * reader.channels()));
    for (;;) {
        const ConvertingFileReader::ReadResult got = reader.read(buffer.data(), piece);
        EXPECT_EQ(got.status, 0);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got.frames * reader.channels());
        // A short read is the end. 1000 frames in pieces of 300 arrive as 300, 300, 300 and 100; a
        // length that divides evenly takes one more read of 0 frames.
        if (got.frames < piece) return all;
    }
}

TEST(ConvertingFileReaderTest, SameRateDeliversTheFirstChannelsExactly) {
    TempFolder folder;
    const auto path = folder / "three.wav";
    writeSineFile(path, 1000, 3, 48000.0);
    platform::SoundFileReader plain;
    ASSERT_EQ(plain.open(path), 0);
    std::vector<float> file(3000);
    ASSERT_EQ(plain.read(file.data(), 1000), 1000);

    ConvertingFileReader reader;
    ASSERT_TRUE(reader.open(path, 2, 48000.0, 64));
    EXPECT_FALSE(reader.converts());
    EXPECT_EQ(reader.channels(), 2);
    const std::vector<float> delivered = readAll(reader, 300);  // reads cross the 64-frame chunks
    ASSERT_EQ(delivered.size(), 2000u);
    // Samples are interleaved, three to a frame in the file and two in the delivery. Frame 10 is
    // thus compared at 20 and 21 against 30 and 31, and the file's third channel at 32 is dropped.
    for (std::size_t k = 0; k < 1000; ++k) {
        ASSERT_EQ(delivered[2 * k], file[3 * k]) << k;
        ASSERT_EQ(delivered[2 * k + 1], file[3 * k + 1]) << k;
    }
}

TEST(ConvertingFileReaderTest, AnotherRateIsConvertedWithItsTailAndARewindStartsCleanly) {
    TempFolder folder;
    const auto path = folder / "sine44.wav";
    writeSineFile(path, 44100, 1, 44100.0);
    ConvertingFileReader reader;
    // Four channels are asked of a mono file and one is delivered: the argument is an upper limit,
    // so callers must size buffers from channels().
    ASSERT_TRUE(reader.open(path, 4, 48000.0, 1000));
    EXPECT_TRUE(reader.converts());
    EXPECT_EQ(reader.channels(), 1);
    const std::vector<float> first = readAll(reader, 777);
    // One second of the file is one second at the new rate, tail included.
    EXPECT_NEAR(static_cast<double>(first.size()), 48000.0, 2.0);
    // Rewinding after the end must also clear what the converter still holds. The second pass uses
    // another piece size and is compared exactly, so neither leftover state nor the read size may
    // change a sample.
    ASSERT_EQ(reader.rewind(), 0);
    const std::vector<float> again = readAll(reader, 4096);
    EXPECT_EQ(again, first);
}

TEST(ConvertingFileReaderTest, UnreadableFilesReportLibsndfilesStatus) {
    TempFolder folder;
    ConvertingFileReader reader;
    const ConvertingFileReader::OpenResult missing = reader.open(folder / "missing.wav", 1, 48000.0);
    EXPECT_EQ(missing.failure, ConvertingFileReader::OpenFailure::cannotOpen);
    EXPECT_NE(missing.status, 0);
    // The temporary stream closes at the end of this statement, so the words are on disk before
    // open() looks at them.
    std::ofstream(folder / "words.wav") << "words, not sound";
    EXPECT_EQ(reader.open(folder / "words.wav", 1, 48000.0).failure, ConvertingFileReader::OpenFailure::cannotOpen);
    EXPECT_FALSE(reader.isOpen());
    float frame = 0;
    // Reading while closed gives no frames, which a caller cannot tell from the end of a file by
    // the count alone.
    EXPECT_EQ(reader.read(&frame, 1).frames, 0);
}

}  // namespace
}  // namespace fuzzmoor::test
