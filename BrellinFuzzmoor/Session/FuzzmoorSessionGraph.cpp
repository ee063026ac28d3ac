// The session graph: the shared test loop, the input feed with the pre-board
// chain, the post-mix buses with the post-board chain, the routers, and the
// teardown of all of it. Each builder takes back what it added and took
// before it rethrows, so a failed build leaves nothing the teardown cannot reach.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BusTaking.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/LiveInputChannel.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/PostChain.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinFuzzmoor/Board/TestLoopTap.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the session graph is built on the main thread only"); }

int busIndex(const brellin::AudioBus& bus) { return static_cast<int>(bus.index); }

}  // namespace

// Takes the field itself and empties it, so the same bus cannot be given back twice through it,
// and an empty field is a no-op. The teardowns remove the nodes using a bus before they call this,
// because a released index may be handed out again.
void Fuzzmoor::releaseBus(std::optional<brellin::AudioBus>& bus) {
    if (bus) _engine->busAllocator().releaseAudioBus(*bus);
    bus.reset();
}

// Builds the test loop on the first call and returns the same source and bus on later ones, until
// teardown clears both fields.
Fuzzmoor::TestSourceFeed Fuzzmoor::ensureTestSource() {
    assertMainThread();
    if (_graph.globalTestSource && _graph.globalTestBus)
        return {_graph.globalTestSource, busIndex(*_graph.globalTestBus)};
    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus bus = taking.take();
    auto source = std::make_shared<TestLoopSource>(
        TestLoopSource::Parameters{.targetBus = busIndex(bus), .sampleRate = _engine->sampleRate()});
    _engine->add(source, brellin::NodePosition::tail(_engine->mainGroup()));
    // Commit and both fields wait for the add. If the engine refuses the node, the bus goes back
    // to the allocator, the fields stay empty, and the next call starts afresh.
    taking.commit();
    _graph.globalTestBus = bus;
    _graph.globalTestSource = source;
    return {std::move(source), busIndex(bus)};
}

// Either part may be missing. The feed bus is left alone here, since buildFeed also calls this and
// may go on to reuse that bus; teardownFeed is what releases it.
void Fuzzmoor::teardownPreChain() {
    if (_graph.preChainFeedTap) _engine->remove(_graph.preChainFeedTap);
    _graph.preChainFeedTap.reset();
    if (_graph.preChainBoard) _graph.preChainBoard->teardown();
    _graph.preChainBoard.reset();
}

// inputBus and anchor move along the signal path: each new node reads the first and is placed
// after the second. Say the test loop is on bus 20, the chain runs from head bus 21 to output bus
// 24, and the feed bus is 25: the tap copies 20 to 21 and the writer 24 to 25. With no pre-board
// states the writer copies 20 straight to 25.
Fuzzmoor::InputFeed Fuzzmoor::buildFeed() {
    assertMainThread();
    // A chain left from a feed whose writer never came would be built twice.
    if (!_graph.feedWriter) teardownPreChain();

    int inputBus = 0;
    std::shared_ptr<brellin::Synthesizer> anchor;
    const InputSource source = inputSource.get();
    if (source.isTestLoop()) {
        const TestSourceFeed test = ensureTestSource();
        inputBus = test.busIndex;
        anchor = test.source;
    } else {
        inputBus = liveInputBusIndex(*_engine, source.channel().value_or(0));
    }

    BusTaking taking(_engine->busAllocator());
    // A feed bus already held is used again, so its index stays valid for its readers; in that
    // case nothing is taken and the commit has nothing new to keep.
    const brellin::AudioBus feedBus = _graph.feedBus ? *_graph.feedBus : taking.take();

    // Live input has no source node, so its anchor is null and the first node goes to the tail of
    // the main group. Placing after the anchor otherwise makes a reader run behind its writer
    // within the same block.
    auto place = [this](const std::shared_ptr<brellin::Synthesizer>& node,
                        const std::shared_ptr<brellin::Synthesizer>& after) {
        if (after)
            _engine->add(node, brellin::NodePosition::after(after));
        else
            _engine->add(node, brellin::NodePosition::tail(_engine->mainGroup()));
    };

    std::shared_ptr<PedalBoard> chain;
    std::shared_ptr<FeedPassThrough> chainTap;
    auto undoChain = [&] {
        if (chain) chain->teardown();
        if (chainTap) _engine->remove(chainTap);
    };
    std::shared_ptr<FeedPassThrough> writer;
    try {
        const std::vector<PedalState> states = preBoardStates.get();
        if (!states.empty()) {
            chain = std::make_shared<PedalBoard>(_engine, _clock);
            auto tap = std::make_shared<FeedPassThrough>(
                FeedPassThrough::Parameters{.inputBusIndex = inputBus, .outputBusIndex = busIndex(chain->headBus())});
            place(tap, anchor);
            // Set only once the engine has accepted the tap, so undoChain does not remove a node
            // that was never added.
            chainTap = tap;
            chain->setHeadInputNode(tap);
            for (const PedalState& state : states)
                if (const std::shared_ptr<Pedal> pedal = makePedal(state)) chain->add(pedal);
            // The feed is one channel whatever the chain ends in.
            if (chain->width() > 1) chain->mergeToMono();
            inputBus = busIndex(chain->outputBus());
            anchor = chain->tailNode();
        }
        writer = std::make_shared<FeedPassThrough>(
            FeedPassThrough::Parameters{.inputBusIndex = inputBus, .outputBusIndex = busIndex(feedBus)});
        place(writer, anchor);
    } catch (...) {
        undoChain();
        throw;
    }

    // The feed fields of _graph change only from here on, so a failure above leaves them as they
    // were. A test source made on the way stays, because _graph already holds it and teardown
    // reaches it.
    taking.commit();
    _graph.feedBus = feedBus;
    _graph.preChainFeedTap = std::move(chainTap);
    _graph.preChainBoard = std::move(chain);
    _graph.feedWriter = writer;
    return {busIndex(feedBus), std::move(writer)};
}

// Returns nothing when there are no post-board states; callers then have no post-mix pair to write
// to.
std::optional<std::pair<int, int>> Fuzzmoor::ensurePostMixBuses() {
    assertMainThread();
    if (postBoardStates.get().empty()) return std::nullopt;
    // The buses are useful only as a pair, so a lone one is released before two new ones are
    // taken. Both fields are set after both takes succeeded.
    if (!_graph.postMixLeft || !_graph.postMixRight) {
        releaseBus(_graph.postMixLeft);
        releaseBus(_graph.postMixRight);
        BusTaking taking(_engine->busAllocator());
        const brellin::AudioBus left = taking.take();
        const brellin::AudioBus right = taking.take();
        taking.commit();
        _graph.postMixLeft = left;
        _graph.postMixRight = right;
    }
    return std::pair{busIndex(*_graph.postMixLeft), busIndex(*_graph.postMixRight)};
}

void Fuzzmoor::buildPostChain() {
    assertMainThread();
    const std::vector<PedalState> states = postBoardStates.get();
    if (states.empty()) return;
    const std::optional<std::pair<int, int>> mix = ensurePostMixBuses();
    if (!mix) return;
    if (_graph.postChain) teardownPostChain();

    auto chain = std::make_shared<PostChain>(_engine, _clock, mix->first, mix->second);
    // The chain reaches _graph only after its output is attached. A throw before that tears down
    // the partial chain here, as teardownPostChain could not find it.
    try {
        for (const PedalState& state : states)
            if (const std::shared_ptr<Pedal> pedal = makePedal(state)) chain->appendPedal(pedal);
        chain->attachOutput();
    } catch (...) {
        chain->teardown();
        throw;
    }
    _graph.postChain = std::move(chain);
}

// Listing the router at once is what lets allPedals and teardown reach it, even before a caller
// has put anything on it.
std::shared_ptr<ChainRouter> Fuzzmoor::makeChainRouter() {
    assertMainThread();
    auto router = std::make_shared<ChainRouter>(_engine, inputSource.get(), _clock);
    auto list = routers.get();
    list.push_back(router);
    routers.set(std::move(list));
    return router;
}

// Works from the end of the path backwards: the writer goes first, then the chain it read from,
// and the bus last, when nothing here writes to it any more.
void Fuzzmoor::teardownFeed() {
    assertMainThread();
    if (_graph.feedWriter) _engine->remove(_graph.feedWriter);
    _graph.feedWriter.reset();
    teardownPreChain();
    releaseBus(_graph.feedBus);
}

// The buses are released even without a chain, since ensurePostMixBuses can take them before one
// is built.
void Fuzzmoor::teardownPostChain() {
    assertMainThread();
    if (_graph.postChain) _graph.postChain->teardown();
    _graph.postChain.reset();
    releaseBus(_graph.postMixLeft);
    releaseBus(_graph.postMixRight);
}

// Takes down the nodes and buses but keeps preBoardStates and postBoardStates, so a later build
// has its pedals. Live settings must be captured beforehand, because preChainStates and
// postChainStates fall back to those stored lists once the chains are gone.
void Fuzzmoor::teardown() {
    assertMainThread();
    stopRecording();
    // Must come before any removal: allPedals collects from the chains, boards and routers that
    // the steps below empty.
    for (const std::shared_ptr<Pedal>& pedal : allPedals()) pedal->rigWillTeardown();

    for (const auto& tap : _graph.testLoopTaps) _engine->remove(tap);
    _graph.testLoopTaps.clear();
    for (const auto& tap : _graph.inputPassThroughs) _engine->remove(tap);
    _graph.inputPassThroughs.clear();

    teardownFeed();

    // The source leaves the engine before its bus is released, so it cannot write to a bus that
    // has a new owner.
    if (_graph.globalTestSource) _engine->remove(_graph.globalTestSource);
    _graph.globalTestSource.reset();
    releaseBus(_graph.globalTestBus);

    for (const auto& master : _graph.outputMasters) _engine->remove(master);
    _graph.outputMasters.clear();

    teardownPostChain();

    // The loops walk local copies and the lists are emptied afterwards, so boards and routers stay
    // alive through their own teardown.
    const auto boardList = boards.get();
    for (const auto& board : boardList) board->teardown();
    if (!boardList.empty()) boards.set({});
    const auto routerList = routers.get();
    for (const auto& router : routerList) router->teardown();
    if (!routerList.empty()) routers.set({});

    activeBoardIndex.set(std::nullopt);
    rigBypassed.set(false);
    bypassedBoards.set({});
}

std::vector<std::shared_ptr<Pedal>> Fuzzmoor::preBoardPedals() const {
    return _graph.preChainBoard ? pedalsBySegment(*_graph.preChainBoard) : std::vector<std::shared_ptr<Pedal>>{};
}

std::vector<std::shared_ptr<Pedal>> Fuzzmoor::postBoardPedals() const {
    return _graph.postChain ? _graph.postChain->pedals() : std::vector<std::shared_ptr<Pedal>>{};
}

// Order is pre-board, post-board, boards, then board A and board B of each router. Both router
// boards are dereferenced unchecked, so neither may be null.
std::vector<std::shared_ptr<Pedal>> Fuzzmoor::allPedals() const {
    std::vector<std::shared_ptr<Pedal>> pedals = preBoardPedals();
    for (const auto& pedal : postBoardPedals()) pedals.push_back(pedal);
    for (const auto& board : boards.get())
        for (const auto& pedal : pedalsBySegment(*board)) pedals.push_back(pedal);
    for (const auto& router : routers.get())
        for (const auto& routed : {router->boardA(), router->boardB()})
            for (const auto& pedal : pedalsBySegment(*routed)) pedals.push_back(pedal);
    return pedals;
}

// A built chain is captured live, so changes made to its pedals since the build are included; the
// stored list answers only while no chain exists.
std::vector<PedalState> Fuzzmoor::preChainStates() const {
    return _graph.preChainBoard ? captureStates(preBoardPedals()) : preBoardStates.get();
}

std::vector<PedalState> Fuzzmoor::postChainStates() const {
    return _graph.postChain ? captureStates(postBoardPedals()) : postBoardStates.get();
}

// Pedals are notified before the engine's stop is called. Nothing is torn down: the graph, boards
// and routers stay held.
void Fuzzmoor::stopEngine() {
    assertMainThread();
    for (const std::shared_ptr<Pedal>& pedal : allPedals()) pedal->engineDidStop();
    _engine->stop();
}

}  // namespace fuzzmoor
