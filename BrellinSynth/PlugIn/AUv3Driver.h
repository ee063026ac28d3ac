#pragma once
// The driver a plug-in host renders through: host render calls of any frame
// count (up to maxFramesToRender) become whole engine blocks. Frames a call
// does not take wait in one ring per output bus for the next call; the host's
// input is pulled once per engine block into staging the engine reads as its
// input channels. Everything the render path touches is made in setup().
//
// The unit keeps one driver across the engines it builds, while an engine owns
// its driver: hold the driver in a shared_ptr and build each engine with
// engineLink(). The driver refers to the engine without keeping it alive, from
// setup to stop.
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "BrellinSynth/PlugIn/AUv3RingBuffer.h"
#include "BrellinSynth/PlugIn/HostBuffer.h"
#include "BrellinSynth/PlugIn/HostTimeStamp.h"
#include "BrellinSynth/PlugIn/PullInput.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brellin {

class AUv3Driver final : public AudioDriver, public std::enable_shared_from_this<AUv3Driver> {
public:
    /// Rings hold this many times the larger of a call and a block.
    static constexpr int ringHeadroomFactor = 2;

    /// At least 1 (a programming error otherwise). Make it with make_shared:
    /// engineLink() needs the shared owner.
    explicit AUv3Driver(int maxFramesToRender);
    ~AUv3Driver() override;
    AUv3Driver(const AUv3Driver&) = delete;
    AUv3Driver& operator=(const AUv3Driver&) = delete;

    int maxFramesToRender() const { return _maxFramesToRender; }
    /// Read at the next setup; at least 1.
    void setMaxFramesToRender(int frames);

    /// The channels of each host output and input bus; the output list is not
    /// empty and no output bus is empty. Without a call the next setup takes
    /// one output bus of all the engine's outputs and, when it has inputs, one
    /// input bus of all its inputs.
    void configureBusMap(std::vector<int> outputChannelCounts, std::vector<int> inputChannelCounts);

    /// A driver for an engine's config that forwards setup, start, stop and
    /// the suggested control block to this one.
    std::unique_ptr<AudioDriver> engineLink();

    void setup(SynthesisEngine& engine) override;
    void start() override {}
    /// Detaches the engine and clears the rings; later renders are refused.
    void stop() override;
    std::optional<int> suggestedControlBlockSize() const override { return 64; }

    /// The host's render call for `outputBusNumber`: fills the first channels
    /// of `outputData` with `frameCount` frames and sets every buffer's byte
    /// size. Returns a plugin::Status code, or the pull callback's own failure.
    /// The host's render thread only; keeps the thread's floating-point modes.
    std::int32_t render(std::uint32_t frameCount, std::int64_t outputBusNumber, plugin::HostBufferList& outputData,
                        const plugin::HostTimeStamp* timeStamp, const plugin::PullInput* pullInput);

    // What setup laid out (for the unit and the tests).
    int ringCount() const { return static_cast<int>(_outputRings.size()); }
    const AUv3RingBuffer& ring(int bus) const { return _outputRings.at(static_cast<std::size_t>(bus)); }
    const std::vector<int>& outputBusOffsets() const { return _outputBusOffsets; }
    /// Engine audio buses, outputs counted in.
    const std::vector<int>& inputBusOffsets() const { return _inputBusOffsets; }

private:
    std::int32_t pullHostInput(const plugin::HostTimeStamp& timeStamp, const plugin::PullInput* pullInput);
    void pushEngineOutput();

    int _maxFramesToRender;
    SynthesisEngine* _engine = nullptr;
    int _blockSize = 0;
    int _numOutputChannels = 0;
    int _numInputChannels = 0;

    std::vector<int> _configuredOutputCounts;
    std::vector<int> _configuredInputCounts;
    std::vector<int> _outputBusChannelCounts;
    std::vector<int> _outputBusOffsets;
    std::vector<int> _inputBusChannelCounts;
    std::vector<int> _inputBusOffsets;

    std::vector<AUv3RingBuffer> _outputRings;
    std::unique_ptr<float*[]> _channelPtrScratch;
    int _channelPtrScratchCapacity = 0;

    // Per input bus: the driver's own sample store, the buffers handed to the
    // pull callback, and the list over them.
    struct HostInput {
        std::unique_ptr<float[]> store;
        std::vector<plugin::HostBuffer> buffers;
    };
    std::vector<HostInput> _hostInputs;
    std::vector<std::vector<float>> _inputStagingBuffers;
    std::vector<std::span<const float>> _inputViews;  // over the staging, a whole block each
};

}  // namespace brellin
