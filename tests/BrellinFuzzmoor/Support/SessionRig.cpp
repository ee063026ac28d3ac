#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/GuardedRender.h"

#include <utility>

namespace fuzzmoor::test {

SessionRig::SessionRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust, InputSource source)
    : _rig([&adjust](brellin::SynthesisEngineConfig& config) {
          config.numOutputChannels = 2;
          config.numInputChannels = 1;
          config.controlBlockSize = controlBlockSize;
          if (adjust) adjust(config);
      }) {
    _freeListBefore = _rig.engine->busAllocator().audioFreeList();
    _inputBlock.assign(blockSize, 0.0f);
    fuzzmoor = std::make_shared<Fuzzmoor>(_rig.engine, source, Fuzzmoor::Settings{.tapClock = tapClock, .wallClock = wallClock});
}

SessionRig::~SessionRig() {
    ArmedThrowingTestPedal::arm(false);
    fuzzmoor->teardown();
    if (_rig.engine->isRunning()) {
        step();  // the render unlinks what was removed
        _rig.drainFreesAndStop();
    }
}

void SessionRig::start() { _rig.engine->start(); }

void SessionRig::setInput(Signal signal) {
    _signal = std::move(signal);
    _inputFrame = 0;
}

void SessionRig::step() {
    for (int k = 0; k < blockSize; ++k)
        _inputBlock[static_cast<std::size_t>(k)] = _signal ? static_cast<float>(_signal(_inputFrame + k)) : 0.0f;
    _inputFrame += blockSize;
    _rig.driver->step(1, {_inputBlock});
}

std::vector<std::vector<float>> SessionRig::render(int blocks, const std::vector<int>& buses,
                                                   const BeforeBlock& beforeBlock) {
    std::vector<std::vector<float>> heard(buses.size());
    for (auto& samples : heard) samples.reserve(static_cast<std::size_t>(blocks) * blockSize);
    for (int b = 0; b < blocks; ++b) {
        if (beforeBlock) beforeBlock(b);
        step();
        for (std::size_t i = 0; i < buses.size(); ++i) {
            const float* data = _rig.engine->audioBus(buses[i]);
            heard[i].insert(heard[i].end(), data, data + blockSize);
        }
    }
    return heard;
}

std::vector<std::vector<float>> SessionRig::renderGuarded(int blocks, const std::vector<int>& buses,
                                                          const BeforeBlock& beforeBlock) {
    return guardedRender(*_rig.driver, [&] { return render(blocks, buses, beforeBlock); });
}

PedalState pedalRecord(const std::string& type) {
    PedalState record;
    record.id = platform::Uuid::random();
    record.type = type;
    return record;
}

BoardSegmentState pedalSegment(const std::string& type) { return pedalRecord(type); }

}  // namespace fuzzmoor::test
