// A performance of an event list end to end: a hand-written timeline file
// replayed on its exact samples with a stem per process that sox reads back,
// a recorded run saved, merged into a new list and replayed, and a kill that
// lets its kill process sound before the master section goes.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Performance/TimelineFile.h"
#include "tests/BrellinSynth/Performance/EventListRig.h"
#include "tests/support/SoxTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The output steps by `by` between sample t - 1 and t, and not between t - 2 and t - 1.
void expectStep(const EventListRig& r, std::int64_t t, double by) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(r.output(t) - r.output(t - 1), by, 1e-7);
    EXPECT_NEAR(r.output(t - 1) - r.output(t - 2), 0.0, 1e-7);
}

/// The output holds `level` over [from, to).
void expectLevel(const EventListRig& r, std::int64_t from, std::int64_t to, double level) {
    for (std::int64_t t = from; t < to; ++t) ASSERT_NEAR(r.output(t), level, 1e-7) << t;
}

TEST(EventListReplayTest, ASavedTimelineReplaysOnItsExactSamplesWithAStemPerProcess) {
    EventListRig r;
    TempFolder folder;
    auto list = BrellinEventList::make(r.parameters("set 1", r.fiveEvents()));
    list->record(folder / "stems", AudioFileFormat::wavFloat32);
    const auto file = folder / "set.json";
    {
        std::ofstream out(file);
        out << R"([
  {"startedProcessIDs": ["pad"], "offset": 0, "take": "first", "eventIndex": 0, "releasedProcessIDs": []},
  {"offset": 0.5, "eventIndex": 1, "releasedProcessIDs": [], "startedProcessIDs": ["bass"]},
  {"releasedProcessIDs": ["pad"], "eventIndex": 2, "startedProcessIDs": ["hit", "drone"], "offset": 1.25},
  {"eventIndex": 3, "releasedProcessIDs": ["bass"], "startedProcessIDs": [], "offset": 1.25},
  {"startedProcessIDs": [], "eventIndex": 4, "offset": 2.0, "releasedProcessIDs": ["drone"]}
])";
    }
    list->loadTimeline(file);
    const auto loaded = list->timeline();
    ASSERT_EQ(loaded.size(), 5u);

    r.performUntil(3584);
    r.markOutput();
    r.performUntil(4096);
    list->playTimeline(BrellinClock(r.rig.engine, 120.0));
    r.performUntil(106496, list.get());

    // Every start on its sample; hit and drone together.
    EXPECT_EQ(r.output(4095), 0.0f);
    expectStep(r, 4096, 0.1);
    expectLevel(r, 4096, 28096, 0.1);
    expectStep(r, 28096, 0.2);
    expectLevel(r, 28096, 64096, 0.3);
    expectStep(r, 64096, 0.35);
    // The hit falls by the same step every sample until pad and bass, whose
    // releases were due at 64 096, begin their fall on the next block start.
    const double hitStep = r.output(64096) - r.output(64097);
    EXPECT_GT(hitStep, 0.0);
    for (std::int64_t t = 64097; t < 64511; ++t) ASSERT_NEAR(r.output(t) - r.output(t + 1), hitStep, 3e-7) << t;  // float outputs near 0.6
    EXPECT_GT(r.output(64511) - r.output(64512), hitStep + 1e-5);
    // After the falls and the decay only the drone sounds, until its release
    // (due at 100 096) begins on the block start at 100 352.
    expectLevel(r, 69120, 100352, 0.05);
    EXPECT_LT(r.output(100352), 0.05f - 1e-5);
    expectLevel(r, 102752, 106496, 0.0);

    EXPECT_EQ(list->index(), 0);
    EXPECT_EQ(list->currentEvent(), 4);
    EXPECT_EQ(list->timeline(), loaded);
    EXPECT_TRUE(list->isPlayingTimeline());
    EXPECT_EQ(list->replayState(), BrellinEventList::ReplayState::finished);
    EXPECT_EQ(list->lateReplayCount(), 0u);

    // The stems, as sox reads them: the route bus from the start sample to
    // the block start at which the group's free applied.
    const struct {
        const char* id;
        const char* name;
        std::int64_t start;
        double peakDb;
    } stems[] = {
        {"pad", "set_1_0000000.0000_pad_0.wav", 4096, -20.00},
        {"bass", "set_1_0000000.5000_bass_0.wav", 28096, -13.98},
        {"hit", "set_1_0000001.2500_hit_0.wav", 64096, -10.46},
        {"drone", "set_1_0000001.2500_drone_0.wav", 64096, -26.02},
    };
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "stems")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4u);
    for (const auto& stem : stems) {
        SCOPED_TRACE(stem.id);
        const auto path = folder / "stems" / stem.name;
        ASSERT_TRUE(std::filesystem::exists(path));
        ASSERT_EQ(r.freedAt[stem.id].size(), 1u);
        EXPECT_EQ(soxi("r", path), "48000");
        EXPECT_EQ(soxi("c", path), "2");
        EXPECT_EQ(soxi("s", path), std::to_string(r.freedAt[stem.id][0] - stem.start));
        const CommandOutput stats = runCommand("sox " + quoted(path) + " -n stats", true);
        EXPECT_NEAR(statsValue(stats.text, "Pk lev dB"), stem.peakDb, 0.01) << stats.text;
    }
    EXPECT_EQ(soxi("s", folder / "stems" / stems[2].name), "5024");  // 64 096 to 69 120
}

TEST(EventListReplayTest, ARecordedRunSavedMergedAndReplayedKeepsItsOffsets) {
    TempFolder folder;
    const auto file = folder / "take.json";
    {
        EventListRig r;
        auto list = BrellinEventList::make(r.parameters("take", r.fiveEvents()));
        list->next();
        r.performUntil(24064);
        list->next();
        r.performUntil(48128);
        list->next();
        const auto recorded = list->timeline();
        ASSERT_EQ(recorded.size(), 3u);
        EXPECT_EQ(recorded[0].offset, 0.0);
        EXPECT_EQ(recorded[1].offset, 0.5013);
        EXPECT_EQ(recorded[2].offset, 1.0027);
        list->saveTimeline(file);
        EXPECT_EQ(readText(file), R"([
  {
    "eventIndex": 0,
    "offset": 0.0,
    "releasedProcessIDs": [],
    "startedProcessIDs": [
      "pad"
    ]
  },
  {
    "eventIndex": 1,
    "offset": 0.5013,
    "releasedProcessIDs": [],
    "startedProcessIDs": [
      "bass"
    ]
  },
  {
    "eventIndex": 2,
    "offset": 1.0027,
    "releasedProcessIDs": [
      "pad"
    ],
    "startedProcessIDs": [
      "hit",
      "drone"
    ]
  }
]
)");
        list->reset();
        r.performUntil(r.rig.engine->currentTime() + 512);
    }

    EventListRig r;
    auto built = BrellinEventList::buildFromFiles(r.parameters("replayed", {}), r.factories(), 0.001, {file});
    ASSERT_EQ(built->eventCount(), 3);
    const auto& events = built->events();
    EXPECT_EQ(events[0].starts[0]->id(), "pad_0");
    EXPECT_EQ(events[1].starts[0]->id(), "bass_0");
    ASSERT_EQ(events[2].starts.size(), 2u);
    EXPECT_EQ(events[2].starts[0]->id(), "hit_0");
    EXPECT_EQ(events[2].starts[1]->id(), "drone_0");
    ASSERT_EQ(events[2].releases.size(), 1u);
    EXPECT_EQ(events[2].releases[0], events[0].starts[0]);

    built->loadTimeline(file);
    r.performUntil(9728);
    r.markOutput();
    r.performUntil(10240);
    built->playTimeline(BrellinClock(r.rig.engine, 120.0));
    r.performUntil(60416, built.get());
    // start + round(48000 x offset), not the recorded 24 064 and 48 128 apart
    expectStep(r, 10240, 0.1);
    expectStep(r, 34302, 0.2);
    expectStep(r, 58370, 0.35);
    built->reset();
    r.performUntil(r.rig.engine->currentTime() + 4096);
}

TEST(EventListReplayTest, KillAllLetsTheKillProcessSoundAndGivesTheBusesBackAfterTheListGroup) {
    EventListRig r;
    auto& engine = r.rig.engine;
    const auto freeBefore = engine->busAllocator().audioFreeList();
    auto pad = r.pad(), bass = r.bass();
    auto kill = r.process("kill", 0.5f, percussiveEnvelope(0.2));
    auto parameters = r.parameters("kill", {{.starts = {pad}}, {.starts = {bass}}, {.starts = {r.hit()}}});
    parameters.killProcess = kill;
    auto list = BrellinEventList::make(std::move(parameters));

    list->next();
    list->next();
    r.performUntil(2048);
    // Held, so that no later node can take one of their addresses.
    const std::vector<std::shared_ptr<const void>> keep{list->group(), list->masterGroup(), list->masterSynth(),
                                                        pad->group(), bass->group()};
    std::vector<const void*> held;
    for (const auto& node : keep) held.push_back(node.get());
    const std::vector<std::int64_t> killedBuses{pad->context()->routeBus().index, bass->context()->routeBus().index};
    list->killAll();
    EXPECT_EQ(kill->state(), BrellinProcess::State::playing);
    EXPECT_FALSE(list->isRunning());
    r.rig.main.drain();

    // Another process on the same engine meanwhile gets other buses.
    auto other = r.process("other", 0.0f, heldEnvelope());
    other->play(engine, engine->mainGroup());
    const auto otherBus = other->context()->routeBus().index;
    for (const auto bus : killedBuses) EXPECT_NE(otherBus, bus);
    other->kill();

    const auto mirror = [&] { return engine->nodeTreeMirror().snapshot().root; };
    int blocksAfterTheKillProcess = 0;
    while (inMirror(mirror(), held[0])) {
        if (kill->state() == BrellinProcess::State::playing) {
            for (const void* node : held) ASSERT_TRUE(inMirror(mirror(), node));
        } else {
            ++blocksAfterTheKillProcess;
        }
        for (const auto bus : killedBuses) ASSERT_FALSE(engine->busAllocator().audioFreeList()[bus]) << bus;
        r.performBlock();
    }
    // One 10 ms look at the ended kill process, and the whole section goes at once.
    EXPECT_LE(blocksAfterTheKillProcess, 1);
    EXPECT_EQ(kill->state(), BrellinProcess::State::idle);
    for (const void* node : held) EXPECT_FALSE(inMirror(mirror(), node));
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
    r.markOutput();
    r.performBlock();
    for (std::size_t k = 0; k < r.left.size(); ++k) {
        ASSERT_EQ(r.left[k], 0.0f) << k;
        ASSERT_EQ(r.right[k], 0.0f) << k;
    }
    EXPECT_EQ(list->index(), 2);
    EXPECT_EQ(list->currentEvent(), 1);

    // The next event is a fresh run: five new master-section nodes.
    list->next();
    r.rig.main.drain();
    EXPECT_TRUE(list->isRunning());
    const auto tree = mirror();
    EXPECT_EQ(mirroredChildren(tree, engine->mainGroup().get()),
              (std::vector<const void*>{list->group().get(), list->masterGroup().get()}));
    EXPECT_EQ(mirroredChildren(tree, list->masterGroup().get()).size(), 3u);
    for (const void* node : held) EXPECT_FALSE(inMirror(tree, node));
    list->reset();
    r.performUntil(engine->currentTime() + 4096);
}

}  // namespace
}  // namespace fuzzmoor::test
