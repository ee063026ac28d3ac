#pragma once
// What every rig that steps the engine shares: input channel 0 played from
// a function of the frame, and a render that keeps what chosen buses held
// after each block.
//
//   SteppedInput input(512);
//   input.setSignal([](std::int64_t n) { return 0.5 * std::sin(0.01 * n); });
//   const auto heard = input.render(engine, driver, 8, {0, 1}, {});   // outputs 0 and 1, 8 blocks
#include <cstdint>
#include <functional>
#include <vector>

namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor::test {

class SteppingDriver;

class SteppedInput {
public:
    /// What input channel 0 carries, frame n counted from the first block after setSignal.
    using Signal = std::function<double(std::int64_t)>;
    /// Runs on the main thread before block `block` (0-based within a render).
    using BeforeBlock = std::function<void(int block)>;

    explicit SteppedInput(int blockSize) : _block(static_cast<std::size_t>(blockSize), 0.0f) {}

    void setSignal(Signal signal) {
        _signal = std::move(signal);
        _frame = 0;
    }
    /// One block of the signal (silence without one) on input channel 0.
    void step(SteppingDriver& driver);
    /// Steps `blocks` blocks and returns, for each of `buses`, what it held after each block.
    std::vector<std::vector<float>> render(brellin::SynthesisEngine& engine, SteppingDriver& driver, int blocks,
                                           const std::vector<int>& buses, const BeforeBlock& beforeBlock);

private:
    Signal _signal;
    std::int64_t _frame = 0;
    std::vector<float> _block;
};

}  // namespace fuzzmoor::test
