// Every test process keeps away from the user's own files: its data and
// configuration folders are a private temporary folder of the run.
#include "Platform/StandardFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fuzzmoor::test {
namespace {

TEST(TestEnvironmentTest, DataAndConfigurationFoldersArePrivateToTheRun) {
    const platform::StandardFolders folders;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    for (const std::filesystem::path& folder : {folders.applicationSupport(), folders.configuration()}) {
        SCOPED_TRACE(folder.string());
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        const auto relative = folder.lexically_relative(temporary);
        EXPECT_FALSE(relative.empty() || relative.begin()->string() == "..") << "outside " << temporary;
    }
    EXPECT_NE(folders.applicationSupport(), folders.configuration());
}

}  // namespace
}  // namespace fuzzmoor::test
