// The executable's first and second start with empty data and configuration
// folders, on the null device without a window: the starter rigs are
// installed once, one file each, as the catalogue builds them, and a second
// start adds and rewrites nothing.
#include "tests/FuzzmoorBuilder/ChildProcess.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/JsonReader.h"
#include "Platform/Preferences.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

const std::string readyLine = "[FuzzmoorBuilder] rig library ready: 18 rigs";

/// The state with every board and pedal id cleared: what two builds of one
/// rig, or two processes' copies of it, share.
FuzzmoorState withoutIds(FuzzmoorState state) {
    for (BoardState& board : state.boards) {
        board.id = platform::Uuid();
        for (BoardSegmentState& segment : board.segments)
            if (auto* pedal = std::get_if<PedalState>(&segment)) pedal->id = platform::Uuid();
    }
    return state;
}

struct AppRun {
    std::optional<int> exit;
    std::vector<std::string> out;
};

AppRun startAndQuit(const TempFolder& data, const TempFolder& config) {
    ChildProcess app({.program = FUZZMOOR_BUILDER_EXECUTABLE,
                      .arguments = {"--headless"},
                      .environment = {{"FUZZMOOR_AUDIO_BACKEND", "null"},
                                      {"XDG_DATA_HOME", data.path().string()},
                                      {"XDG_CONFIG_HOME", config.path().string()}}});
    const bool ready = app.waitForOutputLine([](const std::string& line) { return line == readyLine; }).has_value();
    EXPECT_TRUE(ready) << testing::PrintToString(app.outputLines()) << testing::PrintToString(app.errorLines());
    app.sendSignal(SIGTERM);
    return {app.waitForExit(), app.outputLines()};
}

TEST(ApplicationStarterRigTest, TheFirstStartInstallsTheEighteenAndTheSecondTouchesNothing) {
    const TempFolder data;
    const TempFolder config;
    const AppRun first = startAndQuit(data, config);
    EXPECT_EQ(first.exit, 0);

    std::vector<RigEntry> built;
    {
        DrainedMainExecutor main;
        built = FactoryRigLibrary::makeEntries();
    }
    const fs::path library = data / "BrellinFuzzmoor" / "Rigs";
    std::set<std::string> expectedNames;
    for (const RigEntry& entry : built) expectedNames.insert(RigLibraryStore::fileName(entry));
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& item : fs::directory_iterator(library))
        files[item.path().filename().string()] = {readFileBytes(item.path()), fs::last_write_time(item.path())};
    std::set<std::string> names;
    for (const auto& [name, file] : files) names.insert(name);
    EXPECT_EQ(names, expectedNames);

    for (std::size_t k = 0; k < built.size(); ++k) {
        SCOPED_TRACE(built[k].name());
        const auto file = files.find(RigLibraryStore::fileName(built[k]));
        ASSERT_NE(file, files.end());
        const RigEntry read = RigEntry::fromJson(platform::JsonReader::parse(file->second.first));
        EXPECT_EQ(read.id(), built[k].id());
        EXPECT_EQ(read.name(), built[k].name());
        // Every value exact; the ids are made anew by each build (rig 18's once per process).
        EXPECT_EQ(withoutIds(read.state()), withoutIds(built[k].state()));
    }
    EXPECT_EQ(platform::Preferences(platform::Preferences::fileIn(config.path(), applicationFolderName))
                  .integer(factorySeedVersionKey),
              4);

    const AppRun second = startAndQuit(data, config);
    EXPECT_EQ(second.exit, 0);
    std::size_t count = 0;
    for (const auto& item : fs::directory_iterator(library)) {
        ++count;
        const auto before = files.find(item.path().filename().string());
        ASSERT_NE(before, files.end()) << item.path();
        EXPECT_EQ(readFileBytes(item.path()), before->second.first) << item.path();
        EXPECT_EQ(fs::last_write_time(item.path()), before->second.second) << item.path();
    }
    EXPECT_EQ(count, files.size());
}

}  // namespace
}  // namespace fuzzmoor::test
