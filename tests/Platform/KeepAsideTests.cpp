// Keeping an unreadable saved file aside: the first free number under the
// caller's tag, nothing ever overwritten, and the file left in place when the
// move cannot be made.
#include "Platform/KeepAside.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;
using fuzzmoor::test::TempFolder;

// The stream is a temporary, so it is flushed and closed at the end of the statement. The text is
// in the file before the next call looks at it.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so comparing it with the expected
    // text fails instead of throwing.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KeepAside, TakesTheFirstFreeNumberUnderTheTagAndOverwritesNothing) {
    TempFolder folder;
    const fs::path file = folder / "autosave-rig.json";
    writeText(folder / "autosave-rig.unreadable-1.json", "older");
    writeText(folder / "autosave-rig.other-2.json", "another tag");

    // Number 1 is taken from the start, so the first round gets 2. That file is still there in the
    // second round, which therefore gets 3. The file tagged "other" already has a 2, but under
    // another tag it blocks nothing.
    for (const auto& [text, keptAs] : {std::pair{"first", "autosave-rig.unreadable-2.json"},
                                       std::pair{"second", "autosave-rig.unreadable-3.json"}}) {
        writeText(file, text);
        std::string failure;
        const auto kept = keepFileAside(file, "unreadable", failure);
        ASSERT_TRUE(kept) << failure;
        EXPECT_EQ(*kept, folder / keptAs);
        EXPECT_EQ(contents(*kept), text);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(contents(folder / "autosave-rig.unreadable-1.json"), "older");
    EXPECT_EQ(contents(folder / "autosave-rig.other-2.json"), "another tag");
}

// Where the file cannot be linked it is renamed, under the same rule: the
// first free number, nothing overwritten. Where neither works it stays.
TEST(KeepAside, WithoutAHardLinkTheFileIsRenamedAndWithoutEitherItStays) {
    struct Case {
        const char* what;
        bool folderInItsPlace;
        // An error number makes that step fail with it; 0 injects nothing, so the real link or
        // rename runs. In the folder case both are 0 and the link fails by itself.
        int linkError;
        int renameError;
        bool kept;
    };
    const Case cases[] = {
        {"a file system without hard links", false, EPERM, 0, true},
        {"a file of another user under protected_hardlinks", false, EPERM, 0, true},
        {"a folder in the file's place (link refuses folders)", true, 0, 0, true},
        {"neither link nor rename", false, EXDEV, EBUSY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path file = folder / "autosave-rig.json";
        if (c.folderInItsPlace) {
            fs::create_directory(file);
            writeText(file / "inside", "kept with it");
        } else {
            writeText(file, "the only copy");
        }
        writeText(folder / "autosave-rig.unreadable-1.json", "older");
        KeepAsideOptions options;
        // The hook is asked for each step by its kind and holds the case by reference, which lasts
        // through the call below.
        options.injectFailure = [&](KeepAsideStep step) {
            return step == KeepAsideStep::link ? c.linkError : c.renameError;
        };
        std::string failure;
        const auto kept = keepFileAside(file, "unreadable", failure, options);
        EXPECT_EQ(contents(folder / "autosave-rig.unreadable-1.json"), "older");
        if (!c.kept) {
            EXPECT_FALSE(kept);
            // The texts in brackets are the system's own messages for EXDEV and EBUSY on Linux, so
            // both causes must reach the caller, the link's first.
            EXPECT_EQ(failure, "cannot link it (Invalid cross-device link) nor rename it (Device or resource busy)");
            EXPECT_EQ(contents(file), "the only copy");
            continue;
        }
        ASSERT_TRUE(kept) << failure;
        EXPECT_EQ(*kept, folder / "autosave-rig.unreadable-2.json");
        // symlink_status does not follow links, so even a dangling link left under the old name
        // would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        if (c.folderInItsPlace)
            EXPECT_EQ(contents(*kept / "inside"), "kept with it");
        else
            EXPECT_EQ(contents(*kept), "the only copy");
    }
}

TEST(KeepAside, AFileThatCannotBeMovedStaysAndTheReasonIsGiven) {
    TempFolder folder;
    std::string failure;
    EXPECT_FALSE(keepFileAside(folder / "missing.json", "unreadable", failure));
    EXPECT_FALSE(failure.empty());
    // A failed attempt must not leave a placeholder under the numbered name either.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace platform
