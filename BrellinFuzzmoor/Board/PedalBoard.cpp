/*
 * Grows a signal chain one segment at a time and records it for teardown. An append takes fresh
 * buses, wires a new node from the current tail to them, hands the node to the engine, and only
 * then moves the tail, so a refusal leaves the tail on the last good node. Stereo state is held
 * twice, as a width of 2 and as a right tail bus, and appends change the two together. Opening a
 * section leaves the tail bus where it was and raises a counter that bars add() and mergeToMono()
 * until the matching close sets the new tail.
 */
#include "BrellinFuzzmoor/Board/PedalBoard.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/BusTaking.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/SharedTail.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Board/StereoSplitter.h"
#include "BrellinFuzzmoor/Board/StereoUnzipSplitter.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <cassert>
#include <utility>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "a board is built and torn down on the main thread only"); }

int busIndex(const brellin::AudioBus& bus) { return static_cast<int>(bus.index); }

}  // namespace

// The list relies on the declaration order in the class: _engine is ready before the head bus is
// taken through it, and _headBus before _outputBus copies it, so the first segment reads the head
// bus.
PedalBoard::PedalBoard(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<brellin::BrellinClock> clock)
    : _engine(std::move(engine)),
      _clock(std::move(clock)),
      _headBus(_engine->busAllocator().allocateAudioBus(1)),
      _outputBus(_headBus) {
    assertMainThread();
    try {
        _allocatedBuses.push_back(_headBus);
    } catch (...) {
        // A destructor never runs for an object whose constructor threw, so the bus is given back
        // here or not at all.
        _engine->busAllocator().releaseAudioBus(_headBus);
        throw;
    }
}

// Removes no node and releases no board bus itself; teardown() does both and has to be called
// first.
PedalBoard::~PedalBoard() = default;

void PedalBoard::place(const std::shared_ptr<brellin::Synthesizer>& node,
                       const std::shared_ptr<brellin::Synthesizer>& anchor) const {
    if (_lastNode)
        _engine->add(node, brellin::NodePosition::after(_lastNode));
    else if (anchor)
        _engine->add(node, brellin::NodePosition::after(anchor));
    else if (_headInputNode)
        _engine->add(node, brellin::NodePosition::after(_headInputNode));
    else
        _engine->add(node, brellin::NodePosition::tail(_engine->mainGroup()));
}

void PedalBoard::add(const std::shared_ptr<Pedal>& pedal, const std::shared_ptr<brellin::Synthesizer>& anchor) {
    assertMainThread();
    platform::precondition(_openSections == 0, "close the open section before appending to the main lane");
    pedal->setSampleRate(_engine->sampleRate());
    pedal->setHostEngine(_engine);
    pedal->setClock(_clock);

    const PedalChannelKind kind = pedal->channelKind();
    // Checked before any bus is taken, so a refusal has nothing to give back; passing it also
    // makes the dereference of _outputBusRight below valid whenever the width is 2.
    if (_width == 2 && (kind == PedalChannelKind::widener || !_outputBusRight))
        throw FuzzmoorError::stereoWidthExceeded();

    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus left = taking.take();
    std::optional<brellin::AudioBus> right;
    // The right output follows from board and pedal together: a mono pedal on a mono board takes
    // one bus, while the same pedal on a stereo board takes two, as does a widener on a mono
    // board.
    if (_width == 2 || kind != PedalChannelKind::mono) right = taking.take();

    // Room for the records first, so nothing can fail once the engine holds the pedal.
    _allocatedBuses.reserve(_allocatedBuses.size() + 2);
    _pedals.reserve(_pedals.size() + 1);
    _orderedSegments.reserve(_orderedSegments.size() + 1);

    // If the head bus is 4 and the first pedal is mono and gets bus 5, it reads 4 and writes 5; a
    // widener after it gets 6 and 7, reads 5 alone and writes both.
    pedal->setInputBus(busIndex(_outputBus));
    pedal->setInputBusRight(_width == 2 ? std::optional<int>(busIndex(*_outputBusRight)) : std::nullopt);
    pedal->setOutputBus(busIndex(left));
    pedal->setOutputBusRight(right ? std::optional<int>(busIndex(*right)) : std::nullopt);
    place(pedal, anchor);

    for (const brellin::AudioBus& bus : taking.commit()) _allocatedBuses.push_back(bus);
    _lastNode = pedal;
    _outputBus = left;
    _outputBusRight = right;
    _width = right ? 2 : 1;
    _pedals.push_back(pedal);
    _orderedSegments.push_back(BoardSegment::ofPedal(pedal));
}

void PedalBoard::mergeToMono() {
    assertMainThread();
    platform::precondition(_openSections == 0, "close the open section before appending to the main lane");
    if (_width != 2 || !_outputBusRight) return;

    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus merged = taking.take();
    auto merger = std::make_shared<Merger>(busIndex(_outputBus), busIndex(*_outputBusRight), busIndex(merged));
    // Halving keeps a signal that is equal on both sides at its level: 0.8 and 0.8 give 0.8, where
    // the merger's default of 1.0 each would give 1.6.
    merger->setLevelA(0.5);
    merger->setLevelB(0.5);

    _allocatedBuses.reserve(_allocatedBuses.size() + 1);
    _routingNodes.reserve(_routingNodes.size() + 1);
    _orderedSegments.reserve(_orderedSegments.size() + 1);
    place(merger, nullptr);

    for (const brellin::AudioBus& bus : taking.commit()) _allocatedBuses.push_back(bus);
    _routingNodes.push_back(merger);
    _lastNode = merger;
    _outputBus = merged;
    _outputBusRight.reset();
    _width = 1;
    _orderedSegments.push_back(BoardSegment::merge());
}

std::shared_ptr<ParallelSection> PedalBoard::split() {
    assertMainThread();
    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus busA = taking.take();
    const brellin::AudioBus busB = taking.take();
    auto splitter = std::make_shared<Splitter>(busIndex(_outputBus), busIndex(busA), busIndex(busB));
    // The shared tail starts at the splitter, so a section whose lanes stay empty still gives
    // merge() a node to follow.
    auto sharedTail = std::make_shared<SharedTail>(SharedTail{splitter});
    const double sampleRate = _engine->sampleRate();
    auto section = std::make_shared<ParallelSection>(ParallelSection{
        .splitter = splitter,
        .branchA = std::make_shared<BranchChain>(_engine, sharedTail, busA, sampleRate, _clock),
        .branchB = std::make_shared<BranchChain>(_engine, sharedTail, busB, sampleRate, _clock),
        .sharedTail = sharedTail,
    });
    // No room is reserved in _allocatedBuses, because the two new buses go to the lanes, and
    // recording them here as well would release them twice at teardown.
    _routingNodes.reserve(_routingNodes.size() + 1);
    _branchChains.reserve(_branchChains.size() + 2);
    _orderedSegments.reserve(_orderedSegments.size() + 1);
    place(splitter, nullptr);

    taking.commit();  // the lanes own them now
    _lastNode = splitter;
    _routingNodes.push_back(splitter);
    _branchChains.push_back(section->branchA);
    _branchChains.push_back(section->branchB);
    _orderedSegments.push_back(BoardSegment::ofParallel(section));
    ++_openSections;
    return section;
}

void PedalBoard::merge(const ParallelSection& section) {
    assertMainThread();
    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus out = taking.take();
    auto merger = std::make_shared<Merger>(section.branchA->tailBusIndex(), section.branchB->tailBusIndex(),
                                           busIndex(out));
    _allocatedBuses.reserve(_allocatedBuses.size() + 1);
    _routingNodes.reserve(_routingNodes.size() + 1);
    // place() would not do here: _lastNode is still the splitter, so the merger would land ahead
    // of the lanes' pedals and run before they had written their buses. The shared tail names the
    // section's last node instead.
    _engine->add(merger, brellin::NodePosition::after(section.sharedTail->node));

    for (const brellin::AudioBus& bus : taking.commit()) _allocatedBuses.push_back(bus);
    _routingNodes.push_back(merger);
    _lastNode = merger;
    // Width and right tail are left alone, so a stereo board remains stereo around a section that
    // worked on its left side.
    _outputBus = out;
    --_openSections;
}

std::shared_ptr<StereoSplitSection> PedalBoard::splitStereo() {
    assertMainThread();
    if (_width != 1) throw FuzzmoorError::stereoWidthExceeded();
    return openStereo(false);
}

std::shared_ptr<StereoSplitSection> PedalBoard::unzipStereo() {
    assertMainThread();
    if (_width != 2 || !_outputBusRight) throw FuzzmoorError::cannotUnzipMonoChain();
    return openStereo(true);
}

std::shared_ptr<StereoSplitSection> PedalBoard::openStereo(bool unzip) {
    // Two takings, because the buses end with different owners: the lane pair is committed without
    // being recorded, while the dry tap joins _allocatedBuses for teardown to release.
    BusTaking laneTaking(_engine->busAllocator());
    const brellin::AudioBus left = laneTaking.take();
    const brellin::AudioBus right = laneTaking.take();
    BusTaking boardTaking(_engine->busAllocator());
    const brellin::AudioBus dry = boardTaking.take();

    std::shared_ptr<brellin::Synthesizer> splitter;
    if (unzip)
        splitter = std::make_shared<StereoUnzipSplitter>(busIndex(_outputBus), busIndex(*_outputBusRight),
                                                         busIndex(left), busIndex(right), busIndex(dry));
    else
        splitter = std::make_shared<StereoSplitter>(busIndex(_outputBus), busIndex(left), busIndex(right),
                                                    busIndex(dry));
    auto sharedTail = std::make_shared<SharedTail>(SharedTail{splitter});
    const double sampleRate = _engine->sampleRate();
    auto section = std::make_shared<StereoSplitSection>(
        splitter, std::make_shared<BranchChain>(_engine, sharedTail, left, sampleRate, _clock),
        std::make_shared<BranchChain>(_engine, sharedTail, right, sampleRate, _clock), sharedTail, dry);
    auto& sections = unzip ? _stereoUnzipSections : _stereoSplitSections;
    _allocatedBuses.reserve(_allocatedBuses.size() + 1);
    _branchChains.reserve(_branchChains.size() + 2);
    _routingNodes.reserve(_routingNodes.size() + 1);
    sections.reserve(sections.size() + 1);
    _orderedSegments.reserve(_orderedSegments.size() + 1);
    place(splitter, nullptr);

    laneTaking.commit();  // the lanes own them now
    for (const brellin::AudioBus& bus : boardTaking.commit()) _allocatedBuses.push_back(bus);
    _lastNode = splitter;
    _branchChains.push_back(section->left());
    _branchChains.push_back(section->right());
    _routingNodes.push_back(splitter);
    sections.push_back(section);
    _orderedSegments.push_back(
        BoardSegment::ofStereo(unzip ? BoardSegment::Kind::stereoUnzip : BoardSegment::Kind::stereoSplit, section));
    ++_openSections;
    return section;
}

void PedalBoard::collectStereo(StereoSplitSection& section) {
    assertMainThread();
    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus left = taking.take();
    const brellin::AudioBus right = taking.take();
    auto collector = std::make_shared<StereoRouteCollector>(StereoRouteCollector::Buses{
        .inputBusLeft = section.left()->tailBusIndex(),
        .inputBusRight = section.right()->tailBusIndex(),
        .dryTapBus = busIndex(section.dryTapBus()),
        .outputBusLeft = busIndex(left),
        .outputBusRight = busIndex(right),
    });
    _allocatedBuses.reserve(_allocatedBuses.size() + 2);
    _routingNodes.reserve(_routingNodes.size() + 1);
    _engine->add(collector, brellin::NodePosition::after(section.sharedTail()->node));

    for (const brellin::AudioBus& bus : taking.commit()) _allocatedBuses.push_back(bus);
    _routingNodes.push_back(collector);
    _lastNode = collector;
    // Linked only now that the engine has accepted the collector, so a failed call leaves the
    // section without one.
    section.attachCollector(collector);
    _outputBus = left;
    _outputBusRight = right;
    // The result has two sides even if the section was opened on a mono board, so a later
    // splitStereo() throws until mergeToMono() has run.
    _width = 2;
    --_openSections;
}

void PedalBoard::teardown() {
    assertMainThread();
    // Nodes go first and buses last: a bus released while a node still wrote it could be handed to
    // another owner and carry the wrong sound.
    for (const std::shared_ptr<Pedal>& pedal : _pedals) _engine->remove(pedal);
    _pedals.clear();
    for (const std::shared_ptr<brellin::Synthesizer>& node : _routingNodes) _engine->remove(node);
    _routingNodes.clear();
    // Pedals and buses inside the lanes are not in the board's own lists, so each lane clears its
    // own.
    for (const std::shared_ptr<BranchChain>& lane : _branchChains) lane->teardown();
    _branchChains.clear();
    _openSections = 0;
    _lastNode.reset();
    _orderedSegments.clear();
    _stereoSplitSections.clear();
    _stereoUnzipSections.clear();
    for (const brellin::AudioBus& bus : _allocatedBuses) _engine->busAllocator().releaseAudioBus(bus);
    _allocatedBuses.clear();
}

}  // namespace fuzzmoor
