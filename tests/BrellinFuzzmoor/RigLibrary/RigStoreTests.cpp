// The autosave without a coordinator: the envelope's text and its tolerant
// reading, the location with its override and its data folder, saves that
// fail without touching the previous file, clearing, and an unreadable file
// kept aside.
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"

#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/StandardFolders.h"
#include "Platform/Uuid.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/AutosaveDataFolder.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, white space included. A file that cannot be opened gives an empty
// string and no error, so a comparison with known text also proves that the file is there.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held before. The temporary stream closes at the end of the statement, so
// the text is complete for the next reader.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

/// For a scope, the process may open no descriptor at all.
class ScopedDescriptorLimit {
public:
    // A new descriptor must have a number below the soft limit, so with a limit of 0 each open
    // fails with EMFILE. Descriptors that are already open go on working.
    ScopedDescriptorLimit() {
        ::getrlimit(RLIMIT_NOFILE, &_previous);
        // The hard limit is kept as it was. An unprivileged process may raise its soft limit up to
        // the hard one but cannot raise the hard one again, so the destructor could not undo a
        // change to both.
        rlimit none = _previous;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &_previous); }
    // A copy would put the limit back a second time, possibly in the middle of another scope.
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

private:
    rlimit _previous{};
};

// The order of the members matters: data is built from folder, so folder must be declared first.
// Members are destroyed in reverse, so the redirection to the data folder ends before the folder
// object goes.
class RigStoreTest : public testing::Test {
protected:
    DrainedMainExecutor main;
    TempFolder folder;
    ScopedAutosaveFolders data{dataFolderAt(folder / "data")};
    LogCapture log;
};

// ---- The envelope ----------------------------------------------------------------

TEST_F(RigStoreTest, TheIdIsLeftOutWhenNoneAndOtherwiseComesFirstInUpperCase) {
    const AutosaveEnvelope bare{.currentRigID = std::nullopt, .state = fullRig()};
    const std::string without = platform::serializeJson(bare.toJson());
    // Without an id the member is missing from the text, not written as null, and reading turns
    // the missing member back into nullopt.
    EXPECT_EQ(without.find("currentRigID"), std::string::npos);
    EXPECT_EQ(AutosaveEnvelope::read(without), bare);

    const AutosaveEnvelope withID{.currentRigID = sampleId(7), .state = fullRig()};
    const std::string with = platform::serializeJson(withID.toJson());
    const std::string idText = sampleId(7).toString();
    ASSERT_EQ(idText.size(), 36u);
    const auto id = with.find("\"currentRigID\": \"" + idText + "\"");
    ASSERT_NE(id, std::string::npos) << with;
    // Both positions come from the raw text, which shows the written order directly.
    EXPECT_LT(id, with.find("\"state\""));
    EXPECT_EQ(AutosaveEnvelope::read(with), withID);
}

TEST_F(RigStoreTest, ABareStateReadsWithNoIdAndABadIdReadsAsNeither) {
    const std::string state = platform::serializeJson(fullRig().toJson());
    // The state's text has no envelope around it. The reader accepts it as an envelope without an
    // id.
    EXPECT_EQ(AutosaveEnvelope::read(state), (AutosaveEnvelope{.currentRigID = std::nullopt, .state = fullRig()}));

    AutosaveEnvelope withID{.currentRigID = sampleId(7), .state = fullRig()};
    platform::JsonValue badID = withID.toJson();
    // An envelope with a malformed id must fail as a whole. Reading it as a rig without an id
    // would silently cut the link to the stored rig.
    badID.set("currentRigID", "not-a-uuid");
    EXPECT_THROW(AutosaveEnvelope::read(platform::serializeJson(badID)), platform::JsonError);
    EXPECT_THROW(AutosaveEnvelope::read(state.substr(0, state.size() / 2)), platform::JsonError);
}

// ---- The location ----------------------------------------------------------------

TEST_F(RigStoreTest, TheDefaultLocationIsUnderTheDataFolderAndMakesItsFolder) {
    // Asking for the location also makes the folder, so the check for the folder has to come after
    // this call.
    EXPECT_EQ(RigStore::autosaveURL(), folder / "data" / "Fuzzmoor" / "autosave-rig.json");
    EXPECT_TRUE(fs::is_directory(folder / "data" / "Fuzzmoor"));
}

TEST_F(RigStoreTest, TheOverrideServesSaveAndClearAndMakesNoFolder) {
    const fs::path elsewhere = folder / "elsewhere.json";
    {
        // While the override is in force, saving, reading and clearing all go to this path, and
        // the default data folder is not even created.
        ScopedAutosaveURLOverride redirected(elsewhere);
        EXPECT_EQ(RigStore::autosaveURL(), elsewhere);
        ASSERT_TRUE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
        EXPECT_EQ(AutosaveEnvelope::read(readAll(elsewhere)).state, fullRig());
        EXPECT_EQ(RigStore::readForRestore(), (AutosaveEnvelope{.currentRigID = std::nullopt, .state = fullRig()}))
            << "the restore reads it there too";
        RigStore::clear();
        EXPECT_FALSE(fs::exists(elsewhere));
        EXPECT_FALSE(fs::exists(folder / "data" / "Fuzzmoor"));
    }
    // The end of the scope removes the override. The question goes to the override itself, because
    // autosaveURL would now make the default folder.
    EXPECT_FALSE(RigStore::autosaveURLOverride());
}

TEST_F(RigStoreTest, ADataFolderThatCannotBeMadeMeansNoLocationAndNoLogLine) {
    writeText(folder / "blocker", "a file where the data folder would go");
    // A plain file stands where a parent folder is needed, so no folder can be made below it. This
    // redirection lies over the fixture's own until the test ends.
    ScopedAutosaveFolders blocked(dataFolderAt(folder / "blocker" / "data"));
    EXPECT_FALSE(RigStore::autosaveURL());
    EXPECT_FALSE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
    EXPECT_FALSE(RigStore::readForRestore());
    // With no location there is nothing to clear, and the call must return quietly like the
    // others.
    RigStore::clear();
    EXPECT_TRUE(log.allLines().empty());
}

// ---- Saving and clearing -----------------------------------------------------------

TEST_F(RigStoreTest, AFailedSaveIsLoggedAndLeavesThePreviousFile) {
    const fs::path url = *RigStore::autosaveURL();
    ASSERT_TRUE(RigStore::save({.currentRigID = sampleId(1), .state = fullRig()}));
    const std::string previous = readAll(url);

    FuzzmoorState unencodable = fullRig();
    PedalState* pedal = nullptr;
    // A segment can hold something other than a pedal, for which get_if returns null. The loop
    // keeps the first pedal it finds, and the assertion below stops the test if there was none or
    // if it has no knob to spoil.
    for (auto& segment : unencodable.boards.at(0).segments)
        if (!pedal) pedal = std::get_if<PedalState>(&segment);
    ASSERT_TRUE(pedal && !pedal->knobValues.empty());
    // NaN cannot be written as JSON, so this save fails on its content, while the next case fails
    // on the disk.
    pedal->knobValues[0] = std::nan("");
    struct Case {
        const char* what;
        std::function<bool()> save;
    };
    const std::vector<Case> cases{
        {"a knob that cannot be encoded",
         [&] { return RigStore::save({.currentRigID = std::nullopt, .state = unencodable}); }},
        {"a disk that fills part-way",
         [&] {
             // A third of the earlier file's size lets the write begin but not finish. The limit
             // ends when the lambda returns, so it does not affect the checks that follow.
             FileSizeLimit full(previous.size() / 3);
             return RigStore::save({.currentRigID = std::nullopt, .state = fullRig()});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_FALSE(c.save());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("[RigStore] autosave failed: ")) << log.lines()[0];
        // Comparing all bytes shows that a failed save neither cut the earlier file short nor
        // replaced it in part.
        EXPECT_EQ(readAll(url), previous);
    }

    writeText(folder / "plain", "x");
    // Here a location is given but cannot be written to, so the save logs its failure. That
    // differs from a data folder that cannot be made, where there is no location and no log line.
    ScopedAutosaveURLOverride underAFile(folder / "plain" / "autosave-rig.json");
    log.clear();
    EXPECT_FALSE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("[RigStore] autosave failed: "));
}

TEST_F(RigStoreTest, ClearDeletesTheFileAndIgnoresAMissingOne) {
    ASSERT_TRUE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
    RigStore::clear();
    EXPECT_FALSE(fs::exists(*RigStore::autosaveURL()));
    // The file is already gone by now, so this second call meets the missing file.
    EXPECT_NO_THROW(RigStore::clear());
    EXPECT_TRUE(log.allLines().empty());
}

TEST_F(RigStoreTest, AnUnreadableAutosaveIsKeptAsideAndTheNextSaveWritesBesideIt) {
    const fs::path url = *RigStore::autosaveURL();
    ASSERT_TRUE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
    const std::string whole = readAll(url);
    const std::string truncated = whole.substr(0, whole.size() / 2);
    writeText(url, truncated);

    // Called directly, without a restore, so the log holds the line about the kept file alone and
    // no failure line before it.
    RigStore::keepUnreadableAside(url);
    const fs::path kept = url.parent_path() / "autosave-rig.unreadable-1.json";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(kept.string()), std::string::npos) << log.lines()[0];
    EXPECT_FALSE(fs::exists(url));

    ASSERT_TRUE(RigStore::save({.currentRigID = sampleId(2), .state = fullRig()}));
    EXPECT_EQ(readAll(kept), truncated);
    // The id tells the new file from the first save, which had none.
    EXPECT_EQ(AutosaveEnvelope::read(readAll(url)).currentRigID, sampleId(2));
}


// ---- Reading for a restore -----------------------------------------------------------

TEST_F(RigStoreTest, ReadingForARestoreTakesEnvelopesAndBareStatesAndKeepsTheRestAside) {
    const fs::path url = *RigStore::autosaveURL();
    const fs::path kept = url.parent_path() / "autosave-rig.unreadable-1.json";
    const std::string envelope =
        platform::serializeJson(AutosaveEnvelope{.currentRigID = sampleId(3), .state = fullRig()}.toJson());
    platform::JsonValue badID = AutosaveEnvelope{.currentRigID = sampleId(3), .state = fullRig()}.toJson();
    badID.set("currentRigID", "not-a-uuid");
    platform::JsonValue badMember = AutosaveEnvelope{.currentRigID = sampleId(3), .state = fullRig()}.toJson();
    // The state is spoiled on its own and then put back into the envelope, which leaves the
    // envelope's own members valid.
    platform::JsonValue fastState = fullRig().toJson();
    fastState.set("bpm", "fast");
    badMember.set("state", fastState);

    // One row of the table. A case without a file gives nullopt just like the unreadable ones, and
    // keptAside tells the two apart.
    struct Case {
        const char* what;
        std::function<void()> place;  // nothing placed: no file
        std::optional<AutosaveEnvelope> read;
        bool keptAside;
    };
    // The last three cases go beyond content. A FIFO must be refused without waiting for a writer.
    // A folder cannot get a hard link, so it has to reach its new name in another way. A missing
    // file is the normal first start and must leave no trace.
    const std::vector<Case> cases{
        {"an envelope", [&] { writeText(url, envelope); }, AutosaveEnvelope{sampleId(3), fullRig()}, false},
        {"a bare state", [&] { writeText(url, platform::serializeJson(fullRig().toJson())); },
         AutosaveEnvelope{std::nullopt, fullRig()}, false},
        {"a bad id", [&] { writeText(url, platform::serializeJson(badID)); }, std::nullopt, true},
        {"a truncated file", [&] { writeText(url, envelope.substr(0, envelope.size() / 2)); }, std::nullopt, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0); }, std::nullopt, true},
        {"a folder in its place, which cannot be linked aside", [&] { fs::create_directory(url); }, std::nullopt,
         true},
        {"no file", [] {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all is used because the case before may have left a file, a FIFO or a folder. The
        // kept one must go as well, since each case expects the name that ends in 1.
        fs::remove_all(url);
        fs::remove_all(kept);
        log.clear();
        c.place();
        EXPECT_EQ(RigStore::readForRestore(), c.read);
        if (!c.keptAside) {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_FALSE(fs::exists(kept));
            continue;
        }
        // Two lines are expected in this order: first why the restore failed, then where the file
        // went.
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(log.lines()[0].starts_with("[RigStore] restore failed: ")) << log.lines()[0];
        EXPECT_NE(log.lines()[1].find(kept.string()), std::string::npos) << log.lines()[1];
        // The entry itself is examined, so this holds for a FIFO or a folder as well as for a
        // file.
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(url)));
    }
}

// An envelope is judged as one: a bad member inside its state is reported as
// itself, not as the error of reading the whole document as a bare state.
TEST_F(RigStoreTest, AnEnvelopeWithABadMemberNamesItsOwnError) {
    platform::JsonValue envelope = AutosaveEnvelope{.currentRigID = sampleId(3), .state = fullRig()}.toJson();
    platform::JsonValue state = fullRig().toJson();
    // The tempo becomes text where a number is needed. It is the one fault in the document, so the
    // error has to name it.
    state.set("bpm", "fast");
    envelope.set("state", state);
    try {
        AutosaveEnvelope::read(platform::serializeJson(envelope));
        ADD_FAILURE() << "read";
    } catch (const platform::JsonError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("bpm"), std::string::npos) << text;
        // The envelope has no version at its top level, so a mention of one would point to a
        // second attempt that read the whole document as a bare state.
        EXPECT_EQ(text.find("version"), std::string::npos) << text;
    }
}

// Temporary files of saves killed half way are removed at the next start;
// nothing else is.
TEST_F(RigStoreTest, ReadingForARestoreRemovesTheLeftoversOfKilledSaves) {
    const fs::path url = *RigStore::autosaveURL();
    const fs::path folder = url.parent_path();
    ASSERT_TRUE(RigStore::save({.currentRigID = std::nullopt, .state = fullRig()}));
    const std::string uuid = platform::Uuid::random().toString();
    // There are two of them, so that stopping after the first one found would fail the test.
    const std::vector<std::string> leftovers{".autosave-rig.json.tmp-" + uuid,
                                             ".autosave-rig.json.tmp-" + platform::Uuid::random().toString()};
    // Each of these misses one part of the pattern: the first has no UUID at its end, the second
    // belongs to another file's name, and the third lacks the leading dot.
    const std::vector<std::string> others{".autosave-rig.json.tmp-not-a-uuid", ".other.json.tmp-" + uuid,
                                          "autosave-rig.json.tmp-" + uuid};
    for (const auto& name : leftovers) writeText(folder / name, "half a save");
    for (const auto& name : others) writeText(folder / name, "not ours");

    // The finished autosave lies beside the leftovers and must be read as usual.
    EXPECT_EQ(RigStore::readForRestore(), (AutosaveEnvelope{std::nullopt, fullRig()}));
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : others) EXPECT_EQ(readAll(folder / name), "not ours") << name;
    // Removing the leftovers is routine, so it must not be logged.
    EXPECT_TRUE(log.allLines().empty()) << testing::PrintToString(log.allLines());
}

// An autosave that cannot be opened right now (here: no descriptor left) is
// no unreadable file: it stays where it is, byte for byte, and the saves of
// that run go beside it; the next start reads them first, and once the
// autosave can be replaced again the rig goes back to its own name.
TEST_F(RigStoreTest, AnAutosaveThatCannotBeOpenedNowStaysAndTheRigIsSavedBesideIt) {
    const fs::path url = *RigStore::autosaveURL();
    const fs::path beside = url.parent_path() / "autosave-rig.new-1.json";
    ASSERT_TRUE(RigStore::save({.currentRigID = sampleId(1), .state = fullRig()}));
    const std::string original = readAll(url);
    {
        // The scope holds the restore alone, because the test's own readAll below needs a
        // descriptor too.
        const ScopedDescriptorLimit noneLeft;
        EXPECT_EQ(RigStore::readForRestore(), std::nullopt);
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("[RigStore] restore failed: ")) << lines[0];
    // This is the system's text for EMFILE. It shows that the restore failed for the intended
    // reason and not because of the file's content.
    EXPECT_NE(lines[0].find("Too many open files"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "[RigStore] left " + url.string() + " as it is; the rig will be saved beside it as " +
                            beside.string());
    EXPECT_EQ(readAll(url), original);
    // The content was never judged, so the file must not be treated as unreadable and moved away.
    EXPECT_FALSE(fs::exists(url.parent_path() / "autosave-rig.unreadable-1.json"));

    // The limit has been lifted by now and the autosave could be replaced, yet the save still goes
    // beside it: the failed restore has settled this for the rest of the run.
    ASSERT_TRUE(RigStore::save({.currentRigID = sampleId(2), .state = fullRig()}));
    EXPECT_EQ(readAll(url), original) << "the quit's save went beside it";
    EXPECT_EQ(AutosaveEnvelope::read(readAll(beside)).currentRigID, sampleId(2));

    // The next start: the rig saved beside comes back, and the autosave, now
    // readable, takes the next save; the copy beside goes.
    log.clear();
    // A second restore in the same process stands in for the next start. Id 2 shows that the file
    // beside was read ahead of the autosave, which still holds id 1.
    ASSERT_EQ(RigStore::readForRestore(), (AutosaveEnvelope{sampleId(2), fullRig()}));
    EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
    // This save must come after the restore, which found the autosave readable again and so let
    // the rig return to its own name.
    ASSERT_TRUE(RigStore::save({.currentRigID = sampleId(2), .state = fullRig()}));
    EXPECT_EQ(AutosaveEnvelope::read(readAll(url)).currentRigID, sampleId(2));
    // If the file beside stayed, the next start would read it first and bring back an older rig
    // than the one in the autosave.
    EXPECT_FALSE(fs::exists(beside));
}

}  // namespace
}  // namespace fuzzmoor::test
