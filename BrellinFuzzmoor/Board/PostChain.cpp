/*
 * Runs a stereo mix through a row of pedals and into one output node. Each pedal reads the current
 * tail pair, writes two buses of its own and becomes the new tail; the output node then reads
 * whatever pair is the tail when it is attached. Pedals therefore have to be appended before
 * attachOutput(), since one added later would run after the output node and go unheard.
 */
#include "BrellinFuzzmoor/Board/PostChain.h"

#include "BrellinFuzzmoor/Board/BusTaking.h"
#include "BrellinFuzzmoor/Board/PostChainOutput.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() {
    assert(platform::isMainThread() && "the post chain is built and torn down on the main thread only");
}

int busIndex(const brellin::AudioBus& bus) { return static_cast<int>(bus.index); }

}  // namespace

// The mix buses remain the caller's: they start as the tail but never enter _allocatedBuses, so
// teardown() does not release them.
PostChain::PostChain(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<brellin::BrellinClock> clock,
                     int mixLeftBus, int mixRightBus)
    : _engine(std::move(engine)),
      _clock(std::move(clock)),
      _mixLeftBus(mixLeftBus),
      _mixRightBus(mixRightBus),
      _tailLeft(mixLeftBus),
      _tailRight(mixRightBus) {
    assertMainThread();
}

PostChain::~PostChain() = default;

void PostChain::place(const std::shared_ptr<brellin::Synthesizer>& node) const {
    if (_lastNode)
        _engine->add(node, brellin::NodePosition::after(_lastNode));
    else
        _engine->add(node, brellin::NodePosition::tail(_engine->mainGroup()));
}

void PostChain::appendPedal(const std::shared_ptr<Pedal>& pedal) {
    assertMainThread();
    pedal->setSampleRate(_engine->sampleRate());
    pedal->setHostEngine(_engine);
    pedal->setClock(_clock);

    BusTaking taking(_engine->busAllocator());
    const brellin::AudioBus left = taking.take();
    const brellin::AudioBus right = taking.take();

    // Room for the records first, so nothing can fail once the engine holds the pedal.
    _allocatedBuses.reserve(_allocatedBuses.size() + 2);
    _pedals.reserve(_pedals.size() + 1);

    // With a mix on 10 and 11 and new buses 20 and 21, the first pedal reads 10 and 11 and writes
    // 20 and 21, which the next one reads.
    pedal->setInputBus(_tailLeft);
    pedal->setInputBusRight(_tailRight);
    pedal->setOutputBus(busIndex(left));
    pedal->setOutputBusRight(busIndex(right));
    place(pedal);

    for (const brellin::AudioBus& bus : taking.commit()) _allocatedBuses.push_back(bus);
    _lastNode = pedal;
    _tailLeft = busIndex(left);
    _tailRight = busIndex(right);
    _pedals.push_back(pedal);
}

void PostChain::attachOutput() {
    assertMainThread();
    // A second output node would add the mix into the outputs twice, and the
    // first, forgotten, would go on writing them after a teardown.
    if (_outputNode) return;
    // With no pedals appended, the tail is still the mix pair, so the mix goes straight out.
    auto output = std::make_shared<PostChainOutput>(_tailLeft, _tailRight);
    place(output);
    _lastNode = output;
    _outputNode = std::move(output);
}

void PostChain::teardown() {
    assertMainThread();
    if (_outputNode) _engine->remove(_outputNode);
    _outputNode.reset();
    for (const std::shared_ptr<Pedal>& pedal : _pedals) _engine->remove(pedal);
    _pedals.clear();
    // Released only after the nodes that read and wrote them are gone.
    for (const brellin::AudioBus& bus : _allocatedBuses) _engine->busAllocator().releaseAudioBus(bus);
    _allocatedBuses.clear();
}

}  // namespace fuzzmoor
