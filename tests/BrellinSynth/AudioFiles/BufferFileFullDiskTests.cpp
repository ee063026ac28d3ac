// Buffer writes onto a disk that fills up: whichever byte of the file the
// disk runs out at, from the first samples to the last byte a header update
// or trailing chunk adds when the file is completed, the write either fails
// and keeps the earlier file, or every sample is there. Never a file short
// of samples reported as written.
#include "BrellinSynth/AudioFiles/BrellinBufferFiles.h"
#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(BufferFileFullDiskTest, AWriteTheDiskCannotHoldFailsAndKeepsTheEarlierFile) {
    constexpr std::int64_t frames = 5001;  // odd, so 24-bit mono data needs its pad byte
    BrellinBuffer buffer(frames, 1);
    std::vector<double> samples(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i % 509) / 512.0 - 0.5;
    buffer.setRangeValues(samples, 0);

    TempFolder folder;
    const std::string earlier = "the earlier file";
    for (const AudioFileFormat format :
         {AudioFileFormat::wavInt16, AudioFileFormat::wavInt24, AudioFileFormat::wavFloat32,
          AudioFileFormat::aiffFloat32, AudioFileFormat::cafFloat32, AudioFileFormat::rf64Float32,
          AudioFileFormat::rf64Int24}) {
        SCOPED_TRACE(audioFileFormatName(format));
        const auto complete = folder / "complete";
        write(buffer, complete, format, 48000);
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(complete));
        std::filesystem::remove(complete);

        for (const std::int64_t room : {size - 1, size - 2, size - 9, size / 2, std::int64_t{200}}) {
            SCOPED_TRACE(testing::Message() << "room for " << room << " of " << size << " bytes");
            const auto target = folder / "rig.out";
            { std::ofstream(target) << earlier; }
            bool failed = false;
            {
                FileSizeLimit full(static_cast<std::uint64_t>(room));
                try {
                    write(buffer, target, format, 48000);
                } catch (const BrellinBufferIOError&) {
                    failed = true;
                } catch (const RF64WriterError&) {
                    failed = true;
                }
            }
            if (failed) {
                EXPECT_TRUE(readFileBytes(target) == earlier) << "the earlier file was not kept";
            } else {
                // Only a byte that holds no sample may be missing (the pad
                // after odd 24-bit data, which readers do without).
                const auto written = loadAllChannels(target, false);
                ASSERT_EQ(written->count(), frames);
                double worst = 0;
                for (std::int64_t i = 0; i < frames; ++i)
                    worst = std::max(worst, std::fabs(written->data()[i] - samples[static_cast<std::size_t>(i)]));
                EXPECT_LE(worst, 1.0 / 32767) << "a write the disk cut short was reported as written";
            }
            std::vector<std::string> entries;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                entries.push_back(entry.path().filename());
            EXPECT_EQ(entries, std::vector<std::string>{"rig.out"});
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
