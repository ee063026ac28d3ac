// Event lists on a stepping-driver engine: the cursor, the first event's
// master section, releases, the master's fade, kills with and without a kill
// process, refused engine changes, and who may claim a process.
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/EventListMasterSynth.h"
#include "tests/BrellinSynth/Performance/EventListRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Prints the address as a stream prints a pointer, which is the form in which the expected
// messages name a list that is told apart by its identity.
std::string identityText(const void* list) {
    std::ostringstream text;
    text << list;
    return text.str();
}

/// The texts posted under `source` at `tier`, after the main thread's turn.
std::vector<std::string> posted(const std::string& source, BrellinMessageTier tier) {
    std::vector<std::string> texts;
    // The message centre is shared by the whole process, so a test that compares full lists of
    // texts clears it first, or texts from earlier tests would be counted too.
    for (const auto& message : BrellinMessageCenter::shared().messages())
        if (message.source == source && message.tier == tier) texts.push_back(message.text);
    return texts;
}

// Counts the node itself and everything below it, so a leaf gives 1. The difference between two
// sizes of the root is the number of nodes added in between.
std::size_t mirrorSize(const NodeTreeSnapshot::Node& node) {
    std::size_t size = 1;
    for (const auto& child : node.children) size += mirrorSize(child);
    return size;
}

/// Far-future adds until the engine's pending queue refuses (or `count` were
/// taken); returns how many it took.
int fillPendingQueue(SynthesisEngine& engine, std::vector<std::shared_ptr<Group>>& fillers, int count = 1 << 20) {
    for (int i = 0; i < count; ++i) {
        auto filler = std::make_shared<Group>();
        try {
            // 2^40 samples lie far beyond anything these tests render, so the fillers take up room
            // without coming due during a test.
            engine.add(filler, NodePosition::head(engine.mainGroup()), std::int64_t{1} << 40);
        } catch (const EngineAddError&) {
            // The refused filler is not kept. The index equals the number of adds taken before it,
            // so a queue that is already full gives 0.
            return i;
        }
        fillers.push_back(filler);
    }
    return count;
}

// Given to the rig to shrink the engine's queue, so that a handful of fillers is enough to make it
// refuse.
void smallQueue(SynthesisEngineConfig& config) {
    config.eventQueueCapacity = 16;
}

TEST(BrellinEventListTest, TheCursorPlaysOnlyEventsInsideTheList) {
    EventListRig r;
    const std::size_t before = mirrorSize(r.rig.engine->nodeTreeMirror().snapshot().root);

    auto empty = BrellinEventList::make(r.parameters("empty", {}));
    EXPECT_EQ(empty->nextEvent(), std::nullopt);
    // On an empty list next() does not even move the cursor, since 0 is already the end.
    empty->next();
    EXPECT_EQ(empty->index(), 0);
    EXPECT_FALSE(empty->isRunning());

    auto list = BrellinEventList::make(r.parameters("cursor", {{.starts = {r.pad()}}}));
    // A negative cursor is accepted and reported as it stands. Each next() moves it up by one
    // without playing: from -2 to -1, then to 0, which is why two calls leave no current event.
    list->setIndex(-2);
    EXPECT_EQ(list->nextEvent(), -2);
    list->next();
    list->next();
    EXPECT_EQ(list->index(), 0);
    EXPECT_EQ(list->currentEvent(), std::nullopt);
    // Work queued for the main thread runs before the tree is compared, so a late add would show
    // up in the size.
    r.rig.main.drain();
    EXPECT_EQ(mirrorSize(r.rig.engine->nodeTreeMirror().snapshot().root), before);

    list->next();
    EXPECT_EQ(list->currentEvent(), 0);
    // With one event the cursor stops at 1, the list's size. Another next() neither moves it
    // further nor changes the current event.
    list->next();
    EXPECT_EQ(list->index(), 1);
    EXPECT_EQ(list->nextEvent(), std::nullopt);
    // Indexes outside the list are ignored by play as well: event 0 stays the current one and
    // nothing is thrown.
    list->play(7);
    list->play(-1);
    EXPECT_EQ(list->currentEvent(), 0);
    list->killAll();
    r.rig.main.drain();
}

TEST(BrellinEventListTest, TheFirstEventPutsTheMasterSectionAheadOfEveryProcess) {
    EventListRig r;
    auto init = r.drone("init");
    auto parameters = r.parameters("order", r.fiveEvents());
    // The init process belongs to no event, yet it has to appear in the list's group ahead of the
    // first event's pad.
    parameters.initProcess = init;
    auto list = BrellinEventList::make(std::move(parameters));
    auto& engine = r.rig.engine;

    list->next();
    r.rig.main.drain();
    const auto tree = engine->nodeTreeMirror().snapshot().root;
    // The mirror is compared by node address and in child order, so these checks fail when a node
    // is missing, doubled or in the wrong place.
    const auto mainChildren = mirroredChildren(tree, engine->mainGroup().get());
    ASSERT_EQ(mainChildren.size(), 2u);
    EXPECT_EQ(mainChildren[0], list->group().get());
    EXPECT_EQ(mainChildren[1], list->masterGroup().get());
    EXPECT_EQ(mirroredChildren(tree, list->masterGroup().get()),
              (std::vector<const void*>{list->preMasterGroup().get(), list->masterSynth().get(),
                                        list->postMasterGroup().get()}));
    const auto pad = list->events()[0].starts[0];
    EXPECT_EQ(mirroredChildren(tree, list->group().get()),
              (std::vector<const void*>{init->group().get(), pad->group().get()}));

    auto pre = std::make_shared<ConstantWriter>(0, 0.0f), post = std::make_shared<ConstantWriter>(0, 0.0f);
    list->addPreMaster(pre);
    list->addPostMaster(post);
    // The snapshot is taken with no drain after the two adds, so the extras must be visible in the
    // mirror as soon as the calls return.
    const auto withExtras = engine->nodeTreeMirror().snapshot().root;
    EXPECT_EQ(mirroredChildren(withExtras, list->preMasterGroup().get()), std::vector<const void*>{pre.get()});
    EXPECT_EQ(mirroredChildren(withExtras, list->postMasterGroup().get()), std::vector<const void*>{post.get()});

    // A later event adds its process's nodes only: group, route synth and
    // two writers.
    const std::size_t size = mirrorSize(withExtras);
    // The base size was taken after the extras went in, so the growth belongs to this event alone.
    // The main group's children must also be the same two as before, with no second master
    // section.
    list->next();
    r.rig.main.drain();
    const auto later = engine->nodeTreeMirror().snapshot().root;
    EXPECT_EQ(mirrorSize(later), size + 4);
    EXPECT_EQ(mirroredChildren(later, engine->mainGroup().get()), mainChildren);
    list->killAll();
    r.rig.main.drain();
}

TEST(BrellinEventListTest, AReleaseLeavesIdleReleasingAndKilledProcessesAlone) {
    EventListRig r;
    auto pad = r.pad();
    auto list = BrellinEventList::make(r.parameters("releases", {{.starts = {pad}}, {.releases = {pad}}}));
    using State = BrellinProcess::State;

    // Event 1 holds nothing but the release. Playing it out of order is allowed, and a pad that
    // was not started stays idle.
    list->play(1);  // idle
    EXPECT_EQ(pad->state(), State::idle);
    list->play(0);
    r.rig.main.drain();
    // Released directly and not through the list, so that the event's release meets a pad that is
    // already on its way out.
    pad->release();
    list->play(1);  // releasing
    EXPECT_EQ(pad->state(), State::releasing);
    // No drain may come between this kill and the next play: the drain runs the teardown, and the
    // pad would be idle instead of killed when the release reaches it.
    pad->kill();
    list->play(1);  // killed, its teardown not yet run
    EXPECT_EQ(pad->state(), State::killed);
    r.rig.main.drain();
    EXPECT_EQ(pad->state(), State::idle);
    list->killAll();
    r.rig.main.drain();
}

TEST(BrellinEventListTest, TheMasterFadesEachRunInThroughItsLag) {
    EventListRig r;
    auto parameters = r.parameters("fade", {{.starts = {r.pad()}}});
    parameters.ampLag = 0.1;
    auto list = BrellinEventList::make(std::move(parameters));
    // The value is dropped and not kept for later: after the first event has made the master,
    // amp() still gives 1.0.
    list->setAmp(0.5);  // no master yet: nothing to change
    EXPECT_EQ(list->amp(), 1.0);

    list->next();
    r.rig.main.drain();
    EXPECT_EQ(list->amp(), 1.0);
    // Ten blocks of 512 samples give 5120, enough for the 4800 samples compared below, which are
    // the 0.1 s lag time at 48000 samples a second.
    for (int block = 0; block < 10; ++block) r.step();

    // A second lag unit with the same target and time, pulled outside the engine, supplies the
    // gain expected at each sample. The test thus follows the lag's own curve and does not repeat
    // its formula.
    GeneratorHarness harness;
    auto lag = std::make_shared<Lag::Audio>(Lag::Parameters{.in = std::make_shared<ParameterNode>(1.0),
                                                            .time = std::make_shared<ParameterNode>(0.1)});
    std::vector<double> gains;
    for (int block = 0; block < 10; ++block) {
        const auto pulled = harness.pull(lag, {.busOffset = 0, .length = 512});
        gains.insert(gains.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    EXPECT_LT(r.left[0], 0.001f);
    EXPECT_LT(r.left[4799], 0.1f);
    for (std::size_t k = 0; k < 4800; ++k) {
        // The product is taken in double and rounded to float once. The comparison is exact, so
        // multiplying in float, which rounds the gain first, could differ in the last bit and
        // fail.
        const auto expected = static_cast<float>(static_cast<double>(0.1f) * gains[k]);
        ASSERT_EQ(r.left[k], expected) << k;
        ASSERT_EQ(r.right[k], expected) << k;
    }

    // Releasing everything does not end the run: the list still counts as running and its master
    // synth stays on the engine until the kill.
    list->releaseAll();
    EXPECT_TRUE(list->isRunning());
    EXPECT_TRUE(inMirror(r.rig.engine->nodeTreeMirror().snapshot().root, list->masterSynth().get()));
    list->killAll();
    r.rig.main.drain();
}

TEST(BrellinEventListTest, ARefusedFirstEventSetupIsPostedSkippedAndTriedAgain) {
    LogCapture log;
    EventListRig r(smallQueue);
    auto& engine = r.rig.engine;
    // Clears what earlier tests posted, because the texts below are compared as complete lists.
    BrellinMessageCenter::shared().clear();
    auto list = BrellinEventList::make(r.parameters("refused", {{.starts = {r.pad()}}, {.starts = {r.bass()}}}));
    const std::string identity = identityText(list.get());

    // Room for three of the five adds: the three are taken back, and the
    // full queue refuses those removals too.
    std::vector<std::shared_ptr<Group>> fillers;
    // The capacity is measured, not assumed, as the engine may hold entries of its own. If 16 were
    // taken, the second fill would take 13 and leave three places for the setup's five adds.
    const int capacity = fillPendingQueue(*engine, fillers);
    r.step();  // the render takes the queue's events in
    fillPendingQueue(*engine, fillers, capacity - 3);
    list->next();
    r.rig.main.drain();
    // The cursor moves on although event 0 did not play. A refused event is skipped, so the next
    // call goes to event 1 and does not repeat event 0.
    EXPECT_EQ(list->index(), 1);
    EXPECT_EQ(list->currentEvent(), std::nullopt);
    EXPECT_FALSE(list->isRunning());
    EXPECT_EQ(posted("BrellinEventList.play", BrellinMessageTier::error),
              std::vector<std::string>{"BrellinEventList " + identity + " first-event setup failed: " +
                                       EngineAddError::pendingQueueFull().what()});
    EXPECT_EQ(posted("BrellinEventList._firstEventSetup", BrellinMessageTier::warning),
              std::vector<std::string>(3, "BrellinEventList " + identity +
                                              " rollback: engine.remove failed for partially-added node "
                                              "(pendingQueue full); will be cleaned up by reset()."));
    // The refused removals are asked again until taken.
    r.step();
    r.rig.main.advance(10ms);
    const auto tree = engine->nodeTreeMirror().snapshot().root;
    // Both fills put their groups into the same vector, so its size is the full number of children
    // expected. One more would be a node left over from the failed setup.
    EXPECT_EQ(mirroredChildren(tree, engine->mainGroup().get()).size(), fillers.size());

    // The setup belongs to the first event that succeeds, not to index 0, so playing event 1
    // builds the master section now.
    list->next();
    r.rig.main.drain();
    EXPECT_TRUE(list->isRunning());
    EXPECT_EQ(list->currentEvent(), 1);
    list->killAll();
    r.rig.main.drain();
}

TEST(BrellinEventListTest, KillAllLetsTheKillProcessSoundOnceAndThenTearsDown) {
    EventListRig r;
    auto& engine = r.rig.engine;
    // A percussive envelope ends by itself. The loop below runs until this process stops, so a
    // sustained sound would keep it going for ever.
    auto kill = r.process("kill", 0.5f, percussiveEnvelope(0.2));
    auto pad = r.pad(), bass = r.bass();
    auto parameters = r.parameters("kills", {{.starts = {pad}}, {.starts = {bass}}});
    parameters.killProcess = kill;
    auto list = BrellinEventList::make(std::move(parameters));
    int killCalls = 0;
    list->onKillAll = [&killCalls] { ++killCalls; };

    list->next();
    list->next();
    r.rig.main.drain();
    const auto section = list->masterGroup();  // held: its address stays its own
    list->killAll();
    // Checked with no drain in between: within the killAll call the kill process starts and the
    // list's own processes are marked killed.
    EXPECT_EQ(kill->state(), BrellinProcess::State::playing);
    EXPECT_EQ(pad->state(), BrellinProcess::State::killed);
    list->killAll();  // the second kill neither restarts the kill process nor tears down
    // The callback runs for both calls, while a play index of 1 shows that the kill process was
    // started once.
    EXPECT_EQ(killCalls, 2);
    EXPECT_EQ(kill->playIndex(), 1);
    // The list stops counting as running at the kill, although its master section stays on the
    // engine for as long as the kill process sounds.
    EXPECT_FALSE(list->isRunning());
    while (kill->isRunning()) {
        EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, section.get()));
        r.performBlock();
    }
    r.performBlock();  // the wait's next look
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, section.get()));

    // A kill process already sounding (here started by an event) holds
    // nothing back, and ends with the list group.
    auto parameters2 = r.parameters("at once", {{.starts = {r.pad("pad2")}}});
    auto killer = r.process("killer", 0.5f, percussiveEnvelope(0.2));
    // The same process is now both a start of event 0 and the kill process, so it is already
    // playing when killAll is called.
    parameters2.events[0].starts.push_back(killer);
    parameters2.killProcess = killer;
    auto atOnce = BrellinEventList::make(std::move(parameters2));
    atOnce->next();
    r.rig.main.drain();
    const auto atOnceSection = atOnce->masterGroup();
    atOnce->killAll();
    // No block is rendered and nothing is drained after the kill, so the section must have left
    // the mirror within the call itself.
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, atOnceSection.get()));
    EXPECT_EQ(killer->state(), BrellinProcess::State::killed);
    r.rig.main.drain();
    EXPECT_EQ(killer->state(), BrellinProcess::State::idle);
}

TEST(BrellinEventListTest, NothingIsAddedWhileATeardownIsPendingOrForAListThatNeverRan) {
    EventListRig r;
    auto& engine = r.rig.engine;
    BrellinMessageCenter::shared().clear();
    auto kill = r.process("kill", 0.5f, percussiveEnvelope(0.2));
    auto parameters = r.parameters("pending", {{.starts = {r.pad()}}, {.starts = {r.bass()}}});
    parameters.killProcess = kill;
    auto list = BrellinEventList::make(std::move(parameters));

    // Never ran: no kill process, nothing on the engine, Idle at once.
    const std::size_t before = mirrorSize(engine->nodeTreeMirror().snapshot().root);
    list->killAll();
    list->reset();
    r.rig.main.drain();
    EXPECT_EQ(kill->state(), BrellinProcess::State::idle);
    EXPECT_EQ(mirrorSize(engine->nodeTreeMirror().snapshot().root), before);

    list->next();
    r.rig.main.drain();
    const auto section = list->masterGroup();  // held: its address stays its own
    list->killAll();
    // The kill process is still sounding, so the section cannot be built anew yet. The attempt is
    // posted as an error, and the current event stays 0.
    list->next();  // the old section is still on the engine
    r.rig.main.drain();
    EXPECT_EQ(list->currentEvent(), 0);
    EXPECT_EQ(posted("BrellinEventList.play", BrellinMessageTier::error),
              std::vector<std::string>{"BrellinEventList " + identityText(list.get()) +
                                       " first-event setup failed: teardown pending"});
    // The two children are the old list group and master group. A second setup would have added
    // more.
    EXPECT_EQ(mirroredChildren(engine->nodeTreeMirror().snapshot().root, engine->mainGroup().get()).size(), 2u);
    while (inMirror(engine->nodeTreeMirror().snapshot().root, section.get())) r.performBlock();
    // A refused event still moves the cursor, which now stands past event 1, so it is put back
    // before trying again.
    list->setIndex(1);
    list->next();
    r.rig.main.drain();
    EXPECT_TRUE(list->isRunning());
    EXPECT_EQ(list->currentEvent(), 1);
    list->reset();
    EXPECT_EQ(list->index(), 0);
    EXPECT_EQ(list->currentEvent(), std::nullopt);
    // Renders another half second, 24000 samples at 48000 a second, so that a teardown started by
    // the reset can end while the engine still exists.
    r.performUntil(engine->currentTime() + 24000);
}

TEST(BrellinEventListTest, RefusedFreesAreAskedAgainAndBusesComeBackAfterThem) {
    EventListRig r(smallQueue);
    auto& engine = r.rig.engine;
    // The whole free list is kept and compared, not just its length, so a bus that is lost,
    // returned twice or left unmerged would show.
    const auto freeBefore = engine->busAllocator().audioFreeList();
    auto pad = r.pad();
    auto list = BrellinEventList::make(r.parameters("refused frees", {{.starts = {pad}}}));
    list->next();
    r.rig.main.drain();
    // The render takes the first event's adds out of the queue. They are then on the engine and
    // not merely waiting when the queue is filled again.
    r.step();
    const auto section = list->masterGroup();  // held: its address stays its own
    const auto listGroup = list->group();

    std::vector<std::shared_ptr<Group>> fillers;
    fillPendingQueue(*engine, fillers);
    // Unlike play and killAll, which do not throw when the queue is full, addPreMaster passes the
    // refusal on to its caller.
    EXPECT_THROW(list->addPreMaster(std::make_shared<Group>()), EngineAddError);
    list->killAll();
    r.rig.main.drain();
    EXPECT_TRUE(inMirror(engine->nodeTreeMirror().snapshot().root, section.get()));
    EXPECT_EQ(pad->state(), BrellinProcess::State::idle);  // its bus stays with the list
    // An idle process does not mean that its bus is free. The nodes are still on the engine, and
    // giving the bus away now could let them write into another user's signal.
    EXPECT_NE(engine->busAllocator().audioFreeList(), freeBefore);

    r.step();  // the queue drains
    r.rig.main.advance(10ms);  // the master group's free is taken
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, section.get()));
    EXPECT_FALSE(inMirror(engine->nodeTreeMirror().snapshot().root, listGroup.get()));
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
    r.step();
    // Silence on bus 0 shows that the freed nodes have really stopped, not merely vanished from
    // the mirror.
    for (float sample : r.rig.bus(0)) ASSERT_EQ(sample, 0.0f);
}

TEST(BrellinEventListTest, ASectionDueLaterOrDroppedWithItsListLeavesNothingBehind) {
    EventListRig r;
    auto& engine = r.rig.engine;
    r.performUntil(1024);
    // Counts from the engine itself and not from the mirror, taken once it has rendered. Both
    // halves of the test must come back to them.
    const int groups = engine->groupCount(), synths = engine->synthesizerCount();
    const auto freeBefore = engine->busAllocator().audioFreeList();

    // Killed before the sample its first event was played for.
    auto early = BrellinEventList::make(r.parameters("early", {{.starts = {r.pad()}}}));
    // Played at about sample 1024 for sample 6000, so the nodes are queued but not yet due when
    // the kill comes.
    early->play(0, 6000);
    r.rig.main.drain();
    early->killAll();
    r.markOutput();
    // Rendering to 8192 goes well past 6000. If the kill had missed the waiting adds, they would
    // raise the counts or sound in the marked output.
    r.performUntil(8192);
    EXPECT_EQ(engine->groupCount(), groups);
    EXPECT_EQ(engine->synthesizerCount(), synths);
    for (float sample : r.left) ASSERT_EQ(sample, 0.0f);

    // Dropped while running.
    auto pad = r.pad("dropped pad");
    auto dropped = BrellinEventList::make(r.parameters("dropped", {{.starts = {pad}}}));
    dropped->next();
    r.performUntil(9216);
    EXPECT_GT(engine->groupCount(), groups);
    // This resets the shared pointer and is not the list's own reset(): the list is destroyed
    // while its event is playing, and its destruction has to take the nodes and buses back.
    dropped.reset();
    r.performUntil(10240);
    EXPECT_EQ(engine->groupCount(), groups);
    EXPECT_EQ(engine->synthesizerCount(), synths);
    // The test still holds the pad, so the process outlives its list and must end up idle, ready
    // for another one.
    EXPECT_EQ(pad->state(), BrellinProcess::State::idle);
    EXPECT_EQ(engine->busAllocator().audioFreeList(), freeBefore);
}

TEST(BrellinEventListTest, AProcessBelongsToOneLiveList) {
    EventListRig r;
    auto pad = r.pad(), bass = r.bass();
    auto parameters = r.parameters("first", {{.starts = {pad, bass}, .releases = {pad}}, {.releases = {bass}}});
    // The pad is now a start, a release and the kill process, and the bass a start and a release.
    // allProcesses() must name each once, in the order first met.
    parameters.killProcess = pad;
    auto first = BrellinEventList::make(std::move(parameters));
    EXPECT_EQ(first->allProcesses(), (std::vector<std::shared_ptr<BrellinProcess>>{pad, bass}));

    auto drone = r.drone();
    try {
        (void)BrellinEventList::make(r.parameters("second", {{.starts = {drone, bass}}}));
        ADD_FAILURE() << "bass was claimed twice";
    } catch (const BrellinProcessError& error) {
        EXPECT_EQ(error.kind(), BrellinProcessError::Kind::processAlreadyOwned);
        // The owner in the text is the list that was refused, "second", and not the one that holds
        // the bass.
        EXPECT_STREQ(error.what(), R"(processAlreadyOwned(processID: "bass", owner: "second"))");
    }
    // The failed list's claim on drone counts as free, and so does a dropped list's.
    first.reset();
    auto third = BrellinEventList::make(r.parameters("third", {{.starts = {drone, bass, pad}}}));
    // The claim names the list that holds the process now, so the address must be that of the
    // third list and not of the failed second one.
    EXPECT_EQ(drone->eventListClaim().listID, third.get());
    EXPECT_EQ(third->allProcesses().size(), 3u);
}

}  // namespace
}  // namespace fuzzmoor::test
