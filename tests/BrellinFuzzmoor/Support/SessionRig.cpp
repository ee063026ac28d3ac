/*
 * Builds a session on a stepped engine, takes it down in a fixed order, and makes the state
 * records that tests begin from. The constructor leaves the engine stopped until start is called.
 * Input and rendering both go through _input, which steps the driver, and the destructor uses it
 * once more for a final block.
 */
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "Platform/Uuid.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/GuardedRender.h"

#include <utility>

namespace fuzzmoor::test {

SessionRig::SessionRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust, InputSource source)
    : _rig([&adjust](brellin::SynthesisEngineConfig& config) {
          config.numOutputChannels = 2;
          config.numInputChannels = 1;
          config.controlBlockSize = controlBlockSize;
          // Runs after the defaults are set, so a test can override any of them; an empty function
          // leaves 2 outputs, 1 input and a control block of 64.
          if (adjust) adjust(config);
      }) {
    // Read before the coordinator is made, so buses it takes do not show in this list.
    _freeListBefore = _rig.engine->busAllocator().audioFreeList();
    fuzzmoor = std::make_shared<Fuzzmoor>(_rig.engine, source, Fuzzmoor::Settings{.tapClock = tapClock, .wallClock = wallClock});
}

SessionRig::~SessionRig() {
    // The arming is static and would otherwise outlast this rig and reach the next test.
    ArmedThrowingTestPedal::arm(false);
    // Comes before the last step, since removals need one more rendered block before the drain can
    // free them. An engine that was never started skips both.
    fuzzmoor->teardown();
    if (_rig.engine->isRunning()) {
        _input.step(*_rig.driver);  // the render unlinks what was removed
        _rig.drainFreesAndStop();
    }
}

void SessionRig::start() { _rig.engine->start(); }

void SessionRig::setInput(Signal signal) { _input.setSignal(std::move(signal)); }

std::vector<std::vector<float>> SessionRig::render(int blocks, const std::vector<int>& buses,
                                                   const BeforeBlock& beforeBlock) {
    return _input.render(*_rig.engine, *_rig.driver, blocks, buses, beforeBlock);
}

std::vector<std::vector<float>> SessionRig::renderGuarded(int blocks, const std::vector<int>& buses,
                                                          const BeforeBlock& beforeBlock) {
    return guardedRender(*_rig.driver, [&] { return render(blocks, buses, beforeBlock); });
}

PedalState pedalRecord(const std::string& type) {
    PedalState record;
    // A random id keeps two records of the same type distinct on one board.
    record.id = platform::Uuid::random();
    record.type = type;
    return record;
}

BoardSegmentState pedalSegment(const std::string& type) { return pedalRecord(type); }

FuzzmoorState rigRecord() {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    return rig;
}

BoardState boardOf(const std::string& label, std::vector<BoardSegmentState> segments) {
    return BoardState{.id = platform::Uuid::random(), .label = label, .segments = std::move(segments)};
}

}  // namespace fuzzmoor::test
