/*
 * Feeds a driver one block at a time from a signal function of the frame index, or silence when
 * there is none. The frame count lives in the object, so successive steps and renders continue the
 * signal where the last one stopped.
 */
#include "tests/support/SteppedInput.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/SteppingDriver.h"

namespace fuzzmoor::test {

void SteppedInput::step(SteppingDriver& driver) {
    for (std::size_t k = 0; k < _block.size(); ++k)
        _block[k] = _signal ? static_cast<float>(_signal(_frame + static_cast<std::int64_t>(k))) : 0.0f;
    _frame += static_cast<std::int64_t>(_block.size());
    driver.step(1, {_block});
}

std::vector<std::vector<float>> SteppedInput::render(brellin::SynthesisEngine& engine, SteppingDriver& driver, int blocks,
                                                     const std::vector<int>& buses, const BeforeBlock& beforeBlock) {
    const std::size_t blockSize = _block.size();
    std::vector<std::vector<float>> heard(buses.size());
    for (auto& samples : heard) samples.reserve(static_cast<std::size_t>(blocks) * blockSize);
    for (int b = 0; b < blocks; ++b) {
        // Runs before the block is stepped, so what it changes can already act on block b.
        if (beforeBlock) beforeBlock(b);
        step(driver);
        for (std::size_t i = 0; i < buses.size(); ++i) {
            // Results follow the order of buses, not bus numbers: for {4, 0}, heard[0] is bus 4.
            const float* data = engine.audioBus(buses[i]);
            heard[i].insert(heard[i].end(), data, data + blockSize);
        }
    }
    return heard;
}

}  // namespace fuzzmoor::test
