#pragma once
// A session coordinator on the stepping driver (48 kHz, block 512, control
// block 64; two outputs and one input unless adjusted), with the test pedal
// kinds registered by name and a manual clock for tempo taps. The engine
// stays stopped until the test starts it, as the application's does.
//
//   SessionRig rig;
//   auto board = rig.fuzzmoor->addBoard();
//   rig.fuzzmoor->finalizeBoard(board);
//   rig.start();
//   rig.setInput([](std::int64_t n) { return 0.5 * std::sin(0.01 * n); });
//   const auto out = rig.render(8);        // outputs 0 and 1, 8 blocks
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardSegmentState.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "tests/support/SteppedInput.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/EngineTestRig.h"
#include "Platform/ManualClock.h"
#include "Platform/WallClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

class SessionRig {
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int controlBlockSize = 64;

    explicit SessionRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust = {},
                        InputSource source = InputSource::testLoop());
    /// Tears the session down, lets what the render let go of die, stops the engine.
    ~SessionRig();
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    brellin::SynthesisEngine& engine() { return *_rig.engine; }
    const std::shared_ptr<brellin::SynthesisEngine>& sharedEngine() const { return _rig.engine; }
    SteppingDriver& driver() { return *_rig.driver; }
    DrainedMainExecutor& main() { return _rig.main; }
    /// The bus allocator's free list as it was before the coordinator existed.
    const std::vector<bool>& freeListBefore() const { return _freeListBefore; }

    void start();

    /// What input channel 0 carries, frame n counted from the next block.
    using Signal = SteppedInput::Signal;
    void setInput(Signal signal);

    using BeforeBlock = SteppedInput::BeforeBlock;
    /// Renders `blocks` blocks and returns, per bus, what it held after each block.
    std::vector<std::vector<float>> render(int blocks, const std::vector<int>& buses = {0, 1},
                                           const BeforeBlock& beforeBlock = {});
    /// The same with the render thread under the allocation guard.
    std::vector<std::vector<float>> renderGuarded(int blocks, const std::vector<int>& buses = {0, 1},
                                                  const BeforeBlock& beforeBlock = {});

    std::shared_ptr<platform::ManualClock> tapClock = std::make_shared<platform::ManualClock>();
    /// Stamps recordings; 1970-01-01 00:00:00 UTC until set.
    std::shared_ptr<platform::FixedWallClock> wallClock = std::make_shared<platform::FixedWallClock>();

private:
    ScopedTestPedalRegistrations _kinds;
    EngineRig _rig;
    std::vector<bool> _freeListBefore;
    SteppedInput _input{blockSize};

public:
    std::shared_ptr<Fuzzmoor> fuzzmoor;
};

/// A record of a test kind with a fresh identity and the kind's defaults.
PedalState pedalRecord(const std::string& type);
/// The same as a board segment.
BoardSegmentState pedalSegment(const std::string& type);
/// An empty rig record of the current format.
FuzzmoorState rigRecord();
/// A board record under a fresh identity.
BoardState boardOf(const std::string& label, std::vector<BoardSegmentState> segments);

}  // namespace fuzzmoor::test
