// Keeping an unreadable saved file aside: the first free number under the
// caller's tag, nothing ever overwritten, and the file left in place when the
// move cannot be made.
#include "Platform/KeepAside.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;
using fuzzmoor::test::TempFolder;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KeepAside, TakesTheFirstFreeNumberUnderTheTagAndOverwritesNothing) {
    TempFolder folder;
    const fs::path file = folder / "autosave-rig.json";
    writeText(folder / "autosave-rig.unreadable-1.json", "older");
    writeText(folder / "autosave-rig.other-2.json", "another tag");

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

TEST(KeepAside, AFileThatCannotBeMovedStaysAndTheReasonIsGiven) {
    TempFolder folder;
    std::string failure;
    EXPECT_FALSE(keepFileAside(folder / "missing.json", "unreadable", failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace platform
