/*
 * Checks that preferences are kept in one JSON file and outlive the object that wrote them. A set
 * or remove returns whether the save worked; the tests then look at the raw file through contents,
 * or open a second Preferences on the same path, which can know only what reached the disk.
 * Loading happens in the constructor, so damaged files are put in place with writeText before a
 * Preferences is made, and LogCapture collects what it reports.
 */
#include "BrellinFuzzmoor/AppIdentity.h"
#include "Platform/Preferences.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using platform::Preferences;

namespace fuzzmoor::test {
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path) { return readFileBytes(path); }

// Makes missing parent folders first, because opening a stream does not create them. An existing
// file is replaced whole.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Writer 2 and index 7 give "w2.7". The dot keeps pairs apart: without it, writer 1 with index 12
// and writer 11 with index 2 would share "w112".
std::string writerKey(int writer, int index) {
    std::string key(1, 'w');
    key += std::to_string(writer);
    key += '.';
    key += std::to_string(index);
    return key;
}

}  // namespace

TEST(PreferencesTest, SavesValuesThatTheNextRunReads) {
    TempFolder config;
    const auto file = Preferences::fileIn(config.path(), fuzzmoor::applicationFolderName);
    EXPECT_EQ(file, config / "FuzzmoorBuilder" / "preferences.json");
    {
        // The inner block destroys this object before the file is read back, as the end of a run
        // would.
        Preferences preferences(file);
        EXPECT_EQ(preferences.integer(fuzzmoor::factorySeedVersionKey), std::nullopt);
        EXPECT_TRUE(preferences.setInteger(fuzzmoor::factorySeedVersionKey, 4));
        EXPECT_TRUE(preferences.setDouble("gain", 0.1));
        EXPECT_TRUE(preferences.setBoolean("metronome", true));
        EXPECT_TRUE(preferences.setText("lastRig", "Clean \"Sparkle\""));
        // Set and then removed, so the key must be missing both from memory and from the file text
        // below.
        EXPECT_TRUE(preferences.setText("gone", "soon"));
        EXPECT_TRUE(preferences.remove("gone"));
        EXPECT_EQ(preferences.text("gone"), std::nullopt);
    }
    // The exact text is compared. The keys come out sorted, not in the order they were set: the
    // seed version was set first and stands last. Quotes inside a value are escaped.
    EXPECT_EQ(contents(file),
              "{\n"
              "  \"gain\": 0.1,\n"
              "  \"lastRig\": \"Clean \\\"Sparkle\\\"\",\n"
              "  \"metronome\": true,\n"
              "  \"org.fuzzmoor.builder.factorySeedVersion\": 4\n"
              "}\n");
    const Preferences again(file);
    EXPECT_EQ(again.integer("org.fuzzmoor.builder.factorySeedVersion"), 4);
    EXPECT_EQ(again.doubleValue("gain"), 0.1);
    EXPECT_EQ(again.boolean("metronome"), true);
    EXPECT_EQ(again.text("lastRig"), "Clean \"Sparkle\"");
}

TEST(PreferencesTest, ValuesOfAnotherTypeReadAsAbsent) {
    TempFolder config;
    const auto file = config / "preferences.json";
    // Written by hand, since the setters have no way to store a null or a list.
    writeText(file, R"({"i": 3, "d": 2.5, "b": true, "s": "x", "huge": 18446744073709551615, "n": null, "a": [1]})");
    const Preferences preferences(file);
    struct Case {
        const char* key;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
        std::optional<bool> boolean;
        std::optional<std::string> text;
    };
    // Each row gives a key and what the four getters must return. The value of "huge" is 2^64 - 1,
    // too big for a signed 64-bit integer, so integer reads as absent, while doubleValue gives the
    // nearest double, 2^64. Null and a list read as absent everywhere, just like a missing key.
    const Case cases[] = {
        {"i", 3, 3.0, std::nullopt, std::nullopt},  // a double reads integers too
        {"d", std::nullopt, 2.5, std::nullopt, std::nullopt},
        {"b", std::nullopt, std::nullopt, true, std::nullopt},
        {"s", std::nullopt, std::nullopt, std::nullopt, "x"},
        {"huge", std::nullopt, 18446744073709551615.0, std::nullopt, std::nullopt},
        {"n", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(preferences.integer(c.key), c.integer);
        EXPECT_EQ(preferences.doubleValue(c.key), c.real);
        EXPECT_EQ(preferences.boolean(c.key), c.boolean);
        EXPECT_EQ(preferences.text(c.key), c.text);
    }
}

TEST(PreferencesTest, CorruptFileIsKeptAsideAndNeverOverwritten) {
    TempFolder config;
    const auto file = config / "preferences.json";
    const std::string first = "{\"org.fuzzmoor.builder.factorySeedVersion\": 4,";  // cut short
    const std::string second = "[4]";                                                // no object
    // Both rounds share one folder, so the second finds corrupt-1 already taken and must choose
    // corrupt-2. Its writeText also replaces the good file that the first round saved.
    for (const auto& [corrupt, keptAs] : {std::pair{first, "preferences.corrupt-1.json"},
                                          std::pair{second, "preferences.corrupt-2.json"}}) {
        SCOPED_TRACE(keptAs);
        writeText(file, corrupt);
        LogCapture log;
        Preferences preferences(file);
        ASSERT_EQ(log.allLines().size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this is a check
        // for the prefix.
        EXPECT_EQ(log.lines()[0].rfind("[Preferences] ", 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(keptAs), std::string::npos) << log.lines()[0];
        EXPECT_EQ(preferences.integer(fuzzmoor::factorySeedVersionKey), std::nullopt);
        EXPECT_EQ(contents(config / keptAs), corrupt);
        // With the damaged file moved aside the preferences start empty, and saving works again
        // under the original name.
        EXPECT_TRUE(preferences.setInteger(fuzzmoor::factorySeedVersionKey, 4));
        EXPECT_EQ(Preferences(file).integer(fuzzmoor::factorySeedVersionKey), 4);
    }
    // The copy from the first round must still hold its own bytes after the second round has set
    // its file aside.
    EXPECT_EQ(contents(config / "preferences.corrupt-1.json"), first);
}

TEST(PreferencesTest, FailedSaveIsLoggedAndKeepsTheValueForTheRun) {
    TempFolder config;
    // A regular file now stands where the preferences folder belongs, so the folder cannot be
    // created and the save has to fail.
    writeText(config / "FuzzmoorBuilder", "a file where the folder should be");
    Preferences preferences(Preferences::fileIn(config.path(), fuzzmoor::applicationFolderName));
    // Capturing starts after the constructor, so the single line expected below belongs to the
    // failed save.
    LogCapture log;
    EXPECT_FALSE(preferences.setBoolean("metronome", true));
    // A false from the setter means only that the disk copy failed; the value is still kept in
    // memory.
    EXPECT_EQ(preferences.boolean("metronome"), true);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[Preferences] ", 0), 0u);
    EXPECT_EQ(contents(config / "FuzzmoorBuilder"), "a file where the folder should be");
}

TEST(PreferencesTest, ConcurrentWritersLoseNothing) {
    TempFolder config;
    const auto file = config / "preferences.json";
    {
        Preferences preferences(file);
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            // The writer number is captured by value, because w changes while the threads are
            // already running. The shared object outlives them, as they are joined inside the
            // block.
            writers.emplace_back([&preferences, w] {
                for (int i = 0; i < 25; ++i) {
                    const std::string key = writerKey(w, i);
                    EXPECT_TRUE(preferences.setInteger(key, i));
                    // No other thread uses this key, so the value must read back at once whatever
                    // the others are saving.
                    EXPECT_EQ(preferences.integer(key), i);
                }
            });
        }
        for (auto& writer : writers) writer.join();
    }
    // Reads from disk all 4 * 25 = 100 keys. If a save wrote an older state over a newer one, the
    // last file could lack some of them even though each setter had returned true.
    const Preferences reread(file);
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 25; ++i) EXPECT_EQ(reread.integer(writerKey(w, i)), i);
}

}  // namespace fuzzmoor::test
