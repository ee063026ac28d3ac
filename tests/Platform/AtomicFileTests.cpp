/*
 * Writes real files in temporary folders through writeFileAtomically: plain replacements, an
 * injected error at each listed step, and errors the file system raises itself. File contents are
 * checked together with a listing of the folder, so a temporary file left behind shows up as an
 * extra name. Failures are told apart by the step, path and error code that AtomicFileError
 * carries.
 */
#include "Platform/AtomicFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using platform::AtomicFileError;
using platform::AtomicWriteStep;
using platform::writeFileAtomically;

namespace fuzzmoor::test {
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path) { return readFileBytes(path); }

// A directory iterator returns names in no set order, so they are sorted to compare with a fixed
// list.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(AtomicFileTest, ReplacesContentsAndKeepsPermissionBits) {
    TempFolder folder;
    const auto target = folder / "rig.json";
    // The length is given because the text holds a NUL: 4 characters up to the newline plus 9 for
    // the tail make 13. Built from the literal alone, the string would end after "a".
    const std::string binary("a\0b\nlong tail", 13);
    writeFileAtomically(target, binary);
    EXPECT_EQ(contents(target), binary);

    // Mode 0640 is neither 0600 nor 0644, the usual modes of a fresh file, so it survives the next
    // write only if it is carried over from the old file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(target, "second");
    EXPECT_EQ(contents(target), "second");
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(target, "");
    EXPECT_EQ(contents(target), "");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"rig.json"});

    // A name at the length limit is saved too: its temporary name is shortened.
    const std::string longName(255, 'r');
    writeFileAtomically(folder / longName, "long");
    EXPECT_EQ(contents(folder / longName), "long");
    // Sorted order puts "rig.json" first, since 'i' comes before the second 'r' of the long name.
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"rig.json", longName}));
}

TEST(AtomicFileTest, FailureAtAnyStepLeavesOldFileAndNoTemporary) {
    const AtomicWriteStep steps[] = {AtomicWriteStep::createTemporary, AtomicWriteStep::write,
                                     AtomicWriteStep::syncFile, AtomicWriteStep::close, AtomicWriteStep::rename,
                                     AtomicWriteStep::syncFolder};
    for (const auto failing : steps) {
        SCOPED_TRACE(std::string(platform::toString(failing)));
        // A new folder per step keeps one step's leftovers out of the next step's listing.
        TempFolder folder;
        const auto target = folder / "board.json";
        writeFileAtomically(target, "old contents");

        std::vector<AtomicWriteStep> reached;
        platform::AtomicWriteOptions options;
        // The hook is asked at each step it records; a nonzero errno value makes that step fail,
        // and 0 lets it go on.
        options.injectFailure = [&](AtomicWriteStep step) {
            reached.push_back(step);
            return step == failing ? EIO : 0;
        };
        try {
            writeFileAtomically(target, "new contents", options);
            ADD_FAILURE() << "no error";
        } catch (const AtomicFileError& error) {
            EXPECT_EQ(error.kind(), failing);
            EXPECT_EQ(error.path(), target);
            EXPECT_EQ(error.error(), std::error_code(EIO, std::generic_category()));
            EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
        }
        // The failing step must also be the last one asked about, so no later step is tried after
        // an error.
        EXPECT_EQ(reached.back(), failing);
        // Only the folder flush comes after the rename.
        EXPECT_EQ(contents(target), failing == AtomicWriteStep::syncFolder ? "new contents" : "old contents");
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"board.json"});
    }
}

TEST(AtomicFileTest, RealFailuresAreTypedAndCleanUp) {
    TempFolder folder;
    // A non-empty folder where the file should go: the rename itself must fail.
    const auto occupied = folder / "occupied";
    fs::create_directory(occupied);
    writeFileAtomically(occupied / "inside.txt", "kept");
    try {
        writeFileAtomically(occupied, "data");
        ADD_FAILURE() << "no error";
    } catch (const AtomicFileError& error) {
        EXPECT_EQ(error.kind(), AtomicWriteStep::rename);
        EXPECT_NE(std::string(error.what()).find(occupied.string()), std::string::npos);
    }
    // The listing does not descend into folders, so the file inside is checked on its own.
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"occupied"});
    EXPECT_EQ(contents(occupied / "inside.txt"), "kept");

    try {
        // The parent folder is never created, so the write must stop at its first step with ENOENT
        // rather than make the folder.
        writeFileAtomically(folder / "missing" / "file.json", "data");
        ADD_FAILURE() << "no error";
    } catch (const AtomicFileError& error) {
        EXPECT_EQ(error.kind(), AtomicWriteStep::createTemporary);
        EXPECT_EQ(error.error(), std::error_code(ENOENT, std::generic_category()));
    }
}

}  // namespace fuzzmoor::test
