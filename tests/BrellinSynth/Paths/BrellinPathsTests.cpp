/*
 * Checks the project root search and the standard folders, mostly against temporary trees filled
 * by each test. The root tests put markers at chosen levels above one source file and search
 * upward from it. The folder tests keep a map in place of the process environment, and folders()
 * builds a new StandardFolders from it, so a change to the map shows from the next call on.
 */
#include "BrellinSynth/Paths/BrellinPaths.h"

#include "Platform/Uuid.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// The parent folder must exist already: ofstream creates no folders, and a failed open passes
// silently here.
void touch(const fs::path& file) { std::ofstream(file).put('x'); }

/// A name no folder on this machine holds, so a search can only end at the root.
std::string unusedName() {
    std::string name = "brellin-marker-";
    name += platform::Uuid::random().toString();
    return name;
}

/// An extension marker ("." and an extension) no entry on this machine has.
std::string unusedExtension() {
    std::string marker = ".";
    marker += unusedName();
    return marker;
}

/// root/project/src/module/file.cpp, with markers placed per test.
class ProjectRootTest : public ::testing::Test {
protected:
    // The folders come first, as touch() cannot create the file without them.
    ProjectRootTest() { fs::create_directories(module()); touch(file()); }

    fs::path project() const { return _root / "project"; }
    fs::path src() const { return project() / "src"; }
    fs::path module() const { return src() / "module"; }
    fs::path file() const { return module() / "file.cpp"; }

    TempFolder _root;
};

TEST_F(ProjectRootTest, aMarkerFileIsFoundAtOrAboveThePathsFolder) {
    const std::string marker = unusedName();
    touch(project() / marker);
    EXPECT_EQ(BrellinPaths::projectRoot(file(), marker), project());

    // The nearest one wins, and the path's own folder counts.
    touch(src() / marker);
    // The marker in project is still there, so this result shows that the search stops at the
    // first match on its way up.
    EXPECT_EQ(BrellinPaths::projectRoot(file(), marker), src());
    touch(module() / marker);
    EXPECT_EQ(BrellinPaths::projectRoot(file(), marker), module());

    // A folder named like the marker counts too.
    const std::string folderMarker = unusedName();
    fs::create_directory(project() / folderMarker);
    EXPECT_EQ(BrellinPaths::projectRoot(file(), folderMarker), project());
}

TEST_F(ProjectRootTest, anExtensionMarkerFindsTheFolderHoldingSuchAnEntry) {
    const std::string extension = unusedExtension();
    // concat() adds the extension to the name itself, where "/" would start a new path level.
    touch(src() / fs::path("board").concat(extension));
    // A near miss: a search for the marker anywhere in a name would stop here and give module()
    // instead of src().
    touch(module() / fs::path("other").concat(extension).concat("x"));
    // The file's own folder holds only a longer extension; its grandparent has it.
    EXPECT_EQ(BrellinPaths::projectRoot(file(), extension), src());
}

TEST_F(ProjectRootTest, withoutAMarkerThereIsNoRoot) {
    EXPECT_EQ(BrellinPaths::projectRoot(file(), unusedName()), std::nullopt);
    EXPECT_EQ(BrellinPaths::projectRoot(file(), unusedExtension()), std::nullopt);
}

/// Standard folders over a made-up environment inside a temporary tree.
class StandardPathsTest : public ::testing::Test {
protected:
    StandardPathsTest() {
        _environment["HOME"] = (_root / "home").string();
        _environment["TMPDIR"] = (_root / "tmp").string();
        // This folder is never created, so no settings can be read from it.
        _environment["XDG_CONFIG_HOME"] = (_root / "config").string();
        fs::create_directories(_root / "home");
        fs::create_directories(_root / "tmp");
    }

    platform::StandardFolders folders() const {
        // The lookup owns a copy, so it stays valid and unchanged whatever the test does to the
        // map later.
        auto environment = _environment;
        return platform::StandardFolders(
            [environment](std::string_view name) -> std::optional<std::string> {
                // find() keeps an unset name unset; operator[] would add it with an empty value.
                const auto found = environment.find(std::string(name));
                if (found == environment.end()) return std::nullopt;
                return found->second;
            },
            [] { return std::nullopt; });
    }

    TempFolder _root;
    std::map<std::string, std::string> _environment;
};

TEST_F(StandardPathsTest, documentsFallsBackToTheTemporaryFolder) {
    // HOME exists but has no Documents folder yet. Creating one below changes the answer with the
    // same environment.
    EXPECT_EQ(BrellinPaths::documents(folders()), _root / "tmp");

    fs::create_directories(_root / "home" / "Documents");
    EXPECT_EQ(BrellinPaths::documents(folders()), _root / "home" / "Documents");
}

TEST_F(StandardPathsTest, desktopMayBeNone) {
    EXPECT_EQ(BrellinPaths::desktop(folders()), std::nullopt);

    _environment["XDG_DESKTOP_DIR"] = (_root / "home" / "Desk").string();
    // Desk is never created, so a desktop named by the environment is returned without having to
    // exist.
    EXPECT_EQ(BrellinPaths::desktop(folders()), _root / "home" / "Desk");
}

TEST_F(StandardPathsTest, theOtherFoldersComeFromTheEnvironment) {
    EXPECT_EQ(BrellinPaths::home(folders()), _root / "home");
    EXPECT_EQ(BrellinPaths::temporary(folders()), _root / "tmp");
    // XDG_DATA_HOME and XDG_CACHE_HOME are unset, so this and the cache folder are the defaults
    // under HOME.
    EXPECT_EQ(BrellinPaths::applicationSupport(folders()), _root / "home" / ".local" / "share");
    EXPECT_EQ(BrellinPaths::caches(folders()), _root / "home" / ".cache");
    // This one takes no folders: it follows the process, not the map.
    EXPECT_EQ(BrellinPaths::currentWorkingDirectory(), fs::current_path());
}

}  // namespace
}  // namespace fuzzmoor::test
