/*
 * Checks the folder lookup against a table of environments, password database answers and
 * user-dirs.dirs contents. The two lookups are passed in as functions, so a case does not depend
 * on the real user's settings; only user-dirs.dirs is a real file, written to a temporary folder
 * before the lookup object is built. For documents and desktop the table expects the environment
 * first and the file second. A last test uses the default lookups, which read the running process.
 */
#include "Platform/StandardFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using platform::StandardFolders;

namespace fuzzmoor::test {
namespace {

// "{t}" in a case stands for the test's temporary folder, where a case's
// user-dirs.dirs lives under "{t}/cfg".
std::string expand(std::string text, const std::string& folder) {
    // The search restarts at the beginning after each replacement, so the folder's own path must
    // not contain the marker or the loop would not end. With the folder "/tmp/x", "{t}/cfg"
    // becomes "/tmp/x/cfg".
    for (auto at = text.find("{t}"); at != std::string::npos; at = text.find("{t}"))
        text.replace(at, 3, folder);
    return text;
}

}  // namespace

TEST(StandardFoldersTest, FollowsTheXdgRules) {
    struct Case {
        const char* name;
        // A name missing from the map is an unset variable, which is a different input from a name
        // with an empty value.
        std::map<std::string, std::string> environment;
        // Without a value, the password database has no home folder to offer.
        std::optional<std::string> passwordHome;
        const char* userDirs;  // contents of {t}/cfg/user-dirs.dirs, or null for no file
        const char* home;
        const char* support;
        const char* configuration;
        const char* caches;
        const char* temporary;
        const char* documents;
        const char* desktop;  // null: none
    };
    // Some expected values follow from several rules at once. With HOME set to "home" and no
    // database entry, the home folder becomes "/", so the data folder is "/.local/share". In the
    // file with two documents lines, the later relative "papers" does not displace "/srv/papers",
    // and "$HOME/" gives "/home/ada" without the trailing slash.
    const Case cases[] = {
        {"defaults from HOME", {{"HOME", "/home/ada"}}, "/home/pw", nullptr, "/home/ada",
         "/home/ada/.local/share", "/home/ada/.config", "/home/ada/.cache", "/tmp", "/home/ada/Documents", nullptr},
        {"every variable set",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"},
          {"TMPDIR", "/scratch"}, {"XDG_DOCUMENTS_DIR", "/docs"}, {"XDG_DESKTOP_DIR", "/desk"}},
         std::nullopt, nullptr, "/h", "/d", "/c", "/k", "/scratch", "/docs", "/desk"},
        {"no HOME: the password database", {}, "/home/pw", nullptr, "/home/pw", "/home/pw/.local/share",
         "/home/pw/.config", "/home/pw/.cache", "/tmp", "/home/pw/Documents", nullptr},
        {"empty and relative values are ignored",
         {{"HOME", ""}, {"XDG_DATA_HOME", "rel/data"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", "./c"},
          {"TMPDIR", "tmp"}, {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DESKTOP_DIR", ""}},
         "/home/pw", nullptr, "/home/pw", "/home/pw/.local/share", "/home/pw/.config", "/home/pw/.cache", "/tmp",
         "/home/pw/Documents", nullptr},
        {"relative HOME and no database entry", {{"HOME", "home"}}, std::nullopt, nullptr, "/", "/.local/share",
         "/.config", "/.cache", "/tmp", "/Documents", nullptr},
        {"user-dirs.dirs in the configuration folder",
         {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "{t}/cfg"}}, std::nullopt,
         "# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "/home/ada", "/home/ada/.local/share", "{t}/cfg", "/home/ada/.cache", "/tmp", "/home/ada/My \"Docs\"",
         "/home/ada/Bureau"},
        {"user-dirs.dirs: absolute values, $HOME alone, relative ignored",
         {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "{t}/cfg"}}, std::nullopt,
         "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n"
         "  XDG_DESKTOP_DIR=\"$HOME/\"  \n"
         "XDG_DOCUMENTS_DIR=\"papers\"\n",
         "/home/ada", "/home/ada/.local/share", "{t}/cfg", "/home/ada/.cache", "/tmp", "/srv/papers", "/home/ada"},
        {"the environment wins over user-dirs.dirs",
         {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "{t}/cfg"}, {"XDG_DOCUMENTS_DIR", "/env/docs"}}, std::nullopt,
         "XDG_DOCUMENTS_DIR=\"$HOME/Files\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "/home/ada",
         "/home/ada/.local/share", "{t}/cfg", "/home/ada/.cache", "/tmp", "/env/docs", "/home/ada/Desk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a user-dirs.dirs written for one case is not left for
        // the next.
        TempFolder folder;
        const std::string t = folder.path().string();
        if (c.userDirs != nullptr) {
            std::filesystem::create_directories(folder / "cfg");
            // The stream is a temporary that closes at the end of this statement, so the contents
            // are on file before the lookup below can read them.
            std::ofstream(folder / "cfg" / "user-dirs.dirs") << c.userDirs;
        }
        std::map<std::string, std::string> environment;
        // The markers can be replaced only now, because the folder's path is not known when the
        // table is built.
        for (const auto& [name, value] : c.environment) environment[name] = expand(value, t);
        // Both functions capture by reference. The environment and the case are declared before
        // this object and outlive it.
        const StandardFolders folders(
            [&](std::string_view name) -> std::optional<std::string> {
                const auto found = environment.find(std::string(name));
                // Unset is reported as no value, while an empty string is passed on as it is, so
                // ignoring empty values is left to the class under test.
                if (found == environment.end()) return std::nullopt;
                return found->second;
            },
            [&] { return c.passwordHome; });

        EXPECT_EQ(folders.home(), c.home);
        EXPECT_EQ(folders.applicationSupport(), c.support);
        // This is the one expected value that is expanded, since the marker appears only in
        // XDG_CONFIG_HOME and in the configuration folder that follows from it.
        EXPECT_EQ(folders.configuration(), expand(c.configuration, t));
        EXPECT_EQ(folders.caches(), c.caches);
        EXPECT_EQ(folders.temporary(), c.temporary);
        EXPECT_EQ(folders.documents(), c.documents);
        // Desktop has no fallback under the home folder: with neither a usable variable nor a file
        // entry the answer is empty, whereas documents falls back to "Documents" in the home
        // folder.
        if (c.desktop == nullptr)
            EXPECT_EQ(folders.desktop(), std::nullopt);
        else
            EXPECT_EQ(folders.desktop(), std::filesystem::path(c.desktop));
    }
}

TEST(StandardFoldersTest, ProcessLookupsAnswer) {
    // The defaults read the real process: at least the home folder is absolute.
    const StandardFolders folders;
    // The actual paths depend on who runs the test, so only their form is checked.
    EXPECT_TRUE(folders.home().is_absolute());
    EXPECT_TRUE(folders.configuration().is_absolute());
}

}  // namespace fuzzmoor::test
