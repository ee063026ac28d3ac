/*
 * Builds and dismantles a two-board graph in stages. The constructor adds the source, creates the
 * boards and then the splitter, which needs both head buses; pedals are added next, and finalize
 * closes the graph with a merger and an output stage. Nodes are placed so that a writer runs
 * before its readers, which is why the first board to take a pedal is remembered. Teardown undoes
 * the stages and doubles as the constructor's clean-up on failure.
 */
#include "BrellinFuzzmoor/Board/ChainRouter.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BusTaking.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/LiveInputChannel.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <utility>

namespace fuzzmoor {

namespace {

void assertMainThread() {
    assert(platform::isMainThread() && "a router is built and torn down on the main thread only");
}

int busIndex(const brellin::AudioBus& bus) { return static_cast<int>(bus.index); }

}  // namespace

ChainRouter::ChainRouter(std::shared_ptr<brellin::SynthesisEngine> engine, InputSource inputSource,
                         std::shared_ptr<brellin::BrellinClock> clock)
    : _engine(std::move(engine)), _clock(std::move(clock)) {
    assertMainThread();
    // The destructor does not run for an object whose constructor throws, so the clean-up has to
    // happen here.
    try {
        build(inputSource);
    } catch (...) {
        teardown();  // what was built so far: nobody else could remove it
        throw;
    }
}

ChainRouter::~ChainRouter() = default;

void ChainRouter::build(const InputSource& inputSource) {
    // A live channel is checked before anything is made.
    const std::optional<int> liveBus =
        inputSource.channel() ? std::optional<int>(liveInputBusIndex(*_engine, *inputSource.channel())) : std::nullopt;

    // Kept in the member at once, so that a failure in any later step lets teardown release it.
    _routerInputBus = _engine->busAllocator().allocateAudioBus(1);
    const int inputBus = busIndex(*_routerInputBus);
    std::shared_ptr<brellin::Synthesizer> source;
    if (liveBus)
        source = std::make_shared<HardwareInputPassThrough>(
            MutablePassThrough::Parameters{.inputBusIndex = *liveBus, .outputBusIndex = inputBus});
    else
        source = std::make_shared<TestLoopSource>(
            TestLoopSource::Parameters{.targetBus = inputBus, .sampleRate = _engine->sampleRate()});
    _engine->add(source, brellin::NodePosition::tail(_engine->mainGroup()));
    // Recorded only once the engine has accepted it, so teardown never removes a source that was
    // not added. The splitter below follows the same order.
    _source = std::move(source);

    _boardA = std::make_shared<PedalBoard>(_engine, _clock);
    _boardB = std::make_shared<PedalBoard>(_engine, _clock);

    auto splitter =
        std::make_shared<Splitter>(inputBus, busIndex(_boardA->headBus()), busIndex(_boardB->headBus()));
    _engine->add(splitter, brellin::NodePosition::after(_source));
    _splitter = std::move(splitter);
    // Tells both boards which node feeds them, which has to be known before either takes its first
    // pedal.
    _boardA->setHeadInputNode(_splitter);
    _boardB->setHeadInputNode(_splitter);
}

void ChainRouter::addToA(const std::shared_ptr<Pedal>& pedal) { addTo(_boardA, pedal); }

void ChainRouter::addToB(const std::shared_ptr<Pedal>& pedal) { addTo(_boardB, pedal); }

void ChainRouter::addTo(const std::shared_ptr<PedalBoard>& board, const std::shared_ptr<Pedal>& pedal) {
    assertMainThread();
    if (_finalized) throw FuzzmoorError::routerAlreadyFinalized();
    board->add(pedal);
    // Set after the add has succeeded, so a pedal that was refused does not count, and never
    // changed afterwards: finalize relies on it.
    if (!_firstPopulatedBoard) _firstPopulatedBoard = board;
}

SplitMode ChainRouter::mode() const { return _splitter->mode(); }

void ChainRouter::setMode(SplitMode mode) { _splitter->setMode(mode); }

void ChainRouter::finalize() {
    assertMainThread();
    // A second merger and output stage would write the outputs again, and
    // the first pair would be known to nobody.
    if (_finalized) return;

    // Returns the mix bus by itself if anything below throws before the commit.
    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus mix = taking.take();
    // Only the left (or only) tails: the router's output is mono.
    auto merger = std::make_shared<Merger>(busIndex(_boardA->outputBus()), busIndex(_boardB->outputBus()),
                                           busIndex(mix));
    // The router has no separate dry signal for this stage: both inputs are the mix, so a settled
    // bypass, on or off, still passes the merged boards.
    auto outputMaster = std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
        .boardOutputBus = busIndex(mix),
        .boardOutputBusRight = std::nullopt,
        .dryInputBus = busIndex(mix),
        .outputLeftBus = 0,
        .outputRightBus = 1,
    });
    // If A takes pedal a and then B takes pedal b, the engine runs splitter, b, a. Anchoring on a
    // puts the merger after both, while anchoring on b would run it before a had written its tail.
    std::shared_ptr<brellin::Synthesizer> anchor = _firstPopulatedBoard ? _firstPopulatedBoard->tailNode() : nullptr;
    if (!anchor) anchor = _splitter;

    _engine->add(merger, brellin::NodePosition::after(anchor));
    try {
        _engine->add(outputMaster, brellin::NodePosition::after(merger));
    } catch (...) {
        // Runs before the mix bus goes back to the allocator during unwinding, so the merger is
        // not left writing to a released bus.
        _engine->remove(merger);
        throw;
    }

    // Both nodes are in by now. A throw above reaches none of these members, so the router stays
    // unfinalized and finalize can be called again.
    _routerMixBus = taking.commit().front();
    _merger = std::move(merger);
    _masterGainNode = outputMaster->masterGainNode();
    _outputMaster = std::move(outputMaster);
    _finalized = true;
}

// Must cope with a router built only in part, so members are tested before use.
void ChainRouter::teardown() {
    assertMainThread();
    if (_outputMaster) _engine->remove(_outputMaster);
    _outputMaster.reset();
    _masterGainNode.reset();
    if (_merger) _engine->remove(_merger);
    _merger.reset();
    // The splitter leaves the engine but stays held: the router's mode is
    // still read and written after a teardown (a view closing late), and a
    // node off the engine only keeps its values.
    if (_splitter) _engine->remove(_splitter);
    if (_source) _engine->remove(_source);
    _source.reset();
    if (_boardA) _boardA->teardown();
    if (_boardB) _boardB->teardown();
    // Buses go back last, once the nodes that used them are off the engine. The mix bus exists
    // only after finalize.
    brellin::BusAllocator& allocator = _engine->busAllocator();
    if (_routerMixBus) allocator.releaseAudioBus(*_routerMixBus);
    _routerMixBus.reset();
    if (_routerInputBus) allocator.releaseAudioBus(*_routerInputBus);
    _routerInputBus.reset();
}

}  // namespace fuzzmoor
