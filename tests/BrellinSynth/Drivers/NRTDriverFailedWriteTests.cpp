// Offline renders and the file at their target: whatever the output format,
// a render that fails keeps the file that was there and leaves nothing beside
// it, a render may read the very file it replaces, and a value the file
// cannot hold is refused rather than ending the program.
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

const AudioFileFormat writableFormats[] = {
    AudioFileFormat::wavInt16,    AudioFileFormat::wavInt24,    AudioFileFormat::wavFloat32,
    AudioFileFormat::aiffFloat32, AudioFileFormat::cafFloat32,  AudioFileFormat::rf64Float32,
    AudioFileFormat::rf64Int24,
};

TEST(NRTDriverFailedWriteTest, ADiskThatFillsMidRenderKeepsTheEarlierFile) {
    TempFolder folder;
    const std::string earlier = "the rig's earlier render";
    for (const AudioFileFormat format : writableFormats) {
        SCOPED_TRACE(audioFileFormatName(format));
        const auto target = folder / "render.out";
        { std::ofstream(target) << earlier; }

        NRTRig rig(std::make_unique<NRTDriver>(target, 1.0, format));
        rig.engine->add(std::make_shared<ClockSignal>(2, testSignal));
        bool failed = false;
        {
            // Room for the header and a few blocks of a 350 kB render.
            FileSizeLimit full(16 * 1024);
            try {
                rig.engine->start();
            } catch (const NRTDriverError& error) {
                failed = true;
                EXPECT_EQ(error.kind(), NRTDriverError::Kind::writeFailed) << error.what();
            } catch (const RF64WriterError& error) {
                failed = true;
                EXPECT_EQ(error.kind(), RF64WriterError::Kind::writeFailed) << error.what();
            }
        }
        EXPECT_TRUE(failed) << "a render the disk could not hold was reported as written";
        EXPECT_TRUE(readFileBytes(target) == earlier) << "the earlier file was not kept";
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"render.out"});

        // With room again, the same driver renders the whole file in its place.
        rig.engine->start();
        const SoundFileContents file = readSoundFile(target);
        ASSERT_EQ(file.status, 0);
        EXPECT_EQ(file.info.frames, 87 * 512);
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"render.out"});
    }
}

TEST(NRTDriverFailedWriteTest, AnRF64RenderIntoAMissingFolderNamesItsTarget) {
    TempFolder folder;
    const auto target = folder / "missing" / "render.wav";
    NRTRig rig(std::make_unique<NRTDriver>(target, 0.05, AudioFileFormat::rf64Int24));
    try {
        rig.engine->start();
        ADD_FAILURE() << "rendered into a folder that does not exist";
    } catch (const RF64WriterError& error) {
        EXPECT_EQ(error, RF64WriterError::cannotCreateFile(target));
    }
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(NRTDriverFailedWriteTest, ARenderMayReadTheFileItReplaces) {
    // Running a recording back through the rig into the same file: the input
    // is read to its end before the finished render takes its name.
    for (const AudioFileFormat format : writableFormats) {
        SCOPED_TRACE(audioFileFormatName(format));
        TempFolder folder;
        const auto path = folder / "take.wav";
        const auto input = [](std::int64_t n) { return static_cast<float>(n % 97) / 128.0f; };
        writeMonoFile(path, 48000.0, 4800, input);

        NRTRig rig(std::make_unique<NRTDriver>(path, 0.2, format, path),
                   NRTEngineShape{.sampleRate = 48000.0, .blockSize = 512, .outputs = 1, .inputs = 1});
        rig.engine->add(std::make_shared<BusCopier>(1, 0, 1, 1.0f));
        rig.engine->start();

        const SoundFileContents file = readSoundFile(path);
        ASSERT_EQ(file.status, 0);
        ASSERT_EQ(file.info.frames, 19 * 512);
        double worst = 0;
        for (std::int64_t n = 0; n < file.info.frames; ++n)
            worst = std::max(worst, double{std::fabs(file.at(n, 0) - (n < 4800 ? input(n) : 0.0f))});
        EXPECT_LE(worst, 2.0 / 32767);
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"take.wav"});
    }
}

TEST(NRTDriverFailedWriteTest, ARateNoHeaderCanHoldIsRefusedBeforeAnyFileExists) {
    struct Case {
        double sampleRate;
        std::vector<AudioFileFormat> formats;
    };
    const Case cases[] = {
        // Past the 32 bits every header gives the rate.
        {5e9, {std::begin(writableFormats), std::end(writableFormats)}},
        // Past the 32 bits a RIFF-family header gives the stereo bytes per second.
        {1e9,
         {AudioFileFormat::wavInt24, AudioFileFormat::wavFloat32, AudioFileFormat::rf64Float32,
          AudioFileFormat::rf64Int24}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        for (const AudioFileFormat format : c.formats) {
            SCOPED_TRACE(testing::Message() << audioFileFormatName(format) << " @" << c.sampleRate);
            NRTRig rig(std::make_unique<NRTDriver>(folder / "fast.out", 0.0, format),
                       NRTEngineShape{.sampleRate = c.sampleRate});
            try {
                rig.engine->start();
                ADD_FAILURE() << "a rate its header cannot hold was written";
            } catch (const NRTDriverError& error) {
                EXPECT_EQ(error, NRTDriverError::cannotCreateFile(platform::soundFileUnsupportedEncoding));
            }
            EXPECT_TRUE(folderEntries(folder.path()).empty());
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
