#pragma once
// Sits between a device period and the engine block. While every period
// matches the block it passes straight through (block k goes out in callback
// k, no added latency). A first period of another length decides the rest,
// for good:
//
// - a period P that divides the block: the input is gathered P frames a
//   callback and a block is rendered in the callback that completes its
//   input, whose first P frames go out in that same callback. The output is
//   blockSize - P frames late, the least a block of that size allows; the
//   input is heard as it came.
// - any other period: whole blocks are rendered on demand (several in one
//   callback when the period is longer than a block): the output stays
//   seamless and undelayed, and the engine hears the device input a constant
//   blockSize - 1 frames late, which covers any sequence of periods.
//
// A divided stream whose period then changes moves on to rendering on demand,
// letting P - 1 frames of silence into the input once. A device that
// announces a new period (a JACK server's buffer-size change) gets a new
// adapter instead. Every buffer is allocated at construction, so the callback
// never allocates and never reads past its storage.
#include <cstdint>
#include <memory>

namespace platform {

class BlockSizeAdapter {
public:
    /// Renders one engine block on the real-time thread: `input` holds the
    /// adapter's input channels and `output` its output channels, each of
    /// `blockSize` frames. Must not allocate, lock or throw.
    class Renderer {
    public:
        virtual void renderBlock(const float* const* input, float* const* output) noexcept = 0;

    protected:
        ~Renderer() = default;
    };

    /// `blockSize` and `maxPeriodFrames` at least 1. Allocates everything.
    BlockSizeAdapter(std::uint32_t blockSize, std::uint32_t inputChannels,
                     std::uint32_t outputChannels, std::uint32_t maxPeriodFrames);
    ~BlockSizeAdapter();
    BlockSizeAdapter(const BlockSizeAdapter&) = delete;
    BlockSizeAdapter& operator=(const BlockSizeAdapter&) = delete;

    /// One device period. `deviceInput` holds `inputChannels()` arrays (null
    /// when there are none); `deviceOutput` at least `outputChannels()` arrays
    /// (extra ones are not touched). `frames` above `maxPeriodFrames()` is
    /// clamped to it, and the output past it is left alone.
    void process(const float* const* deviceInput, float* const* deviceOutput,
                 std::uint32_t frames, Renderer& renderer) noexcept;

    /// Frames between a sample entering the device input and the engine
    /// output derived from it leaving again, beyond the block itself: 0 while
    /// every period equals the block.
    std::uint32_t latencyFrames() const;
    /// What `latencyFrames()` becomes for a stream whose every period is
    /// `periodFrames` long: 0 at the block, blockSize - P where P divides the
    /// block, blockSize - 1 otherwise.
    static std::uint32_t latencyForPeriod(std::uint32_t blockSize, std::uint32_t periodFrames);

    /// Whether every period so far has equalled the block.
    bool isPassingThrough() const;
    /// Engine blocks rendered and device frames served so far: the engine's
    /// clock runs ahead of the device by less than one block.
    std::uint64_t renderedBlocks() const;
    std::uint64_t deviceFrames() const;

    std::uint32_t blockSize() const;
    std::uint32_t inputChannels() const;
    std::uint32_t outputChannels() const;
    std::uint32_t maxPeriodFrames() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace platform
