#pragma once
// A board played the way the rig plays it: the engine's input channel 0 runs
// through a HardwareInputPassThrough into the board's head bus, and the board
// ends in a BoardOutputMaster on outputs 0 and 1.
//
//   BoardRig rig;                                    // stepping driver, 48 kHz, block 512, control block 64
//   rig.board().add(pedal);                          // build with the board's own operations
//   rig.setInput([](std::int64_t n) { return 0.5 * std::sin(0.01 * n); });
//   const auto out = rig.render(8);                  // out[0], out[1]: outputs 0 and 1, 8 blocks
//
// or offline, from a WAV file to a WAV file:
//
//   renderBoardOffline({.input = plucks, .output = folder / "out.wav",
//                       .build = [](PedalBoard& board) { board.add(...); }});
//
// and its file checked the way every board's is:
//
//   std::vector<float> samples;
//   ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(folder / "out.wav", frames, samples));
//   expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "tests/support/SteppedInput.h"
#include "tests/support/EngineTestRig.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {
class BrellinClock;
}

namespace fuzzmoor {
class BoardOutputMaster;
class HardwareInputPassThrough;
}  // namespace fuzzmoor

namespace fuzzmoor::test {

class BoardRig {
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int controlBlockSize = 64;
    static constexpr double bpm = 120.0;

    /// Makes the engine (two outputs, one input), starts it and puts an empty
    /// board behind its input pass-through. `adjust` may change the engine's
    /// configuration first (fewer buses, more inputs).
    explicit BoardRig(std::function<void(brellin::SynthesisEngineConfig&)> adjust = {});
    /// Tears the board down, lets whatever the render let go of die, then
    /// stops the engine.
    ~BoardRig();
    BoardRig(const BoardRig&) = delete;
    BoardRig& operator=(const BoardRig&) = delete;

    brellin::SynthesisEngine& engine() { return *_rig.engine; }
    const std::shared_ptr<brellin::SynthesisEngine>& sharedEngine() const { return _rig.engine; }
    const std::shared_ptr<brellin::BrellinClock>& clock() const { return _clock; }
    SteppingDriver& driver() { return *_rig.driver; }
    DrainedMainExecutor& main() { return _rig.main; }

    PedalBoard& board() { return *_board; }
    const std::shared_ptr<PedalBoard>& sharedBoard() const { return _board; }
    /// The bus allocator's free list just before the current board was made.
    const std::vector<bool>& freeListBeforeBoard() const { return _freeListBeforeBoard; }
    HardwareInputPassThrough& input() { return *_input; }
    const std::shared_ptr<HardwareInputPassThrough>& sharedInput() const { return _input; }

    /// Adds the output stage after the board's tail node, reading the board's
    /// tails and its head bus as the dry input. Call it once the board is
    /// built; render() attaches it on first use. Attaching twice is an error.
    BoardOutputMaster& attachOutput();
    /// Null until attached.
    const std::shared_ptr<BoardOutputMaster>& outputStage() const { return _output; }

    /// What input channel 0 carries, frame n counted from the first block
    /// rendered after this call. Called on the main thread.
    using Signal = SteppedInput::Signal;
    void setInput(Signal signal);
    /// Plays `samples` once, then silence.
    void setInput(std::vector<float> samples);

    /// Runs on the main thread before block `block` (0-based within a render).
    using BeforeBlock = SteppedInput::BeforeBlock;
    /// Renders `blocks` blocks and returns, for each of `buses`, what it held
    /// after each block, one block after the other.
    std::vector<std::vector<float>> render(int blocks, const std::vector<int>& buses = {0, 1},
                                           const BeforeBlock& beforeBlock = {});
    /// The same with the render thread under the allocation guard: the test
    /// fails if the render allocates, frees, locks or waits.
    std::vector<std::vector<float>> renderGuarded(int blocks, const std::vector<int>& buses = {0, 1},
                                                  const BeforeBlock& beforeBlock = {});

    /// renderGuarded over `blocks` blocks in runs of `run` blocks, with
    /// `betweenRuns` on the main thread after each run (a board rebuild, say);
    /// `beforeBlock` gets the block's number over the whole render. Per bus,
    /// the whole render.
    std::vector<std::vector<float>> renderGuardedInRuns(int blocks, int run, const std::vector<int>& buses,
                                                        const BeforeBlock& beforeBlock,
                                                        const std::function<void()>& betweenRuns);

    /// A board rebuild: the output stage and the input pass-through come out,
    /// the board is torn down, and a fresh board is built by `build` behind a
    /// fresh pass-through and given a new output stage. Every pedal's graph is
    /// made here, on the main thread.
    void rebuild(const std::function<void(PedalBoard&)>& build);

    /// One block, so the render unlinks what was removed, then a drain of the
    /// free queue: what only the render held has died when this returns.
    void releaseRemoved();

private:
    void makeBoard();
    void removeChain();
    void step();

    EngineRig _rig;
    std::shared_ptr<brellin::BrellinClock> _clock;
    std::shared_ptr<PedalBoard> _board;
    std::shared_ptr<HardwareInputPassThrough> _input;
    std::shared_ptr<BoardOutputMaster> _output;
    SteppedInput _channel0{blockSize};
    std::vector<bool> _freeListBeforeBoard;
};

struct OfflineBoardRender {
    /// A WAV file; its channel 0 feeds the board.
    std::filesystem::path input;
    /// Written as 32-bit float, two channels (outputs 0 and 1).
    std::filesystem::path output;
    /// Builds the board, in signal order.
    std::function<void(PedalBoard&)> build;
    /// Frames of the output file; the input's frame count when unset.
    std::optional<std::int64_t> frames;
    /// When set, runs on the main thread before each block (0-based): the
    /// board's controls and footswitches, played as on the device.
    std::function<void(std::int64_t block)> beforeBlock = {};
};

/// Renders `render.input` through the board rig's chain on the offline driver
/// (48 kHz, block 512, control block 64, as on the device) and writes
/// exactly the frames asked for.
void renderBoardOffline(const OfflineBoardRender& render);

/// Reads what renderBoardOffline wrote into `samples`, interleaved, having
/// checked it is two channels of 32-bit float at 48 kHz holding exactly
/// `frames` frames.
void readRenderedFloatFile(const std::filesystem::path& file, std::int64_t frames, std::vector<float>& samples);

struct PluckChecks {
    /// The channels a pluck must be heard on.
    std::vector<int> heardChannels = {0};
    /// No sample further from zero than this, when set.
    std::optional<float> peak;
    /// The RMS level, dBFS, each heard third must pass.
    double heardAboveDbfs = -40.0;
    /// When set, the RMS level, dBFS, the loudest 50 ms of each heard third
    /// must pass: the pluck itself, for a chain that leaves its tail quiet.
    std::optional<double> pluckAboveDbfs{};
};

/// Each bus of `heard` holds exactly `blocks` blocks of the rig's size, every
/// sample finite: what a render under moving controls must give at least.
void expectWholeBlocksAllFinite(const std::vector<std::vector<float>>& heard, int blocks);

/// Every sample of `channels` interleaved finite and never subnormal (and
/// within the peak, when given), and above -40 dBFS RMS (or the level the
/// checks give) in each whole third of a second of each heard channel, its
/// loudest 50 ms above the pluck level when one is given: the plucked
/// string's three plucks a second, the first on the first frame, all came
/// through.
void expectPlucksEachThird(const std::vector<float>& samples, int channels, const PluckChecks& checks);

}  // namespace fuzzmoor::test
