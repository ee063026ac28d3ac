// Offline renders that cannot be written: whatever the output format, a
// render that fails keeps the file that was at the target, leaves nothing
// beside it, and never ends the program over a value the file cannot hold.
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace brellin::test {
namespace {

using fuzzmoor::test::FileSizeLimit;
using fuzzmoor::test::readFileBytes;
using fuzzmoor::test::TempFolder;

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

TEST(NRTDriverFailedWriteTest, ARateNoHeaderCanHoldIsRefusedForEveryFormatBeforeAnyFileExists) {
    TempFolder folder;
    for (const AudioFileFormat format : writableFormats) {
        SCOPED_TRACE(audioFileFormatName(format));
        NRTRig rig(std::make_unique<NRTDriver>(folder / "fast.out", 0.0, format),
                   NRTEngineShape{.sampleRate = 5e9});
        try {
            rig.engine->start();
            ADD_FAILURE() << "a rate past 32 bits was written";
        } catch (const NRTDriverError& error) {
            EXPECT_EQ(error, NRTDriverError::cannotCreateFile(platform::soundFileUnsupportedEncoding));
        }
        EXPECT_TRUE(folderEntries(folder.path()).empty());
    }
}

}  // namespace
}  // namespace brellin::test
