// An event list's stem settings: refused compressed formats, a folder that
// cannot be made, starts while recording is off, and what reset keeps.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "tests/BrellinSynth/Performance/EventListRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Looks only directly inside the folder: subfolders are neither entered nor counted. A folder that
// does not exist makes directory_iterator throw, which fails the calling test.
std::size_t fileCount(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

TEST(BrellinEventListRecordingTest, CompressedFormatsAreRefusedAndAnUnmadeFolderStillRecords) {
    LogCapture log;
    EventListRig r;
    TempFolder folder;
    auto list = BrellinEventList::make(r.parameters("rec", {}));
    // This accepted start sets the state that the refusals below must leave alone: recording on,
    // folder "stems", format wavInt24. The log is cleared afterwards so that only the refusals'
    // lines are compared.
    list->record(folder / "stems", AudioFileFormat::wavInt24);
    log.clear();

    for (const auto format : {AudioFileFormat::aacHigh, AudioFileFormat::aacMedium, AudioFileFormat::alac}) {
        list->record(folder / "other", format);
        EXPECT_TRUE(list->isRecording());
        EXPECT_EQ(list->recordDirectory(), folder / "stems");
        EXPECT_EQ(list->recordFormat(), AudioFileFormat::wavInt24);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "other"));
    // Three equal lines, one for each refused format in the loop.
    EXPECT_EQ(log.lines(), std::vector<std::string>(
                               3, "[BrellinEventList 'rec'] Compressed formats (AAC/ALAC) are not supported for stem "
                                  "recording — DiskOut streams PCM/RF64 only. Recording NOT enabled. Use a PCM/RF64 "
                                  "format for stems, or render offline (BrellinBuffer.write / NRTDriver) for AAC/ALAC."));

    // A folder below a regular file cannot be made: said, and recording is on all the same.
    log.clear();
    // Recording is turned off first, so that isRecording() being true further down can only come
    // from the next record call.
    list->stopRecord();
    EXPECT_FALSE(list->isRecording());
    // The unnamed stream closes at the end of this statement, so the regular file is on disk
    // before a folder below it is asked for.
    std::ofstream(folder / "file") << "x";
    const auto below = folder / "file" / "stems";
    list->record(below, AudioFileFormat::rf64Int24);
    EXPECT_TRUE(list->isRecording());
    EXPECT_EQ(list->recordDirectory(), below);
    EXPECT_EQ(list->recordFormat(), AudioFileFormat::rf64Int24);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[BrellinEventList 'rec'] Could not create recording directory '" +
                                                    below.string() + "': " +
                                                    std::make_error_code(std::errc::not_a_directory).message()});

    // Reset stops recording and forgets the folder, but keeps the format.
    list->reset();
    EXPECT_FALSE(list->isRecording());
    EXPECT_EQ(list->recordDirectory(), std::nullopt);
    EXPECT_EQ(list->recordFormat(), AudioFileFormat::rf64Int24);
}

TEST(BrellinEventListRecordingTest, AStartWhileRecordingIsOffWritesNoStem) {
    EventListRig r;
    TempFolder folder;
    auto pad = r.pad();
    auto list = BrellinEventList::make(r.parameters("my list/1", {{.starts = {pad}}}));
    list->record(folder.path());
    list->next();
    r.performUntil(2048);
    ASSERT_EQ(fileCount(folder.path()), 1u);
    // The list's name is "my list/1": its space and its slash both become underscores in the file
    // name, so the slash does not open a subfolder.
    EXPECT_TRUE(std::filesystem::exists(folder / "my_list_1_0000000.0000_pad_0.wav"));

    list->killAll();
    while (pad->state() != BrellinProcess::State::idle) r.performBlock();
    list->stopRecord();
    // The first next() moved the cursor past the list's single event, so without this the second
    // next() would play nothing.
    list->setIndex(0);
    list->next();
    r.performUntil(r.rig.engine->currentTime() + 2048);
    // Two plays show that the pad really started again. Otherwise the unchanged file count below
    // could simply mean that nothing had sounded.
    EXPECT_EQ(pad->playIndex(), 2);
    EXPECT_EQ(fileCount(folder.path()), 1u);
    list->reset();
    r.performUntil(r.rig.engine->currentTime() + 1024);
}

}  // namespace
}  // namespace fuzzmoor::test
