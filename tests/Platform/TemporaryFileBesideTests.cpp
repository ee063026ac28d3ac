// Files written beside their target and put in place whole: the finished file
// takes the target's name whatever that name is, and a target that is a
// symbolic link is replaced as a link, leaving the file it named as it was.
#include "Platform/TemporaryFileBeside.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TemporaryFileBesideTest, TheFinishedFileReplacesTargetsOfAnyLegalName) {
    for (const std::string& name : {std::string("rig.wav"), std::string(200, 'r') + ".wav", std::string(255, 'r'),
                                   std::string(120, '\xC3') + std::string(135, 'a')}) {
        SCOPED_TRACE(name.size());
        TempFolder folder;
        const fs::path target = folder / name;
        { std::ofstream(target) << "earlier"; }
        {
            platform::TemporaryFileBeside temporary(target);
            EXPECT_EQ(temporary.path().parent_path(), target.parent_path());
            { std::ofstream(temporary.path()) << "finished"; }
            EXPECT_EQ(temporary.putInPlace(), 0);
        }
        EXPECT_EQ(readFileBytes(target), "finished");
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{name});
    }
}

TEST(TemporaryFileBesideTest, ALinkTargetIsReplacedAndTheFileItNamedIsKept) {
    TempFolder folder;
    { std::ofstream(folder / "named.wav") << "earlier"; }
    fs::create_symlink("named.wav", folder / "link.wav");
    {
        platform::TemporaryFileBeside temporary(folder / "link.wav");
        { std::ofstream(temporary.path()) << "finished"; }
        EXPECT_EQ(temporary.putInPlace(), 0);
    }
    EXPECT_FALSE(fs::is_symlink(folder / "link.wav"));
    EXPECT_EQ(readFileBytes(folder / "link.wav"), "finished");
    EXPECT_EQ(readFileBytes(folder / "named.wav"), "earlier");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"link.wav", "named.wav"}));
}

}  // namespace
}  // namespace fuzzmoor::test
