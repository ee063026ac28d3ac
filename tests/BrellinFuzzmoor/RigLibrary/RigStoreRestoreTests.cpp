// The autosave restored into a coordinator: what each kind of file brings
// back, in which order the channel layout and the rig arrive, what is logged,
// and which files are kept aside so that the next save cannot destroy them.
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/PresetError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Json.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/AutosaveDataFolder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// These are the starts of log lines. What follows is the error's text in the first and the path of
// the kept file in the second.
constexpr const char* restoreFailed = "[RigStore] restore failed: ";
constexpr const char* keptAside = "[RigStore] kept the unreadable autosave as ";

// The stream is a temporary, so it is closed at the end of the statement and the bytes are in the
// file before the restore reads it.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

/// One board of a test kind, on live input channel 1: a channel only a
/// two-input layout has, so the rig keeps it only when the layout came first.
FuzzmoorState twoInputRig() {
    FuzzmoorState rig = rigRecord();
    rig.boards = {boardOf("Restored", {pedalSegment(NegatingTestPedal::typeName)})};
    // Channels count from 0, so 1 is the second input.
    rig.inputSource = InputSource::liveInput(1);
    rig.numInputChannels = 2;
    rig.numOutputChannels = 2;
    // This tempo is looked for after the restore, as a sign that more than the boards came back.
    rig.bpm = 97.0;
    return rig;
}

std::string envelopeText(std::optional<platform::Uuid> id, const FuzzmoorState& state) {
    return platform::serializeJson(AutosaveEnvelope{.currentRigID = id, .state = state}.toJson());
}

TEST(RigStoreRestoreTest, EachKindOfAutosaveRestoresWhatItCanAndKeepsAsideWhatItCannot) {
    const platform::Uuid stored = sampleId(3);
    const platform::Uuid before = sampleId(9);  // the coordinator's id ahead of the restore

    // Each variant changes one thing in a good rig, so the outcome of its case can be put down to
    // that change. The one without an input count also moves to channel 0, which a one-input
    // engine has.
    FuzzmoorState noBoards = twoInputRig();
    noBoards.boards.clear();
    FuzzmoorState newer = twoInputRig();
    newer.version = 2;
    FuzzmoorState noCounts = twoInputRig();
    noCounts.numInputChannels.reset();
    noCounts.inputSource = InputSource::liveInput(0);
    platform::JsonValue badID = AutosaveEnvelope{.currentRigID = stored, .state = twoInputRig()}.toJson();
    badID.set("currentRigID", "3B0A-not-a-uuid");

    // One row of the table. An idAfter equal to the id set ahead of the restore means that the rig
    // was not loaded, and lineStarts must match the log line for line, so an empty list demands
    // silence.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> place;  // nothing placed: no file
        bool engineRuns;
        bool restored;
        std::optional<platform::Uuid> idAfter;
        std::vector<std::string> lineStarts;
        bool kept;
        std::size_t boards;
        int inputChannels;  // the engine's afterwards
    };
    // The results are independent of each other. A rig without boards returns false, yet its id
    // and layout are taken over. Version 2 is refused and kept aside, yet the engine already has
    // two inputs, because the layout is applied before the rig is loaded. A running engine refuses
    // the layout, which is logged, and the rig is restored all the same.
    const std::vector<Case> cases{
        {"an envelope", [&](const fs::path& url) { writeText(url, envelopeText(stored, twoInputRig())); }, false,
         true, stored, {}, false, 1, 2},
        {"a bare state", [&](const fs::path& url) { writeText(url, platform::serializeJson(twoInputRig().toJson())); },
         false, true, std::nullopt, {}, false, 1, 2},
        {"an id that is no UUID", [&](const fs::path& url) { writeText(url, platform::serializeJson(badID)); }, false,
         false, before, {restoreFailed, keptAside}, true, 0, 1},
        {"a state with no boards", [&](const fs::path& url) { writeText(url, envelopeText(stored, noBoards)); },
         false, false, stored, {}, false, 0, 2},
        {"a state of version 2", [&](const fs::path& url) { writeText(url, envelopeText(stored, newer)); }, false,
         false, before, {restoreFailed + std::string(PresetError::unsupportedVersion(2).what()), keptAside}, true, 0,
         2},
        {"no file", [](const fs::path&) {}, false, false, before, {}, false, 0, 1},
        {"a state without channel counts", [&](const fs::path& url) { writeText(url, envelopeText(stored, noCounts)); },
         false, true, stored, {}, false, 1, 1},
        {"a running engine", [&](const fs::path& url) { writeText(url, envelopeText(stored, noCounts)); }, true, true,
         stored, {"[RigStore] channel-layout restore failed (continuing): "}, false, 1, 1},
        {"a FIFO", [](const fs::path& url) { ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0); }, false, false, before,
         {restoreFailed, keptAside}, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session and the data folder are new for each case, so neither a loaded rig nor a
        // kept file reaches the next one.
        SessionRig rig;
        AutosaveDataFolder data;
        rig.fuzzmoor->assignCurrentRigID(before);
        if (c.engineRuns) rig.start();
        fs::create_directories(data.autosave().parent_path());
        c.place(data.autosave());
        // Just a regular file is read here: opening a FIFO for reading would wait for a writer and
        // hang the test. An empty string means that there are no bytes to compare later.
        const std::string placed = fs::is_regular_file(data.autosave()) ? readFileBytes(data.autosave()) : "";

        // The capture starts after the set-up, so the lines counted below come from the restore.
        LogCapture log;
        EXPECT_EQ(RigStore::restore(*rig.fuzzmoor), c.restored);
        EXPECT_EQ(rig.fuzzmoor->currentRigID.get(), c.idAfter);
        EXPECT_EQ(rig.fuzzmoor->boards.get().size(), c.boards);
        EXPECT_EQ(rig.engine().numInputChannels(), c.inputChannels);

        const auto lines = log.allLines();
        // This has to stop the test when the counts differ, because the loop below uses one index
        // for both lists.
        ASSERT_EQ(lines.size(), c.lineStarts.size()) << testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(c.lineStarts[i])) << lines[i];
        // symlink_status looks at the directory entry itself and opens nothing, so it serves for
        // the FIFO as well as for a file.
        EXPECT_EQ(fs::exists(fs::symlink_status(data.keptAside())), c.kept);
        if (c.kept) {
            EXPECT_NE(lines.back().find(data.keptAside().string()), std::string::npos) << lines.back();
            // The file is moved, not copied: its old name must be free for the next save.
            EXPECT_FALSE(fs::exists(fs::symlink_status(data.autosave())));
            if (!placed.empty()) {
                EXPECT_EQ(readFileBytes(data.keptAside()), placed);
            }
        }
        // This also covers the bare state, whose id becomes nullopt, and the rig without boards,
        // which returned false but was loaded.
        if (c.idAfter != before) {
            // The rig was loaded: what it carries besides its boards came with it.
            EXPECT_EQ(rig.fuzzmoor->clock()->bpm(), 97.0);
            const InputSource expected = c.inputChannels == 2 ? InputSource::liveInput(1) : InputSource::liveInput(0);
            EXPECT_EQ(rig.fuzzmoor->inputSource.get(), expected);
        }
    }
}

TEST(RigStoreRestoreTest, AnUnreadableAutosaveIsKeptAndTheNextSaveWritesAFreshOneBesideIt) {
    SessionRig rig;
    AutosaveDataFolder data;
    const std::string whole = envelopeText(sampleId(5), twoInputRig());
    // Without its last 40 bytes the text lacks the closing braces, so it fails as JSON before any
    // member can be judged.
    const std::string truncated = whole.substr(0, whole.size() - 40);
    fs::create_directories(data.autosave().parent_path());
    writeText(data.autosave(), truncated);

    LogCapture log;
    EXPECT_FALSE(RigStore::restore(*rig.fuzzmoor));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with(restoreFailed)) << log.lines()[0];
    EXPECT_EQ(log.lines()[1], keptAside + data.keptAside().string());
    EXPECT_TRUE(rig.fuzzmoor->boards.get().empty()) << "the session is untouched";

    // The id differs from the 5 in the damaged file, so the one read back below can come from
    // nowhere but the new save.
    rig.fuzzmoor->assignCurrentRigID(sampleId(6));
    ASSERT_TRUE(RigStore::save(*rig.fuzzmoor));
    EXPECT_EQ(readFileBytes(data.keptAside()), truncated);
    const AutosaveEnvelope fresh = AutosaveEnvelope::read(readFileBytes(data.autosave()));
    EXPECT_EQ(fresh.currentRigID, sampleId(6));
    EXPECT_EQ(fresh.state, rig.fuzzmoor->captureState());
    EXPECT_EQ(log.lines().size(), 2u) << "the save logs nothing";
}

// A rig whose pedals this build partly does not know plays without them, and
// the file that holds them all is kept aside before a save of the shorter rig
// could replace it.
TEST(RigStoreRestoreTest, ARigWithPedalsOfUnknownKindsIsKeptAsideBeforeTheFirstSave) {
    SessionRig rig;
    AutosaveDataFolder data;
    FuzzmoorState stored = twoInputRig();
    // One unknown kind appears twice, with another between them. The log must then name each
    // skipped pedal, three lines in all, while the closing line names each kind once, in the order
    // of first appearance.
    stored.boards = {boardOf("Mixed", {pedalSegment(NegatingTestPedal::typeName), pedalSegment("British Plexii"),
                                       pedalSegment("Glass Harmonica"), pedalSegment("British Plexii")})};
    const std::string placed = envelopeText(sampleId(4), stored);
    fs::create_directories(data.autosave().parent_path());
    writeText(data.autosave(), placed);

    LogCapture log;
    EXPECT_TRUE(RigStore::restore(*rig.fuzzmoor));
    // The file was readable, so it gets a name of its own, apart from the one used for unreadable
    // autosaves.
    const fs::path kept = data.autosave().parent_path() / "autosave-rig.unknown-kinds-1.json";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Fuzzmoor] preset: skipping unknown pedal type British Plexii",
                               "[Fuzzmoor] preset: skipping unknown pedal type Glass Harmonica",
                               "[Fuzzmoor] preset: skipping unknown pedal type British Plexii",
                               "[RigStore] kept the autosave with pedals of unknown kinds (British Plexii, Glass "
                               "Harmonica) as " + kept.string()}));
    EXPECT_EQ(rig.fuzzmoor->currentRigID.get(), sampleId(4));

    // The save writes the session as it now is, with one pedal of the four. The kept file is then
    // the one place that still holds the other three, which is why it must match the placed bytes
    // exactly.
    ASSERT_TRUE(RigStore::save(*rig.fuzzmoor));
    EXPECT_EQ(readFileBytes(kept), placed);
    const AutosaveEnvelope saved = AutosaveEnvelope::read(readFileBytes(data.autosave()));
    ASSERT_EQ(saved.state.boards.size(), 1u);
    const auto pedals = saved.state.boards[0].pedals();
    ASSERT_EQ(pedals.size(), 1u);
    EXPECT_EQ(pedals[0].type, NegatingTestPedal::typeName);
}

}  // namespace
}  // namespace fuzzmoor::test
