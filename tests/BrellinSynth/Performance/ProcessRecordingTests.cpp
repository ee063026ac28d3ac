/*
 * Checks how recorded stems get their file names and how process errors print their text. The
 * naming tests cover each step from free text to a file on disk: characters are replaced, a
 * difference in samples becomes seconds, the parts are joined into one name, and that name is
 * claimed in a folder. Table rows pair an input with its exact expected result. The tests share no
 * state, and the one that writes files does so in its own temporary folder.
 */
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/ProcessRecording.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace brellin {
namespace {

using fuzzmoor::test::TempFolder;

// A character that is not kept becomes one underscore however many bytes it has, while bytes that
// do not decode become one underscore each. Hyphens and underscores stay; dots and slashes do not,
// so a result cannot climb out of its folder. Empty text stays empty.
TEST(ProcessRecordingTest, SanitisingKeepsLettersMarksAndNumbersOfAnyScript) {
    // The guitar literal is split before "b" because a hex escape takes in every hex digit that
    // follows it.
    const struct {
        std::string in, out;
    } cases[] = {
        {"pad A", "pad_A"},
        {"Lead Synth #1/B", "Lead_Synth__1_B"},
        {"caf\xC3\xA9-bass_2", "caf\xC3\xA9-bass_2"},                 // accented letter kept
        {"e\xCC\x81", "e\xCC\x81"},                                   // combining mark kept
        {"take \xD9\xA3", "take_\xD9\xA3"},                           // Arabic-Indic three kept
        {"a\xF0\x9F\x8E\xB8" "b", "a_b"},                             // a guitar emoji is one scalar
        {"x\xFFy", "x_y"},                                            // lone bad byte
        {"\xE2\x82", "__"},                                           // cut-short sequence: one per byte
        {"../../etc", "______etc"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitisedFileComponent(c.in), c.out) << c.in;
    }
}

// The offset is padded to seven whole digits and four decimals, so names of one list sort by time:
// 2.25 gives 0000002.2500. Negative and not-a-number offsets are both written as zero. The id is
// sanitised on the way in ("pad A" becomes "pad_A"), and several formats share an extension, so
// the name alone does not tell them apart.
TEST(ProcessRecordingTest, StemNamesCarryListOffsetProcessAndPlay) {
    ProcessRecordingConfig config;
    config.sanitisedEventListID = "set_1";
    config.sampleRate = 48000.0;
    const struct {
        double offset;
        const char* id;
        std::int64_t play;
        AudioFileFormat format;
        const char* name;
    } cases[] = {
        {2.25, "pad A", 0, AudioFileFormat::wavFloat32, "set_1_0000002.2500_pad_A_0.wav"},
        {60.0, "pad A", 1, AudioFileFormat::wavInt16, "set_1_0000060.0000_pad_A_1.wav"},
        {-3.0, "pad A", 2, AudioFileFormat::wavInt24, "set_1_0000000.0000_pad_A_2.wav"},
        {std::nan(""), "pad A", 0, AudioFileFormat::rf64Float32, "set_1_0000000.0000_pad_A_0.wav"},
        {123456.78901, "x", 7, AudioFileFormat::rf64Int24, "set_1_0123456.7890_x_7.wav"},
        {1.0, "x", 0, AudioFileFormat::aiffFloat32, "set_1_0000001.0000_x_0.aiff"},
        {1.0, "x", 0, AudioFileFormat::cafFloat32, "set_1_0000001.0000_x_0.caf"},
        {1.0, "x", 0, AudioFileFormat::aacHigh, "set_1_0000001.0000_x_0.m4a"},
        {1.0, "x", 0, AudioFileFormat::aacMedium, "set_1_0000001.0000_x_0.m4a"},
        {1.0, "x", 0, AudioFileFormat::alac, "set_1_0000001.0000_x_0.m4a"},
    };
    for (const auto& c : cases) {
        config.format = c.format;
        EXPECT_EQ(stemFileName(config, c.offset, c.id, c.play), c.name);
    }

    // The offset is the sample difference in the list's run.
    EXPECT_EQ(stemOffsetSeconds(1000, 1000 - 108000, 48000.0), 2.25);
    // Without a start for the list there is nothing to subtract, so the offset is zero.
    EXPECT_EQ(stemOffsetSeconds(1000, std::nullopt, 48000.0), 0.0);
    EXPECT_LT(stemOffsetSeconds(0, 48000, 48000.0), 0.0);  // before the list's start: named as 0
    // The maximum minus -1 lies one past the largest 64-bit value and wraps to the smallest; a
    // rate of 1 then leaves it unscaled.
    EXPECT_EQ(stemOffsetSeconds(std::numeric_limits<std::int64_t>::max(), -1, 1.0),
              static_cast<double>(std::numeric_limits<std::int64_t>::min()));  // wraps, never traps
}

// Claiming must create the file, not just pick a name: nothing is written between the two claims,
// yet the second one moves on from -1 to -2. The counter goes before the extension.
TEST(ProcessRecordingTest, ClaimingANameNeverReplacesAnotherStem) {
    TempFolder folder;
    {
        // The inner scope closes the stream, so the text is on disk before the first claim.
        std::ofstream earlier(folder / "set_1_0000000.0000_pad_A_0.wav");
        earlier << "keep me";
    }
    const auto second = claimStemFile(folder.path(), "set_1_0000000.0000_pad_A_0.wav");
    const auto third = claimStemFile(folder.path(), "set_1_0000000.0000_pad_A_0.wav");
    EXPECT_EQ(second.filename(), "set_1_0000000.0000_pad_A_0-1.wav");
    EXPECT_EQ(third.filename(), "set_1_0000000.0000_pad_A_0-2.wav");
    // "keep me" is seven bytes, so an emptied or replaced file would show here.
    EXPECT_EQ(std::filesystem::file_size(folder / "set_1_0000000.0000_pad_A_0.wav"), 7u);

    // A folder that cannot hold files is an error, not an endless search.
    EXPECT_THROW(claimStemFile(folder / "missing", "a.wav"), std::filesystem::filesystem_error);
}

// Strings are printed in quotes and numbers bare, each after its label; a case without values
// prints its name with no parentheses.
TEST(BrellinProcessErrorTest, TextIsTheCaseAndItsLabelledValues) {
    const struct {
        BrellinProcessError error;
        BrellinProcessError::Kind kind;
        const char* text;
    } cases[] = {
        {BrellinProcessError::busAllocationFailed(2, "no free audio buses"),
         BrellinProcessError::Kind::busAllocationFailed,
         "busAllocationFailed(channelCount: 2, underlying: \"no free audio buses\")"},
        {BrellinProcessError::processAlreadyOwned("pad", "set 1"), BrellinProcessError::Kind::processAlreadyOwned,
         "processAlreadyOwned(processID: \"pad\", owner: \"set 1\")"},
        {BrellinProcessError::invalidTolerance(-0.5), BrellinProcessError::Kind::invalidTolerance,
         "invalidTolerance(value: -0.5)"},
        {BrellinProcessError::unknownProcessFactory("kick"), BrellinProcessError::Kind::unknownProcessFactory,
         "unknownProcessFactory(baseID: \"kick\")"},
        {BrellinProcessError::releaseBeforeStart("kick"), BrellinProcessError::Kind::releaseBeforeStart,
         "releaseBeforeStart(baseID: \"kick\")"},
        {BrellinProcessError::crossEventListTarget(), BrellinProcessError::Kind::crossEventListTarget,
         "crossEventListTarget"},
        {BrellinProcessError::releaseIgnoredNoReleaseNode(), BrellinProcessError::Kind::releaseIgnoredNoReleaseNode,
         "releaseIgnoredNoReleaseNode"},
        {BrellinProcessError::buildFromFileNoInput(), BrellinProcessError::Kind::buildFromFileNoInput,
         "buildFromFileNoInput"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_STREQ(c.error.what(), c.text);
    }
    // The values can also be read back singly, without taking the text apart.
    const auto owned = BrellinProcessError::processAlreadyOwned("pad", "set 1");
    EXPECT_EQ(owned.processID(), "pad");
    EXPECT_EQ(owned.owner(), "set 1");
}

}  // namespace
}  // namespace brellin
