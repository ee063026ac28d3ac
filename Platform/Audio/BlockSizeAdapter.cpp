#include "Platform/Audio/BlockSizeAdapter.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace platform {

// How periods and blocks meet.
//
// While every period equals the block, each callback renders one block
// straight from the device's input into the device's output: no copy, no
// latency, block k in callback k.
//
// The first period of any other length switches the adapter, for good, to one
// of two paths.
//
// A period P that divides the block takes the divided path: each callback
// adds its P frames of input to the block being gathered and plays P frames
// of the last rendered block. The callback whose input completes a block
// renders it at once and plays its first P frames, so the input is never
// delayed and the output is blockSize - P frames late: the frames the block
// waits for beyond the one period a callback must cover anyway. The path
// starts with the output that many frames into a block of silence, and keeps
// one invariant between callbacks: the output has played P frames more of its
// block than the input holds of the next.
//
// Any other period takes the on-demand path: a block is rendered at the moment
// the output runs out of rendered frames (several in one callback when the
// period is longer than a block), so the output is never delayed and never
// interrupted, whatever the periods do from then on. The price is paid on the
// input side: a block's input must be complete when it renders, so the engine
// hears the device input blockSize - 1 frames late, which is exactly enough
// for any sequence of periods. That delay starts as blockSize - 1 frames of
// silence, once. The path keeps one block of input being gathered and the
// last rendered block being played out, in step: when the output has played
// j frames of its block, the input holds j - 1 frames of the next one
// (blockSize - 1 when the output is spent), so the input block fills on the
// very frame whose output needs the next render.
//
// A divided stream whose period changes moves to the on-demand path without
// a seam in the output: P - 1 frames of silence go into the input, which
// turns the divided invariant into the on-demand one. Neither path ever goes
// back: a period that returns to an earlier length does not drop input to
// win the latency back.
struct BlockSizeAdapter::State {
    std::uint32_t blockSize;
    std::uint32_t inputChannels;
    std::uint32_t outputChannels;
    std::uint32_t maxPeriodFrames;

    std::vector<float> inputBlock;   // inputChannels x blockSize
    std::vector<float> outputBlock;  // outputChannels x blockSize
    std::vector<float> silence;      // blockSize zeros, for a device that gives no input
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<const float*> silentInputPointers;

    // Written only on the audio thread; atomics so that the control side may
    // read them while the stream runs.
    std::atomic<bool> passingThrough{true};
    std::atomic<std::uint32_t> latency{0};
    std::atomic<std::uint64_t> renderedBlocks{0};
    std::atomic<std::uint64_t> deviceFrames{0};

    std::uint32_t inputFill = 0;      // frames gathered into inputBlock
    std::uint32_t outputPlayed;       // frames of outputBlock already played
    std::uint32_t dividedPeriod = 0;  // the divided path's P; 0 on any other path

    State(std::uint32_t block, std::uint32_t inputs, std::uint32_t outputs, std::uint32_t maxPeriod)
        : blockSize(block),
          inputChannels(inputs),
          outputChannels(outputs),
          maxPeriodFrames(maxPeriod),
          inputBlock(std::size_t(inputs) * block, 0.0f),
          outputBlock(std::size_t(outputs) * block, 0.0f),
          silence(block, 0.0f),
          inputPointers(inputs),
          outputPointers(outputs),
          silentInputPointers(inputs, silence.data()),
          outputPlayed(block) {
        for (std::uint32_t c = 0; c < inputs; ++c)
            inputPointers[c] = inputBlock.data() + std::size_t(c) * block;
        for (std::uint32_t c = 0; c < outputs; ++c)
            outputPointers[c] = outputBlock.data() + std::size_t(c) * block;
        startOnDemand();
    }

    float* inputChannel(std::uint32_t c) { return inputBlock.data() + std::size_t(c) * blockSize; }
    const float* outputChannel(std::uint32_t c) const { return outputBlock.data() + std::size_t(c) * blockSize; }

    const float* const* rendererInput(const float* const* pointers) const {
        return inputChannels == 0 ? nullptr : pointers;
    }

    // The on-demand path's starting point: the output spent, the input one
    // frame short of a block, all of it silence.
    void startOnDemand() noexcept {
        std::fill(inputBlock.begin(), inputBlock.end(), 0.0f);
        inputFill = blockSize - 1;
        outputPlayed = blockSize;
    }

    void countBlock() noexcept {
        renderedBlocks.store(renderedBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    void leavePassThrough(std::uint32_t period) noexcept {
        passingThrough.store(false, std::memory_order_relaxed);
        if (period < blockSize && blockSize % period == 0) {
            // Nothing is pending; the output starts blockSize - P frames
            // into a block of silence.
            std::fill(inputBlock.begin(), inputBlock.end(), 0.0f);
            std::fill(outputBlock.begin(), outputBlock.end(), 0.0f);
            inputFill = 0;
            outputPlayed = period;
            dividedPeriod = period;
        } else {
            startOnDemand();
        }
        latency.store(latencyForPeriod(blockSize, period), std::memory_order_relaxed);
    }

    // The divided invariant (played = fill + P) becomes the on-demand one
    // (played = fill + 1) through P - 1 frames of silence in the input.
    void leaveDivided() noexcept {
        const std::uint32_t silenceFrames = dividedPeriod - 1;
        for (std::uint32_t c = 0; c < inputChannels; ++c)
            std::fill(inputChannel(c) + inputFill, inputChannel(c) + inputFill + silenceFrames, 0.0f);
        inputFill += silenceFrames;
        dividedPeriod = 0;
        latency.store(blockSize - 1, std::memory_order_relaxed);
    }

    void divided(const float* const* deviceInput, float* const* deviceOutput, Renderer& renderer) noexcept {
        const std::uint32_t period = dividedPeriod;
        for (std::uint32_t c = 0; c < inputChannels; ++c) {
            float* to = inputChannel(c) + inputFill;
            if (deviceInput != nullptr)
                std::memcpy(to, deviceInput[c], period * sizeof(float));
            else
                std::fill(to, to + period, 0.0f);
        }
        inputFill += period;
        if (inputFill == blockSize) {
            renderer.renderBlock(rendererInput(inputPointers.data()),
                                 outputChannels == 0 ? nullptr : outputPointers.data());
            countBlock();
            inputFill = 0;
            outputPlayed = 0;
        }
        if (deviceOutput != nullptr) {
            for (std::uint32_t c = 0; c < outputChannels; ++c)
                std::memcpy(deviceOutput[c], outputChannel(c) + outputPlayed, period * sizeof(float));
        }
        outputPlayed += period;
    }

    void passThrough(const float* const* deviceInput, float* const* deviceOutput, Renderer& renderer) noexcept {
        const float* const* input = deviceInput != nullptr ? deviceInput : silentInputPointers.data();
        if (deviceOutput != nullptr || outputChannels == 0) {
            renderer.renderBlock(rendererInput(input), outputChannels == 0 ? nullptr : deviceOutput);
        } else {
            renderer.renderBlock(rendererInput(input), outputPointers.data());
        }
    }

    // Moves `count` frames of device input (from `offset`) into the input
    // block and `count` frames of rendered output into the device output.
    void exchange(const float* const* deviceInput, float* const* deviceOutput, std::uint32_t offset,
                  std::uint32_t count) noexcept {
        for (std::uint32_t c = 0; c < inputChannels; ++c) {
            float* to = inputChannel(c) + inputFill;
            if (deviceInput != nullptr)
                std::memcpy(to, deviceInput[c] + offset, count * sizeof(float));
            else
                std::fill(to, to + count, 0.0f);
        }
        if (deviceOutput != nullptr) {
            for (std::uint32_t c = 0; c < outputChannels; ++c)
                std::memcpy(deviceOutput[c] + offset, outputChannel(c) + outputPlayed, count * sizeof(float));
        }
        inputFill += count;
        outputPlayed += count;
    }

    void onDemand(const float* const* deviceInput, float* const* deviceOutput, std::uint32_t frames,
                  Renderer& renderer) noexcept {
        std::uint32_t done = 0;
        while (done < frames) {
            if (outputPlayed == blockSize) {
                // The output is spent and the input block lacks just this
                // frame: complete it, render, and play from the new block.
                for (std::uint32_t c = 0; c < inputChannels; ++c)
                    inputChannel(c)[inputFill] = deviceInput != nullptr ? deviceInput[c][done] : 0.0f;
                renderer.renderBlock(rendererInput(inputPointers.data()),
                                     outputChannels == 0 ? nullptr : outputPointers.data());
                countBlock();
                inputFill = 0;
                if (deviceOutput != nullptr) {
                    for (std::uint32_t c = 0; c < outputChannels; ++c)
                        deviceOutput[c][done] = outputChannel(c)[0];
                }
                outputPlayed = 1;
                ++done;
                continue;
            }
            const std::uint32_t count = std::min(frames - done, blockSize - outputPlayed);
            exchange(deviceInput, deviceOutput, done, count);
            done += count;
        }
    }
};

BlockSizeAdapter::BlockSizeAdapter(std::uint32_t blockSize, std::uint32_t inputChannels,
                                   std::uint32_t outputChannels, std::uint32_t maxPeriodFrames) {
    precondition(blockSize >= 1, "the block-size adapter needs a block of at least one frame");
    precondition(maxPeriodFrames >= 1, "the block-size adapter needs a period of at least one frame");
    _state = std::make_unique<State>(blockSize, inputChannels, outputChannels, maxPeriodFrames);
}

BlockSizeAdapter::~BlockSizeAdapter() = default;

void BlockSizeAdapter::process(const float* const* deviceInput, float* const* deviceOutput,
                               std::uint32_t frames, Renderer& renderer) noexcept {
    State& s = *_state;
    frames = std::min(frames, s.maxPeriodFrames);
    if (frames == 0)
        return;
    s.deviceFrames.store(s.deviceFrames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);

    if (s.passingThrough.load(std::memory_order_relaxed)) {
        if (frames == s.blockSize) {
            s.passThrough(deviceInput, deviceOutput, renderer);
            s.countBlock();
            return;
        }
        // Every earlier period was a whole block, so nothing is pending: the
        // next path starts from scratch and the output stays seamless.
        s.leavePassThrough(frames);
    }
    if (s.dividedPeriod != 0) {
        if (frames == s.dividedPeriod) {
            s.divided(deviceInput, deviceOutput, renderer);
            return;
        }
        s.leaveDivided();
    }
    s.onDemand(deviceInput, deviceOutput, frames, renderer);
}

std::uint32_t BlockSizeAdapter::latencyFrames() const { return _state->latency.load(std::memory_order_relaxed); }

std::uint32_t BlockSizeAdapter::latencyForPeriod(std::uint32_t blockSize, std::uint32_t periodFrames) {
    if (periodFrames == blockSize) return 0;
    if (periodFrames > 0 && periodFrames < blockSize && blockSize % periodFrames == 0) return blockSize - periodFrames;
    return blockSize > 0 ? blockSize - 1 : 0;
}

bool BlockSizeAdapter::isPassingThrough() const { return _state->passingThrough.load(std::memory_order_relaxed); }

std::uint64_t BlockSizeAdapter::renderedBlocks() const {
    return _state->renderedBlocks.load(std::memory_order_relaxed);
}

std::uint64_t BlockSizeAdapter::deviceFrames() const { return _state->deviceFrames.load(std::memory_order_relaxed); }

std::uint32_t BlockSizeAdapter::blockSize() const { return _state->blockSize; }
std::uint32_t BlockSizeAdapter::inputChannels() const { return _state->inputChannels; }
std::uint32_t BlockSizeAdapter::outputChannels() const { return _state->outputChannels; }
std::uint32_t BlockSizeAdapter::maxPeriodFrames() const { return _state->maxPeriodFrames; }

}  // namespace platform
