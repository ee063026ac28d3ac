// The library against a real folder: edits and an export that come back in a
// fresh store, a write that fails half-way, and a folder full of files that
// are no rigs at all.
#include "RefusingRigFiles.h"
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Works for dates before the epoch as well, which come out negative, as with the -12.5 used below.
double secondsOf(platform::JsonDate date) { return date.time_since_epoch().count(); }

// A chain of edits without waiting in between, so the queued file jobs have to leave the folder as
// if they had run in the order of the calls.
TEST(RigLibraryEndToEndTest, EditsReachTheDisk) {
    StoreFixture f;
    f.store->start();
    settle(*f.store, f.main);
    RigLibraryStore& store = *f.store;
    const RigEntry clean(sampleId(1), "Clean", dateAt(1700000000.0), fullRig());
    const RigEntry crunch = sampleEntry("Crunch", 2);
    const RigEntry lead = sampleEntry("Lead", 3);
    for (const RigEntry& rig : {clean, crunch, lead}) store.save(rig);
    // The slash is part of the rig's name but must not reach the file name, where it would
    // separate folders.
    const RigEntry renamed = store.rename(store.entries()[1], "Crunch/Rhythm");
    const RigEntry copy = store.duplicate(store.entries()[0], "Clean copy");
    // The copy went to the end, behind Lead. One step up puts it third, and once Lead is deleted
    // the order is Clean, the renamed rig, the copy.
    store.moveUp(copy);
    store.deleteRig(lead);
    // Has to come before the folder is read below; until then some of the edits may exist only in
    // memory.
    store.flushPendingWrites();

    const std::vector<RigEntry> expected = store.entries();
    EXPECT_EQ(idsOf(expected), (std::vector{clean.id(), renamed.id(), copy.id()}));
    // Compares whole entries, so names, dates, states and indices all have to survive the way
    // through the files.
    EXPECT_EQ(f.startedStore()->entries(), expected);

    std::set<std::string> names;
    for (const RigEntry& entry : expected) names.insert(RigLibraryStore::fileName(entry));
    EXPECT_EQ(folderNames(f.folder()), names);
    // A file name starts with something other than a dot, holds no slash, and ends in the id in
    // upper-case hexadecimal groups of 8, 4, 4, 4 and 12 digits.
    const std::regex shape("[^.][^/]*-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json");
    for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, shape)) << name;
}

// The rigs go from one library to another with a folder of its own. No id is taken there, so ids
// are kept, while dates and indices are set anew.
TEST(RigLibraryEndToEndTest, ExportAndImport) {
    StoreFixture from;
    // Dates with fractions, as files written elsewhere may hold them.
    const std::vector<RigEntry> rigs = {sampleEntry("One", 1, 0, 1700000000.5), sampleEntry("Two", 2, 1, 1700000001.25),
                                        sampleEntry("Three", 3, std::nullopt, -12.5)};
    for (const RigEntry& rig : rigs) from.putFile(rig);
    from.store->start();
    settle(*from.store, from.main);
    const std::string exported = from.store->exportDocumentData();

    StoreFixture to;
    to.store->start();
    settle(*to.store, to.main);
    EXPECT_EQ(to.store->importArchive(exported, "Legacy"), 3);
    to.store->flushPendingWrites();
    // Read by a fresh store and then compared with the importing one, so neither a write that was
    // lost nor one that changed a value goes unnoticed.
    const std::vector<RigEntry> imported = to.startedStore()->entries();
    EXPECT_EQ(imported, to.store->entries());
    ASSERT_EQ(imported.size(), rigs.size());
    // Halves round away from zero: 1700000000.5 becomes 1700000001 and -12.5 becomes -13, while
    // 1700000001.25 goes down to 1700000001.
    const std::vector<double> rounded = {1700000001.0, 1700000001.0, -13.0};
    for (std::size_t i = 0; i < rigs.size(); ++i) {
        SCOPED_TRACE(rigs[i].name());
        EXPECT_EQ(imported[i].id(), rigs[i].id());
        EXPECT_EQ(imported[i].name(), rigs[i].name());
        EXPECT_EQ(imported[i].state(), rigs[i].state());
        EXPECT_EQ(secondsOf(imported[i].savedAt()), rounded[i]);
        // The third rig had no index in its own library and gets 2 here.
        EXPECT_EQ(imported[i].sortIndex(), static_cast<std::int64_t>(i)) << "at the end, in archive order";
    }
}

// A new version must not damage the old file before it is complete. The test fails the write in
// two ways, by an injected error and by a real limit on file size, and expects the same outcome
// from both.
TEST(RigLibraryEndToEndTest, AFailedWriteKeepsTheOldFile) {
    struct Case {
        const char* why;
        // Called with each step of the atomic write. An errno value makes that step fail, and 0
        // lets it go ahead.
        std::function<int(platform::AtomicWriteStep)> inject;
        bool fillTheDisk;
    };
    // These three are declared ahead of the table because its lambda refers to them; the folder is
    // known only once the loop has made a fixture.
    std::vector<std::string> seenByLoader;
    std::set<std::string> presentAtRename;
    std::filesystem::path folder;
    // In the first case the lambda looks at the folder in the middle of the write, when the
    // temporary file already exists, and then fails the step with EIO. It lists the folder twice:
    // once raw, and once as the loader sees it.
    const std::vector<Case> cases = {
        {"the write step fails",
         [&](platform::AtomicWriteStep step) {
             if (step != platform::AtomicWriteStep::write) return 0;
             presentAtRename = folderNames(folder);
             for (const auto& file : makeLocalRigFiles()->jsonFiles(folder))
                 seenByLoader.push_back(file.filename().string());
             return EIO;
         },
         false},
        {"the disk fills up", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        seenByLoader.clear();
        presentAtRename.clear();
        StoreFixture f;
        folder = f.folder();
        platform::AtomicWriteOptions options;
        // Off for the first save, which has to succeed to provide the old file. The lambda refers
        // to this variable, so switching it on later reaches the options already handed over.
        bool failing = false;
        options.injectFailure = [&](platform::AtomicWriteStep step) {
            return failing && c.inject ? c.inject(step) : 0;
        };
        RigLibraryStore store(f.folder(), false, f.options(makeLocalRigFiles(options)));
        const RigEntry rig = sampleEntry("Rig", 1, 0);
        store.save(rig);
        store.flushPendingWrites();
        const std::filesystem::path file = f.folder() / RigLibraryStore::fileName(rig);
        const std::string before = readFileBytes(file);
        ASSERT_FALSE(before.empty());

        LogCapture log;
        failing = true;
        {
            std::unique_ptr<FileSizeLimit> full;
            // Half the size of the old file, so that writing the new version breaks off part of
            // the way through.
            if (c.fillTheDisk) full = std::make_unique<FileSizeLimit>(before.size() / 2);
            // The same id and name as before, so this write is aimed at the file that already
            // exists.
            store.save(RigEntry(rig.id(), "Rig", dateAt(1800000000.0), fullRig(), 0));
            // The write runs on the file queue, so it has to finish while the size limit is still
            // in force.
            store.flushPendingWrites();
        }
        EXPECT_EQ(readFileBytes(file), before);
        // The temporary file must be gone as well, not just the old file intact.
        EXPECT_EQ(folderNames(f.folder()), std::set<std::string>{file.filename().string()});
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("[RigLibraryStore] save write failed: ", 0), 0u) << log.lines()[0];
        if (c.inject) {
            // The raw listing shows two files and the loader's view one: a load during a write
            // must not take the temporary file for a rig.
            EXPECT_EQ(presentAtRename.size(), 2u) << "the temporary file stands beside the old one";
            EXPECT_EQ(seenByLoader, std::vector<std::string>{file.filename().string()});
        }
        // Memory keeps the new state until a reload shows the folder.
        EXPECT_EQ(store.entries().front().state(), fullRig());
        store.reload();
        settle(store, f.main);
        // Reloading gives up the state that was never saved and returns to what the file holds.
        EXPECT_EQ(store.entries(), std::vector{rig});
    }
}

// A failed file job is logged where it happens and told to subscribers later, through the main
// executor. Each case makes one edit fail and compares the two reports.
TEST(RigLibraryEndToEndTest, FailedFileJobsAreToldOnTheMainThread) {
    using Kind = RigLibraryWriteFailure::Kind;
    struct Case {
        const char* why;
        std::function<void(RigLibraryStore&, const RigEntry& a, const RigEntry& b)> edit;
        Kind kind;
        const char* name;
        // How many failures the subscriber hears of, which is not always the number of log lines:
        // a reorder logs two failed writes but tells of one edit.
        std::size_t told;
        std::string logStart;
    };
    // A failed rename is reported under the new name. The reorder names B, the first rig of the
    // new order, and erasing reports each of the two files, beginning with A.
    const std::vector<Case> cases = {
        {"a save", [](RigLibraryStore& s, const RigEntry& a, const RigEntry&) { s.rename(a, "Renamed"); }, Kind::save,
         "Renamed", 1, "[RigLibraryStore] save write failed: "},
        {"a reorder", [](RigLibraryStore& s, const RigEntry& a, const RigEntry& b) { s.applyOrder({b.id(), a.id()}); },
         Kind::reorder, "B", 1, "[RigLibraryStore] reorder write failed: "},
        {"a removal", [](RigLibraryStore& s, const RigEntry& a, const RigEntry&) { s.deleteRig(a); }, Kind::remove, "A", 1,
         "[RigLibraryStore] delete failed: "},
        {"erasing all", [](RigLibraryStore& s, const RigEntry&, const RigEntry&) { s.eraseAll(); }, Kind::eraseAll, "A", 2,
         "[RigLibraryStore] eraseAll: removing "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StoreFixture f;
        auto files = std::make_shared<RefusingRigFiles>();
        RigLibraryStore store(f.folder(), false, f.options(files));
        const RigEntry a = sampleEntry("A", 1, 0);
        const RigEntry b = sampleEntry("B", 2, 1);
        store.save(a);
        store.save(b);
        // Both rigs have to be on disk before the files start to refuse, otherwise the saves
        // themselves would fail and be told.
        settle(store, f.main);
        std::vector<RigLibraryWriteFailure> told;
        // Each failure is copied into the list, so the checks do not depend on the reference still
        // being valid after the call.
        const auto token = store.subscribeWriteFailures([&](const RigLibraryWriteFailure& failure) {
            EXPECT_TRUE(platform::isMainThread());
            told.push_back(failure);
        });
        LogCapture log;
        files->refuse();
        c.edit(store, a, b);
        // Runs the file jobs to their end without draining the main executor, so the failures have
        // happened but must not have been told yet.
        store.flushPendingWrites();
        EXPECT_TRUE(told.empty()) << "told on the main executor, not from the file job";
        settle(store, f.main);
        // Both writes of the reorder fail and are logged, but it is one edit.
        ASSERT_EQ(told.size(), c.told);
        EXPECT_EQ(log.lines().size(), c.kind == Kind::reorder ? 2u : c.told);
        EXPECT_EQ(told[0].kind, c.kind);
        EXPECT_EQ(told[0].rigName, c.name);
        EXPECT_TRUE(told[0].rigID.has_value());
        // The usual system text for EIO, which has to come through in the message.
        EXPECT_NE(told[0].message.find("Input/output error"), std::string::npos) << told[0].message;
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0].rfind(c.logStart, 0), 0u) << log.lines()[0];
    }

    // A store that has gone tells nothing.
    StoreFixture f;
    // The store is destroyed with a failing save behind it and the main executor not yet drained.
    auto files = std::make_shared<RefusingRigFiles>();
    int told = 0;
    {
        RigLibraryStore store(f.folder(), false, f.options(files));
        const auto token = store.subscribeWriteFailures([&](const RigLibraryWriteFailure&) { ++told; });
        files->refuse();
        store.save(sampleEntry("Gone", 3));
    }
    // Runs whatever the destroyed store may have posted. It has to come after the scope, or the
    // store would still be there to tell.
    f.main.drain();
    EXPECT_EQ(told, 0);
}

// Opening a fifo to read normally waits until someone opens it for writing, so a loader that did
// not look at the kind of file first would hang.
void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << errno; }

// ftruncate extends the file without writing data, so it reports a large size at next to no cost
// in time or disk space.
void makeSparse(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// What a listing shows of each entry: regular files by their bytes (or size,
// when large), everything else by its kind.
std::map<std::string, std::string> folderState(const std::filesystem::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        // symlink_status looks at the link and not at its target; a plain status would follow
        // zero.json to the device behind it.
        const auto status = std::filesystem::symlink_status(item.path());
        std::string what;
        // The order matters: links and fifos are sorted out before anything asks for a size or
        // reads, since reading the fifo could wait forever and reading through the link would not
        // end. Of the regular files, those above 1 MiB are recorded by size alone.
        if (std::filesystem::is_symlink(status))
            what = "link to " + std::filesystem::read_symlink(item.path()).string();
        else if (std::filesystem::is_fifo(status))
            what = "fifo";
        else if (std::filesystem::file_size(item.path()) > (1u << 20))
            what = "size " + std::to_string(std::filesystem::file_size(item.path()));
        else
            what = readFileBytes(item.path());
        state[item.path().filename().string()] = what;
    }
    return state;
}

// Nine entries that are no rigs lie beside two good ones. Loading has to finish, keep both rigs,
// name each bad file in the log once and leave the folder as it was.
TEST(RigLibraryEndToEndTest, BadInputNeverCostsARig) {
    StoreFixture f;
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b(sampleId(2), "B", dateAt(1700000000.0), fullRig(), 1);
    f.putFile(a);
    f.putFile(b);
    const std::string good = platform::serializeJson(a.toJson());
    const auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(f.folder() / name, std::ios::binary) << bytes;
    };
    put("truncated.json", good.substr(0, good.size() / 2));
    put("empty.json", "");
    // Valid JSON with the right keys, but with a word where the date belongs.
    platform::JsonValue wrongTypes = a.toJson();
    wrongTypes.set("savedAt", "yesterday");
    put("wrong-types.json", platform::serializeJson(wrongTypes));
    // The state alone, without the id, name and date around it, and below it an archive: both are
    // well-formed and come from the library's own types, yet neither is a single rig.
    put("bare-state.json", platform::serializeJson(fullRig().toJson()));
    put("bare-archive.json", platform::serializeJson(RigArchive{.version = 1, .rigs = {a}}.toJson()));
    // Balanced but nested 100000 deep, which a parser that recurses without a limit could answer
    // by running out of stack.
    put("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    makeFifo(f.folder() / "fifo.json");
    // Ends in .json like a rig's file but leads to a device that supplies bytes without end.
    std::filesystem::create_symlink("/dev/zero", f.folder() / "zero.json");
    // One byte above the reader's limit, the smallest size that has to be refused.
    makeSparse(f.folder() / "sparse.json", platform::JsonLimits{}.maxBytes + 1);
    const std::set<std::string> skipped = {"truncated.json", "empty.json",  "wrong-types.json",
                                           "bare-state.json", "bare-archive.json", "deep.json",
                                           "fifo.json",       "zero.json",  "sparse.json"};
    // Taken before the store starts, so that anything the load changes, moves or deletes shows up
    // in the comparison.
    const auto before = folderState(f.folder());

    LogCapture log;
    bool loaded = false;
    f.store->start([&] { loaded = true; });
    settle(*f.store, f.main);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(f.store->entries(), (std::vector{a, b}));
    EXPECT_EQ(folderState(f.folder()), before);
    std::set<std::string> named;
    for (const std::string& line : log.lines()) {
        for (const std::string& name : skipped)
            if (line.rfind("[RigLibraryStore] skipped " + name + ": ", 0) == 0) named.insert(name);
    }
    // The set shows that each of the nine was named. The count of lines below adds that none was
    // reported twice and nothing else was logged.
    EXPECT_EQ(named, skipped);
    EXPECT_EQ(log.lines().size(), skipped.size()) << ::testing::PrintToString(log.lines());
}

// Names that would climb out of the folder or give a hidden file are kept as the rig's name and
// changed only for the file name.
TEST(RigLibraryEndToEndTest, HostileNamesStayVisible) {
    StoreFixture f;
    // Besides the path and the leading dots, the last two hide a dot behind an underscore or a
    // space, where trimming the first character would bring it to the front.
    const std::vector<std::string> hostile = {"../../evil", "..Live", "_.x", " .x"};
    // A different id for each rig, counting from 1.
    std::uint8_t n = 1;
    for (const std::string& name : hostile) f.store->save(sampleEntry(name, n++));
    f.store->flushPendingWrites();

    const std::set<std::string> names = folderNames(f.folder());
    // As many files as rigs: no two of these names ended up in the same file.
    EXPECT_EQ(names.size(), hostile.size());
    // A file with a leading dot counts as hidden, and a rig saved under such a name could drop out
    // of sight.
    for (const std::string& name : names) EXPECT_NE(name.front(), '.') << name;
    EXPECT_EQ(folderNames(f.folder().parent_path()), std::set<std::string>{"Rigs"}) << "nothing escaped the folder";

    const auto fresh = f.startedStore();
    std::set<std::string> loaded;
    for (const RigEntry& entry : fresh->entries()) loaded.insert(entry.name());
    // The names come back exactly as given, so they are read from the contents of the files and
    // not from the altered file names.
    EXPECT_EQ(loaded, std::set<std::string>(hostile.begin(), hostile.end()));
}

}  // namespace
}  // namespace fuzzmoor::test
