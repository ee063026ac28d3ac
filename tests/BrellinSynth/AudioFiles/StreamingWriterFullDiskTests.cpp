// The streaming writers when the disk fills part-way through a write: the
// write that failed must not leave its partial bytes inside the data chunk,
// so a recording that carries on once there is room again stays frame-aligned
// and the finished file is exactly header, data and pad.
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Takes five pairings of writer and encoding through one sequence: a chunk that fits, a chunk cut
// short by a file size limit, a third chunk with the limit gone, then close. The table of cases
// supplies what differs, namely header size, sample width, tolerance, how to open the writer and
// how to recognise its write error, so the test body knows neither writer's own type. The finished
// file is then read back and must hold the first and third chunks end to end.
constexpr int channels = 3;
// With three channels this makes 3003 samples, an odd count, so one 24-bit chunk is 9009 bytes and
// the next starts at an odd offset.
constexpr std::int64_t chunkFrames = 1001;

// Both writers behind one face: write throws the writer's own error type.
struct StreamingWriter {
    std::function<void(const float*, std::int64_t)> write;
    std::function<void()> close;
    // The two functions hold the same writer as well, so it is destroyed when the last of the
    // three goes. A shared_ptr<void> still runs the destructor of the type it was made with.
    std::shared_ptr<void> keepAlive;
};

struct WriterCase {
    std::string name;
    std::int64_t headerBytes;
    int bytesPerSample;
    // Largest difference allowed between a sample written and read back: two integer steps for the
    // PCM formats, zero for float32, whose values must survive unchanged.
    double tolerance;
    std::function<StreamingWriter(const std::filesystem::path&)> open;
    std::function<bool(const std::exception&)> isWriteError;
};

StreamingWriter wavWriter(const std::filesystem::path& path, WavEncoding encoding) {
    auto writer = std::make_shared<WavFileWriter>(path, channels, 48000.0, encoding);
    return {[writer](const float* s, std::int64_t f) { writer->write(s, f); }, [writer] { writer->finalize(); },
            writer};
}

StreamingWriter rf64Writer(const std::filesystem::path& path, AudioFileFormat format) {
    auto writer = std::make_shared<RF64Writer>(path, format, 48000.0, channels);
    return {[writer](const float* s, std::int64_t f) { writer->writeFloat32Interleaved(s, f); },
            [writer] { writer->close(); }, writer};
}

// The cast gives null for any other exception type, so an error of the wrong class or the wrong
// kind counts as not reported.
bool isWavIoFailure(const std::exception& e) {
    const auto* error = dynamic_cast<const WavFileError*>(&e);
    return error != nullptr && error->kind() == WavFileError::Kind::ioFailure;
}

bool isRF64WriteFailure(const std::exception& e) {
    const auto* error = dynamic_cast<const RF64WriterError*>(&e);
    return error != nullptr && error->kind() == RF64WriterError::Kind::writeFailed;
}

std::vector<WriterCase> writerCases() {
    return {
        {"wavInt16", 44, 2, 2.0 / 32767, [](const auto& p) { return wavWriter(p, WavEncoding::int16); },
         isWavIoFailure},
        {"wavInt24", 44, 3, 2.0 / 8388607, [](const auto& p) { return wavWriter(p, WavEncoding::int24); },
         isWavIoFailure},
        {"wavFloat32", 58, 4, 0.0, [](const auto& p) { return wavWriter(p, WavEncoding::float32); },
         isWavIoFailure},
        {"rf64Int24", 104, 3, 2.0 / 8388607,
         [](const auto& p) { return rf64Writer(p, AudioFileFormat::rf64Int24); }, isRF64WriteFailure},
        {"rf64Float32", 104, 4, 0.0, [](const auto& p) { return rf64Writer(p, AudioFileFormat::rf64Float32); },
         isRF64WriteFailure},
    };
}

// Distinct, exactly representable values, different in every chunk, frame and channel.
std::vector<float> chunk(int which) {
    // Sample 0 is -125/128 in chunk 0, -94/128 in chunk 1 and -63/128 in chunk 2, so bytes left
    // over from the lost chunk, or a shift by a few samples, show up as mismatches.
    std::vector<float> samples(static_cast<std::size_t>(chunkFrames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>((static_cast<int>(i) * 7 + which * 31) % 251 - 125) / 128.0f;
    return samples;
}

TEST(StreamingWriterFullDiskTest, AWriteCutShortByAFullDiskLeavesNoBytesInTheDataChunk) {
    TempFolder folder;
    const auto first = chunk(0);
    const auto lost = chunk(1);
    const auto third = chunk(2);
    for (const auto& c : writerCases()) {
        SCOPED_TRACE(c.name);
        const auto path = folder / (c.name + ".wav");
        {
            StreamingWriter writer = c.open(path);
            writer.write(first.data(), chunkFrames);
            {
                // Room for half the next chunk and one odd byte, so what got
                // through ends mid-sample.
                const auto size = std::filesystem::file_size(path);
                // The limit is relative to the size after the first write. For 24-bit samples 9009
                // / 2 + 1 = 4505 more bytes fit, which is 500 frames of 9 bytes and 5 bytes of the
                // next. The limit's scope ends before the third write, which needs the room back.
                FileSizeLimit full(size + static_cast<std::uint64_t>(chunkFrames * channels * c.bytesPerSample / 2 + 1));
                bool threw = false;
                try {
                    writer.write(lost.data(), chunkFrames);
                } catch (const std::exception& error) {
                    threw = c.isWriteError(error);
                    EXPECT_TRUE(threw) << error.what();
                }
                // Catches the case where write returns normally, which the handler above cannot
                // see.
                EXPECT_TRUE(threw) << "a write past the full disk was not reported";
            }
            writer.write(third.data(), chunkFrames);
            writer.close();
        }

        // Two chunks, not three, since the lost one must add nothing to the length.
        const std::int64_t dataBytes = 2 * chunkFrames * channels * c.bytesPerSample;
        EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)),
                  c.headerBytes + dataBytes + dataBytes % 2);

        platform::SoundFileReader reader;
        ASSERT_EQ(reader.open(path), 0);
        // The frame count has to match before the samples are compared by index; a failed
        // assertion here ends the whole test, including the cases still to come.
        ASSERT_EQ(reader.info().frames, 2 * chunkFrames);
        std::vector<float> read(static_cast<std::size_t>(2 * chunkFrames * channels));
        ASSERT_EQ(reader.read(read.data(), 2 * chunkFrames), 2 * chunkFrames);
        std::vector<float> expected = first;
        expected.insert(expected.end(), third.begin(), third.end());
        int mismatches = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (std::fabs(read[i] - expected[i]) > c.tolerance + 1e-7) ++mismatches;
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
