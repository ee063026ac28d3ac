// Buffer writes whose rate and width a RIFF-family header cannot describe:
// the bytes per second live in 32 bits there, and a value past them is
// refused for our RF64 writer and the file service alike, before any file
// exists, keeping the file at the target.
#include "BrellinSynth/AudioFiles/BrellinBufferFiles.h"
#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(BufferFileHeaderLimitTest, ByteRatesPast32BitsAreRefusedBeforeAnyFileExists) {
    struct Case {
        AudioFileFormat format;
        int channels;
        double sampleRate;
    };
    const Case cases[] = {
        {AudioFileFormat::rf64Float32, 2, 1e9},
        {AudioFileFormat::rf64Int24, 8, 2e8},
        {AudioFileFormat::rf64Float32, 1, 4294967295.0},
        {AudioFileFormat::wavFloat32, 2, 1e9},
        {AudioFileFormat::wavInt16, 8, 3e8},
    };
    TempFolder folder;
    const auto target = folder / "keep.wav";
    { std::ofstream(target) << "earlier"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << audioFileFormatName(c.format) << " x" << c.channels << " @" << c.sampleRate);
        BrellinBuffer buffer(4, c.channels);
        try {
            write(buffer, target, c.format, c.sampleRate);
            ADD_FAILURE() << "written with a byte rate its header cannot hold";
        } catch (const BrellinBufferIOError& error) {
            EXPECT_EQ(error, BrellinBufferIOError::cannotCreateOutputFile(platform::soundFileUnsupportedEncoding));
        }
        EXPECT_EQ(readFileBytes(target), "earlier");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
