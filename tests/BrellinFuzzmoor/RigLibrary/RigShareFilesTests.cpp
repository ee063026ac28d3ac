/*
 * Checks how a rig's name and data become a file to share. A free-form name is reduced to a base
 * that can serve as a file name, and the writer puts the data under that base, with the extension
 * added, in a new folder inside the temporary folder. Each test hands the writer a temporary
 * folder of its own through an environment lookup. The writer does not shorten the base it is
 * given, so a name must go through the sanitizer first.
 */
#include "BrellinFuzzmoor/RigLibrary/RigShareFiles.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace std::string_literals;

namespace fuzzmoor::test {
namespace {

// Answers TMPDIR alone and leaves every other variable unset. The path is captured by copy, so the
// lookup still works after the caller's path is gone.
platform::StandardFolders foldersWithTemporary(const std::filesystem::path& temporary) {
    return platform::StandardFolders([temporary](std::string_view name) -> std::optional<std::string> {
        if (name == "TMPDIR") return temporary.string();
        return std::nullopt;
    });
}

std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(ShareFileNameTest, ReplacesTrimsAndCutsOnWholeCharacters) {
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += "\u00E9";
    struct Row {
        const char* why;
        std::string name;
        std::string base;
    };
    // An underscore stands for a whole character, so "a / b" gives three and CR LF gives one. The
    // NUL is appended to a std::string because it would end a plain literal, and "a\xFF" is split
    // from "b" because the escape would take the b as another hexadecimal digit.
    const Row rows[] = {
        {"empty", "", "Fuzzmoor"},
        {"only replaced characters", " \t/\\:"s + '\0', "Fuzzmoor"},
        {"only underscores", "___", "Fuzzmoor"},
        {"the name's own outer underscores", "_Wall_", "Wall"},
        {"a line break inside", "a\nb", "a_b"},
        {"one underscore per character, runs kept", "a / b", "a___b"},
        {"CR LF is one character", "a\r\nb", "a_b"},
        {"other punctuation and letters pass", "\u00DCber*Fuzz?", "\u00DCber*Fuzz?"},
        {"a leading dot stays", ".hidden", ".hidden"},
        {"a combining mark stays on its letter", "e\u0301", "e\u0301"},
        {"malformed UTF-8 reads as U+FFFD", "a\xFF" "b", "a\uFFFD" "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(sanitizedShareFileName(row.name), row.base);
    }

    // 300 two-byte characters: cut to 120 whole ones, and a name that fits is untouched.
    const std::string cut = sanitizedShareFileName(longName);
    // The limit counts bytes: 120 characters of two bytes each make 240, out of the 600 given.
    EXPECT_EQ(cut.size(), maxShareFileNameBaseBytes);
    EXPECT_EQ(cut, longName.substr(0, maxShareFileNameBaseBytes));
    // A cut that would split "e" from its mark drops the whole character, and
    // one that uncovers an underscore trims it.
    const std::string decorated = std::string(239, 'x') + "e\u0301";
    // The 239 letters and the "e" fill the 240 bytes exactly, but the mark needs two more. Keeping
    // the bare "e" would turn the letter into another one.
    EXPECT_EQ(sanitizedShareFileName(decorated), std::string(239, 'x'));
    const std::string spaced = std::string(239, 'y') + " tail";
    // The space becomes an underscore at byte 240 and is the last thing the cut keeps, so trimming
    // has to happen after cutting too.
    EXPECT_EQ(sanitizedShareFileName(spaced), std::string(239, 'y'));
}

TEST(ShareFileWriterTest, WritesEachShareIntoAFolderOfItsOwn) {
    TempFolder temporary;
    const RigShareItem item{"My_Glide", "{\"kind\":\"rigs\"}"};
    const auto first = writeShareTemporaryFile(item.data, item.filenameBase, foldersWithTemporary(temporary.path()));
    const auto second = writeShareTemporaryFile(item.data, item.filenameBase, foldersWithTemporary(temporary.path()));

    EXPECT_EQ(first.filename().string(), item.suggestedFileName());
    EXPECT_EQ(item.suggestedFileName(), "My_Glide.fuzzmoor");
    EXPECT_EQ(readFileBytes(first), item.data);
    EXPECT_EQ(first.parent_path().parent_path(), temporary.path());
    const std::string folder = first.parent_path().filename().string();
    ASSERT_EQ(folder.rfind("FuzzmoorShare-", 0), 0u) << folder;
    const std::string id = folder.substr(std::string("FuzzmoorShare-").size());
    EXPECT_TRUE(platform::Uuid::parse(id).has_value()) << id;
    // Printing the parsed id again gives upper case, so equality proves the case of the folder's
    // name, which parsing alone would not.
    EXPECT_EQ(id, platform::Uuid::parse(id)->toString()) << "upper case";
    EXPECT_NE(first.parent_path(), second.parent_path());
    EXPECT_EQ(entriesIn(first.parent_path()), 1u) << "no temporary left beside the file";
}

TEST(ShareFileWriterTest, FailuresThrowAndWriteNothing) {
    TempFolder root;
    // The temporary folder is a plain file: no share folder can be made in it.
    const auto plainFile = root / "not-a-folder";
    std::ofstream(plainFile) << "x";
    EXPECT_ANY_THROW(writeShareTemporaryFile("data", "Rig", foldersWithTemporary(plainFile)));
    EXPECT_EQ(entriesIn(root.path()), 1u);

    // The file itself cannot be written (its name is longer than a name may
    // be): the folder stays, empty.
    const auto temporary = root / "tmp";
    std::filesystem::create_directories(temporary);
    // The writer takes the base as it is, so 300 letters reach the file system and are refused
    // there, after the share folder was made.
    EXPECT_ANY_THROW(writeShareTemporaryFile("data", std::string(300, 'n'), foldersWithTemporary(temporary)));
    ASSERT_EQ(entriesIn(temporary), 1u);
    EXPECT_EQ(entriesIn(std::filesystem::directory_iterator(temporary)->path()), 0u);
}

}  // namespace
}  // namespace fuzzmoor::test
