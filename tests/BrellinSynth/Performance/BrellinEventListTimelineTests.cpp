// An event list's timeline: offsets recorded on the sample clock, the checks
// every installed timeline passes, the replay's flags, lists built from
// timeline files, and a mutation fuzz of hostile timeline files.
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/BrellinTimelineError.h"
#include "BrellinSynth/Performance/TimelineFile.h"
#include "Platform/JsonError.h"
#include "Platform/OutsideFile.h"
#include "tests/BrellinSynth/Performance/EventListRig.h"
#include "tests/support/JsonFailure.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    // A new file each time: cutting an old one short makes the file system
    // flush it to disk first, which the fuzz would pay 20 000 times.
    std::filesystem::remove(path);
    // Binary mode writes the bytes unchanged. Seeds and mutations hold carriage returns and
    // arbitrary bytes, which text mode could alter on some platforms.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<double> offsets(const std::vector<BrellinTimelineEntry>& entries) {
    std::vector<double> values;
    for (const auto& entry : entries) values.push_back(entry.offset);
    return values;
}

/// Five events without processes: the timeline's own behaviour.
std::vector<BrellinEvent> silentEvents() {
    // The valid indexes are therefore 0 to 4. The tests below rely on this when they use 5 and 7
    // as indexes just outside and well outside the list.
    return std::vector<BrellinEvent>(5);
}

TEST(BrellinEventListTimelineTest, OffsetsAreEngineSamplesRoundedToATenthOfAMillisecond) {
    EventListRig r;
    auto list = BrellinEventList::make(r.parameters("offsets", silentEvents()));
    list->play(0);  // the run starts at sample 0
    // The remaining times divide by 48000 as well: 48000 gives exactly 1 s, and 1234567 gives
    // 25.720146 s, which is kept as 25.7201.
    for (const std::int64_t at : {2, 12, 48000, 1234567}) list->play(1, at);
    // 2 samples are 0.00004 s; 12 are 0.00025 s, halfway, rounded away from zero.
    EXPECT_EQ(offsets(list->timeline()), (std::vector<double>{0.0, 0.0, 0.0003, 1.0, 25.7201}));
    // Picks out the entries of one event in the order recorded. An event that did not fire has no
    // first time, which differs from having fired at 0.
    EXPECT_EQ(list->fireTimes(1), (std::vector<double>{0.0, 0.0003, 1.0, 25.7201}));
    EXPECT_EQ(list->firstFireTime(1), 0.0);
    EXPECT_EQ(list->firstFireTime(3), std::nullopt);
    EXPECT_EQ(list->timeline()[1], (BrellinTimelineEntry{.offset = 0.0, .eventIndex = 1}));

    // After a kill the next run measures from its own start; after a reset
    // the first entry is 0 again.
    list->killAll();
    // Sample 96000 is the new run's zero, so 96024 is 24 samples later, 0.0005 s. The kill leaves
    // the old entries in place, and so only the last one is looked at.
    list->play(2, 96000);
    list->play(2, 96024);
    EXPECT_EQ(offsets(list->timeline()).back(), 0.0005);
    list->reset();
    EXPECT_TRUE(list->timeline().empty());
    list->play(3, 100000);
    EXPECT_EQ(offsets(list->timeline()), std::vector<double>{0.0});
    list->reset();
    r.rig.main.drain();
}

TEST(BrellinEventListTimelineTest, ABadTimelineIsRefusedAndTheOldOneKept) {
    EventListRig r;
    TempFolder folder;
    auto list = BrellinEventList::make(r.parameters("checks", silentEvents()));
    // The entry carries a process ID as well, so comparing with it later would also show a change
    // in the lists of IDs.
    const std::vector<BrellinTimelineEntry> kept{{.offset = 0.0, .eventIndex = 0, .startedProcessIDs = {"pad"}}};
    list->setTimeline(kept);
    const double inf = std::numeric_limits<double>::infinity();

    // The two errors identify an entry differently: a bad index is reported with the entry's
    // offset, a bad offset with the entry's position, which is 1 because the bad entry comes
    // second.
    const struct {
        const char* name;
        double offset;
        std::int64_t eventIndex;
        BrellinTimelineError expected;
    } set[] = {
        {"index -1", 0.5, -1, BrellinTimelineError::eventIndexOutOfRange(0.5, -1)},
        {"index 5", 1.5, 5, BrellinTimelineError::eventIndexOutOfRange(1.5, 5)},
        {"NaN", std::nan(""), 0, BrellinTimelineError::invalidOffset(1, std::nan(""))},
        {"+inf", inf, 0, BrellinTimelineError::invalidOffset(1, inf)},
        {"-inf", -inf, 0, BrellinTimelineError::invalidOffset(1, -inf)},
        {"1e300", 1e300, 0, BrellinTimelineError::invalidOffset(1, 1e300)},
    };
    for (const auto& row : set) {
        SCOPED_TRACE(row.name);
        try {
            // The first entry is valid and differs from the kept one, so a setter that stored
            // entries while still checking them would be caught by the comparison below.
            list->setTimeline({{.offset = 0.0, .eventIndex = 1}, {.offset = row.offset, .eventIndex = row.eventIndex}});
            ADD_FAILURE() << "taken";
        } catch (const BrellinTimelineError& error) {
            // For the NaN row to pass, the error's comparison has to treat two NaN offsets as
            // equal, which a plain == on doubles does not.
            EXPECT_EQ(error, row.expected) << error.what();
        }
        EXPECT_EQ(list->timeline(), kept);
    }
    EXPECT_STREQ(BrellinTimelineError::eventIndexOutOfRange(1.25, 7).what(),
                 "eventIndexOutOfRange(entryOffset: 1.25, eventIndex: 7)");
    EXPECT_STREQ(BrellinTimelineError::invalidOffset(2, std::nan("")).what(), "invalidOffset(entryIndex: 2, offset: nan)");

    // A valid entry placed before the bad one, so that the error's path or position has to say [1]
    // and cannot be right by chance with 0.
    const std::string good = R"({"eventIndex": 1, "offset": 0, "releasedProcessIDs": [], "startedProcessIDs": []})";
    const auto file = folder / "bad.json";
    const auto load = [&] { list->loadTimeline(file); };
    writeText(file, "[" + good + R"(, {"eventIndex": 7, "offset": 0.25, "releasedProcessIDs": [], "startedProcessIDs": []}])");
    EXPECT_THROW(load(), BrellinTimelineError);
    // 1e300 is a proper JSON number and fits in a double, so it passes the parser and is refused
    // by the timeline's own check, just as in the setter.
    writeText(file, "[" + good + R"(, {"eventIndex": 2, "offset": 1e300, "releasedProcessIDs": [], "startedProcessIDs": []}])");
    try {
        load();
        ADD_FAILURE() << "1e300 taken";
    } catch (const BrellinTimelineError& error) {
        EXPECT_EQ(error, BrellinTimelineError::invalidOffset(1, 1e300));
    }
    writeText(file, R"([{"eventIndex": "1", "offset": 0, "releasedProcessIDs": [], "startedProcessIDs": []}])");
    // JSON failures carry the path of the offending value, down to the element of an inner list,
    // as in [0].startedProcessIDs[1].
    EXPECT_TRUE(failsWithJsonError(load, platform::JsonError::Kind::wrongType, "[0].eventIndex"));
    writeText(file, "[" + good + R"(, {"eventIndex": 1, "releasedProcessIDs": [], "startedProcessIDs": []}])");
    EXPECT_TRUE(failsWithJsonError(load, platform::JsonError::Kind::missingMember, "[1].offset"));
    writeText(file, R"([{"eventIndex": 1, "offset": 0, "releasedProcessIDs": [], "startedProcessIDs": ["a", 2]}])");
    EXPECT_TRUE(failsWithJsonError(load, platform::JsonError::Kind::wrongType, "[0].startedProcessIDs[1]"));
    writeText(file, R"([{"eventIndex": 1.5, "offset": 0, "releasedProcessIDs": [], "startedProcessIDs": []}])");
    EXPECT_TRUE(failsWithJsonError(load, platform::JsonError::Kind::fractionInInteger, "[0].eventIndex"));
    // A file that is not there fails as an outside file, not as bad JSON, so callers can tell the
    // two apart.
    EXPECT_THROW(list->loadTimeline(folder / "missing.json"), platform::OutsideFileError);
    // None of the refused loads above has touched the timeline set at the start.
    EXPECT_EQ(list->timeline(), kept);
}

TEST(BrellinEventListTimelineTest, ReplayFlagsPastEntriesAndWhatIsRecordedMeanwhile) {
    EventListRig r;
    auto list = BrellinEventList::make(r.parameters("flags", silentEvents()));
    std::vector<std::int64_t> played;
    list->onEvent = [&played](std::int64_t event) { played.push_back(event); };
    BrellinClock clock(r.rig.engine, 120.0);
    using State = BrellinEventList::ReplayState;

    // An empty timeline stops a running replay and starts none.
    list->setTimeline({{.offset = 100.0, .eventIndex = 0}});
    list->playTimeline(clock);
    EXPECT_EQ(list->replayState(), State::replaying);
    list->clearTimeline();
    list->playTimeline(clock);
    EXPECT_EQ(list->replayState(), State::none);
    EXPECT_FALSE(list->isPlayingTimeline());

    // Entries already past are handed over at once, in offset order (equal
    // offsets in their recorded order), on the start's sample.
    const std::vector<BrellinTimelineEntry> entries{
        {.offset = -0.5, .eventIndex = 3}, {.offset = -1.0, .eventIndex = 1}, {.offset = -0.5, .eventIndex = 2}};
    list->setTimeline(entries);
    list->playTimeline(clock);
    while (list->replayState() == State::replaying) std::this_thread::yield();
    // The replay reports finished and not none: it has handed over its last entry but still counts
    // as playing until it is stopped.
    EXPECT_EQ(list->replayState(), State::finished);
    // The main thread's queue has to run before the list of played events is read, as the replay's
    // body works apart from it.
    r.rig.main.pump();
    // Sorted by offset, event 1 at -1.0 comes first. Events 3 and 2 share -0.5 and keep their
    // recorded order, so the sort must be stable.
    EXPECT_EQ(played, (std::vector<std::int64_t>{1, 3, 2}));
    // An entry that was already past when the replay began does not count as late, and the replay
    // does not move the cursor.
    EXPECT_EQ(list->lateReplayCount(), 0u);
    EXPECT_EQ(list->index(), 0);

    // Nothing is recorded until the finished replay is stopped.
    list->next();
    EXPECT_EQ(list->timeline(), entries);
    EXPECT_TRUE(list->isPlayingTimeline());
    list->stopTimelinePlayback();
    EXPECT_EQ(list->replayState(), State::none);
    // With the replay stopped, recording works again and this event adds exactly one entry to the
    // three that were set.
    list->next();
    EXPECT_EQ(list->timeline().size(), entries.size() + 1);

    EXPECT_THROW(list->setReplayLookahead(-0.01), std::invalid_argument);
    EXPECT_THROW(list->setReplayLookahead(std::nan("")), std::invalid_argument);
    // A refused lookahead leaves the value as it was, here the default of 0.05.
    EXPECT_EQ(list->replayLookahead(), 0.05);
    list->reset();
    r.rig.main.drain();
}

TEST(BrellinEventListTimelineTest, ALoadedTenthOfAMillisecondReplaysFiveSamplesLate) {
    EventListRig r;
    auto list = BrellinEventList::make(r.parameters("tenth", {{.starts = {r.pad()}}}));
    list->setTimeline({{.offset = 0.0001, .eventIndex = 0}});
    // The replay starts from sample 1024 and not from 0, which shows that offsets count from the
    // start of the replay.
    r.performUntil(1024);
    r.markOutput();
    // Offsets are seconds and not beats: the clock's tempo of 120 has no part in the sum. 0.0001 s
    // times 48000 is 4.8 samples, so the pad is due at 1024 + 5 = 1029.
    list->playTimeline(BrellinClock(r.rig.engine, 120.0));
    r.performUntil(2048, list.get());
    EXPECT_EQ(r.output(1028), 0.0f);
    EXPECT_NEAR(r.output(1029), 0.1f, 1e-7);  // 4.8 samples, rounded
    list->reset();
    r.performUntil(4096);
}

TEST(BrellinEventListTimelineTest, AnEventHandedOverAfterItsTargetPlaysAtOnceCountedAndSaidOnce) {
    EventListRig r;
    BrellinMessageCenter::shared().clear();
    auto list = BrellinEventList::make(r.parameters("late", silentEvents()));
    std::vector<std::int64_t> playedAt;
    list->onEvent = [&](std::int64_t) { playedAt.push_back(r.rig.engine->currentTime()); };
    list->setReplayLookahead(0.0);  // the body wakes on the first block start past each target
    // The targets are samples 1024 + 48 = 1072 and 1024 + 96 = 1120. The first block start past
    // both is 1536, so both events are handed over there and both are late.
    list->setTimeline({{.offset = 0.001, .eventIndex = 0}, {.offset = 0.002, .eventIndex = 1}});
    r.performUntil(1024);
    list->playTimeline(BrellinClock(r.rig.engine, 120.0));
    r.performUntil(2048, list.get());
    EXPECT_EQ(playedAt, (std::vector<std::int64_t>{1536, 1536}));
    EXPECT_EQ(list->lateReplayCount(), 2u);
    // Adding a bool counts the matching messages. Two late events must give one warning, while the
    // late count above tells the full number.
    std::size_t warnings = 0;
    for (const auto& message : BrellinMessageCenter::shared().messages())
        warnings += message.source == "BrellinEventList.playTimeline" && message.tier == BrellinMessageTier::warning;
    EXPECT_EQ(warnings, 1u);
    list->reset();
    r.rig.main.drain();
}

/// Timeline files of the given entries in `folder`, one per list.
std::vector<std::filesystem::path> files(const TempFolder& folder, const std::string& name,
                                         const std::vector<std::vector<BrellinTimelineEntry>>& contents) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        paths.push_back(folder / (name + std::to_string(i) + ".json"));
        // Written by the library's own writer, so these files also show that what it writes can be
        // read back. The paths keep the order of the contents.
        writeTimelineFile(paths.back(), contents[i]);
    }
    return paths;
}

// Turns each event into short text, "+" for a start and "-" for a release, with the starts first.
// Order is therefore visible within each kind but not between the two.
std::vector<std::vector<std::string>> eventIDs(const BrellinEventList& list) {
    std::vector<std::vector<std::string>> ids;
    for (const auto& event : list.events()) {
        std::vector<std::string> row;
        for (const auto& p : event.starts) row.push_back("+" + p->id());
        for (const auto& p : event.releases) row.push_back("-" + p->id());
        ids.push_back(row);
    }
    return ids;
}

TEST(BrellinEventListTimelineTest, ListsBuiltFromFilesMergeEntriesWithinTheTolerance) {
    EventListRig r;
    TempFolder folder;
    // The event index 9 and the differing indexes at 0.5 do no harm: building groups entries by
    // offset and ignores the index each file recorded.
    const auto two = files(folder, "two", {{{.offset = 0.0, .eventIndex = 0, .startedProcessIDs = {"pad"}},
                                     {.offset = 0.5, .eventIndex = 1, .startedProcessIDs = {"pad"}}},
                                    {{.offset = 0.02, .eventIndex = 9, .releasedProcessIDs = {"pad"}},
                                     {.offset = 0.5, .eventIndex = 2, .startedProcessIDs = {"bass"}}}});
    const auto build = [&](double tolerance, const std::vector<std::filesystem::path>& paths) {
        return BrellinEventList::buildFromFiles(r.parameters("built", {}), r.factories(), tolerance, paths);
    };
    // 0.0 and 0.02 lie within 0.05 and become one event. Each start of "pad" makes a new process,
    // pad_0 and then pad_1, and the release goes to the one started before it.
    EXPECT_EQ(eventIDs(*build(0.05, two)),
              (std::vector<std::vector<std::string>>{{"+pad_0", "-pad_0"}, {"+pad_1", "+bass_0"}}));
    // 0.02 is more than 0.01 away from 0.0, so the release gets an event of its own, while the two
    // entries at 0.5 still merge.
    EXPECT_EQ(eventIDs(*build(0.01, two)),
              (std::vector<std::vector<std::string>>{{"+pad_0"}, {"-pad_0"}, {"+pad_1", "+bass_0"}}));
    // A tolerance of zero is valid and still merges equal offsets.
    EXPECT_EQ(eventIDs(*build(0.0, two)), eventIDs(*build(0.01, two)));

    const auto unknown = files(folder, "unknown", {{{.offset = 0.0, .eventIndex = 0, .startedProcessIDs = {"organ"}}}});
    // The pad's release comes at 0.0 and its only start at 1.0, so there is no process yet for the
    // release to act on.
    const auto early = files(folder, "early", {{{.offset = 0.0, .eventIndex = 0, .releasedProcessIDs = {"pad"}},
                                       {.offset = 1.0, .eventIndex = 0, .startedProcessIDs = {"pad"}}}});
    using Kind = BrellinProcessError::Kind;
    // The texts are compared in full, so the wording, the field names and the way -1.0 and nan are
    // printed are fixed by this table.
    const struct {
        const char* name;
        double tolerance;
        std::vector<std::filesystem::path> paths;
        Kind kind;
        const char* text;
    } refused[] = {
        {"no files", 0.05, {}, Kind::buildFromFileNoInput, "buildFromFileNoInput"},
        {"negative", -1.0, two, Kind::invalidTolerance, "invalidTolerance(value: -1.0)"},
        {"NaN", std::nan(""), two, Kind::invalidTolerance, "invalidTolerance(value: nan)"},
        {"unknown id", 0.05, unknown, Kind::unknownProcessFactory, R"(unknownProcessFactory(baseID: "organ"))"},
        {"release first", 0.05, early, Kind::releaseBeforeStart, R"(releaseBeforeStart(baseID: "pad"))"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        try {
            (void)build(row.tolerance, row.paths);
            ADD_FAILURE() << "built";
        } catch (const BrellinProcessError& error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_STREQ(error.what(), row.text);
        }
    }
    // One readable file does not make up for a missing one: the build fails as a whole.
    EXPECT_THROW(build(0.05, {two[0], folder / "missing.json"}), platform::OutsideFileError);
}

// ---- Hostile files -------------------------------------------------------------------

std::string entryText(std::size_t i) {
    // i % 5 keeps the index within the five silent events. Releases begin with the second entry,
    // so a pad was started before each of them, and the text suits both loading and building.
    return R"({"eventIndex": )" + std::to_string(i % 5) + R"(, "offset": )" + std::to_string(i * 0.25) +
           R"(, "releasedProcessIDs": [)" + (i > 0 ? R"("pad")" : "") + R"(], "startedProcessIDs": ["pad", "bass"]})";
}

// All four seeds must load, because a mutation of a file that is already broken would rarely get
// past the first parser check.
std::vector<std::string> seedCorpus() {
    std::string fifty = "[";
    for (std::size_t i = 0; i < 50; ++i) fifty += (i ? ",\n" : "") + entryText(i);
    fifty += "]";
    return {
        "[]",
        "[" + entryText(0) + "]",
        fifty,
        // Unusual but valid: shuffled members, unknown ones, escapes, odd numbers.
        " \t\r\n[ {\"startedProcessIDs\":[\"p\\u00e9d\",\"\\\"q\\\"\"],\"x\":{\"y\":[null,true,{}]},"
        "\"offset\":-0.0e+0,\"releasedProcessIDs\":[],\"eventIndex\":4E0} , "
        "{\"eventIndex\":0,\"offset\":1E-7,\"releasedProcessIDs\":[\"\"],\"startedProcessIDs\":[]} ]\n",
    };
}

/// One mutation of a seed: byte flips, truncations, splices, huge numbers,
/// NaN-like literals, deep nesting, long strings.
std::string mutate(std::mt19937& random, const std::vector<std::string>& seeds) {
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest value, so
    // callers add 1 to sizes that may be 0 or test for empty text first.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string text = seeds[pick(seeds.size())];
    // The end of the text is a possible place too, so an insertion can also append.
    const auto at = [&] { return pick(text.size() + 1); };
    // These sit at the borders of what a number may be: 1e400 is beyond a double,
    // 9223372036854775808 is one more than the largest 64-bit signed integer, and NaN and Infinity
    // are not JSON.
    static const char* const literals[] = {"NaN",   "-Infinity", "Infinity", "nan", "1e400", "-1e309",
                                           "1e300", "123456789012345678901234567890", "-0", "9223372036854775808",
                                           "1.5",   "\"5\"",     "null",     "[]",  "{}"};
    switch (pick(7)) {
        case 0:
            // Changes one to four bytes. A byte may be hit twice or get its old value back, so the
            // text can come out unchanged.
            for (std::size_t n = 1 + pick(4); n > 0 && !text.empty(); --n)
                text[pick(text.size())] = static_cast<char>(pick(256));
            break;
        case 1: text.resize(pick(text.size() + 1)); break;
        case 2: {
            // The second seed may be the same as the first, in which case a piece of the text is
            // dropped or repeated.
            const std::string& other = seeds[pick(seeds.size())];
            text = text.substr(0, at()) + other.substr(pick(other.size() + 1));
            break;
        }
        case 3: {
            // A literal where a number (or anything) stood.
            const std::size_t digit = text.find_first_of("0123456789", at());
            const std::size_t where = digit == std::string::npos ? at() : digit;
            // Replaces one to three characters, cut down to what is left. At the end of the text
            // the length is 0, and the literal is appended.
            text.replace(where, std::min<std::size_t>(1 + pick(3), text.size() - std::min(where, text.size())),
                         literals[pick(std::size(literals))]);
            break;
        }
        case 4: {
            const std::size_t depth = 1 + pick(5000);
            // Up to 5000 nested brackets, closed again about half the time. A reader that recursed
            // without a limit could run out of stack here.
            text.insert(at(), std::string(depth, '[') + std::string(pick(2) ? depth : 0, ']'));
            break;
        }
        case 5: text.insert(at(), "\"" + std::string(1 + pick(20000), 'a') + "\""); break;
        default: text.insert(at(), literals[pick(std::size(literals))]); break;
    }
    return text;
}

TEST(BrellinEventListTimelineTest, HostileTimelineFilesLoadOrFailTypedAndLoseNothing) {
    EventListRig r;
    TempFolder folder;
    auto list = BrellinEventList::make(r.parameters("fuzz", silentEvents()));
    const auto factories = r.factories();
    const auto seeds = seedCorpus();
    const auto file = folder / "timeline.json";
    // The seeds are loaded unchanged first. If one were refused, the fuzz below would mostly
    // exercise that one refusal.
    for (const auto& seed : seeds) {
        writeText(file, seed);
        ASSERT_NO_THROW(list->loadTimeline(file)) << seed;
    }

    // A fixed seed makes the run repeatable with the same standard library, so the number printed
    // by a failed assertion leads back to the same text.
    std::mt19937 random(20261218);
    int loaded = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = mutate(random, seeds);
        writeText(file, text);
        // A copy taken anew in each round, since a mutation that loaded in an earlier round has
        // replaced the timeline.
        const auto before = list->timeline();
        // Only these three error types are caught. An exception of another type leaves the loop
        // and fails the test, which is how an untyped failure is found.
        try {
            list->loadTimeline(file);
            ++loaded;
        } catch (const platform::JsonError&) {
            ASSERT_EQ(list->timeline(), before) << i;
        } catch (const platform::OutsideFileError&) {
            ASSERT_EQ(list->timeline(), before) << i;
        } catch (const BrellinTimelineError&) {
            ASSERT_EQ(list->timeline(), before) << i;
        }
        // The same file also goes through the builder. It may fail with a process error as well,
        // since a readable timeline can name an ID that has no factory. The built list is dropped
        // at once.
        try {
            (void)BrellinEventList::buildFromFiles(r.parameters("built", {}), factories, 0.01, {file});
        } catch (const platform::JsonError&) {
        } catch (const platform::OutsideFileError&) {
        } catch (const BrellinTimelineError&) {
        } catch (const BrellinProcessError&) {
        }
    }
    EXPECT_GT(loaded, 0);  // some mutations stay valid
    // Together the two bounds show that the mutations reach both outcomes. If every file loaded,
    // the error paths would not have been tried.
    EXPECT_LT(loaded, 20000);
}

}  // namespace
}  // namespace fuzzmoor::test
