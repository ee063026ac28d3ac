/*
 * Bridges a host that asks for varying frame counts and an engine that renders fixed blocks. When
 * an output bus's ring runs short, render() pulls host input into staging buffers, runs the engine
 * for a block and pushes the result into every bus's ring, then copies the requested frames to the
 * host. setup() sizes all the buffers and must come before render(); stop() drops the engine,
 * after which render() reports uninitialized. setup() rebuilds what render() reads and takes no
 * lock here, so the two must not overlap.
 */
#include "BrellinSynth/PlugIn/AUv3Driver.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/PlugIn/Status.h"
#include "Platform/FlushToZero.h"
#include "Platform/Precondition.h"
#include "Platform/RealtimeThread.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brellin {

namespace {

// Gives the engine a driver object of its own to hold while the plug-in keeps using the same
// AUv3Driver; shared ownership keeps that driver alive as long as either side needs it.
class EngineLink final : public AudioDriver {
public:
    explicit EngineLink(std::shared_ptr<AUv3Driver> driver) : _driver(std::move(driver)) {}
    void setup(SynthesisEngine& engine) override { _driver->setup(engine); }
    void start() override { _driver->start(); }
    void stop() override { _driver->stop(); }
    std::optional<int> suggestedControlBlockSize() const override { return _driver->suggestedControlBlockSize(); }

private:
    std::shared_ptr<AUv3Driver> _driver;
};

// Gives each bus the sum of the counts before it: counts {2, 2, 1} from 0 give {0, 2, 4}, and {2,
// 2} from 5 give {5, 7}.
std::vector<int> runningSums(const std::vector<int>& counts, int start) {
    std::vector<int> offsets;
    offsets.reserve(counts.size());
    for (const int count : counts) {
        offsets.push_back(start);
        start += count;
    }
    return offsets;
}

constexpr std::uint32_t bytesPerFrame = sizeof(float);

}  // namespace

AUv3Driver::AUv3Driver(int maxFramesToRender) : _maxFramesToRender(maxFramesToRender) {
    platform::precondition(maxFramesToRender >= 1, "maxFramesToRender must be at least 1");
}

AUv3Driver::~AUv3Driver() = default;

// The rings take their capacity from this value in setup(), while render() compares against it at
// once, so a new value has to be followed by a setup before rendering.
void AUv3Driver::setMaxFramesToRender(int frames) {
    platform::precondition(frames >= 1, "maxFramesToRender must be at least 1");
    _maxFramesToRender = frames;
}

// Only stored here; the map takes effect at the next setup(). An empty input list is allowed and
// then stands for one bus with all the engine's inputs.
void AUv3Driver::configureBusMap(std::vector<int> outputChannelCounts, std::vector<int> inputChannelCounts) {
    platform::precondition(!outputChannelCounts.empty(), "a plug-in needs an output bus");
    _configuredOutputCounts = std::move(outputChannelCounts);
    _configuredInputCounts = std::move(inputChannelCounts);
}

// The driver must already be owned by a shared_ptr, or shared_from_this throws.
std::unique_ptr<AudioDriver> AUv3Driver::engineLink() { return std::make_unique<EngineLink>(shared_from_this()); }

void AUv3Driver::setup(SynthesisEngine& engine) {
    _engine = &engine;
    _blockSize = engine.blockSize();
    _numOutputChannels = engine.numOutputChannels();
    _numInputChannels = engine.numInputChannels();

    // The offsets are derived afresh from the configured counts at every
    // setup, so a second setup without a new bus map can't shift them twice.
    _outputBusChannelCounts = _configuredOutputCounts;
    // Without a configured map, one bus carries all outputs. This also keeps the list from being
    // empty, which the max_element below relies on.
    if (_outputBusChannelCounts.empty()) _outputBusChannelCounts = {_numOutputChannels};
    _inputBusChannelCounts = _configuredInputCounts;
    if (_inputBusChannelCounts.empty() && _numInputChannels > 0) _inputBusChannelCounts = {_numInputChannels};
    _outputBusOffsets = runningSums(_outputBusChannelCounts, 0);
    // Input channels follow the outputs on the engine's audio buses.
    _inputBusOffsets = runningSums(_inputBusChannelCounts, _numOutputChannels);

    // A ring has to take a whole engine block even when the host asks for less: a maximum of 64
    // with blocks of 512 counts as 512.
    const int frames = std::max(_maxFramesToRender, _blockSize);
    // Rounded up to a power of two, so a product of 3000 gives a capacity of 4096.
    const int capacity = static_cast<int>(std::bit_ceil(static_cast<unsigned>(ringHeadroomFactor * frames)));
    _outputRings.clear();
    _outputRings.reserve(_outputBusChannelCounts.size());
    for (const int channels : _outputBusChannelCounts) {
        platform::precondition(channels >= 1, "an output bus needs at least one channel");
        _outputRings.emplace_back(channels, capacity);
    }

    const int widest = *std::max_element(_outputBusChannelCounts.begin(), _outputBusChannelCounts.end());
    // Grows only, so a later setup with narrower buses keeps the larger array.
    if (_channelPtrScratchCapacity < widest) {
        _channelPtrScratch = std::make_unique<float*[]>(static_cast<std::size_t>(widest));
        _channelPtrScratchCapacity = widest;
    }

    const auto block = static_cast<std::size_t>(_blockSize);
    _inputStagingBuffers.assign(static_cast<std::size_t>(_numInputChannels), std::vector<float>(block, 0.0f));
    _inputViews.clear();
    // The views point into the staging vectors, so they are made after the assign above, and
    // nothing may resize those vectors until the next setup.
    for (const auto& staging : _inputStagingBuffers) _inputViews.emplace_back(staging.data(), staging.size());

    _hostInputs.clear();
    for (const int channels : _inputBusChannelCounts) {
        HostInput input;
        // One allocation holds the channels end to end, channel k starting at k times the block
        // size.
        input.store = std::make_unique<float[]>(static_cast<std::size_t>(channels) * block);
        input.buffers.resize(static_cast<std::size_t>(channels));
        _hostInputs.push_back(std::move(input));
    }
}

// Clearing the rings keeps the last run's unread frames from sounding in the next one.
void AUv3Driver::stop() {
    _engine = nullptr;
    for (auto& ring : _outputRings) ring.reset();
}

std::int32_t AUv3Driver::render(std::uint32_t frameCount, std::int64_t outputBusNumber,
                                plugin::HostBufferList& outputData, const plugin::HostTimeStamp* timeStamp,
                                const plugin::PullInput* pullInput) {
    if (!platform::isRealtimeThread()) platform::setRealtimeThreadMark(true);
    // The engine renders with denormals flushed, as on every driver; the host
    // thread gets its own modes back on return.
    const platform::ScopedFlushToZero flushToZero;

    if (_engine == nullptr || _channelPtrScratch == nullptr) return plugin::Status::uninitialized;
    // Past this test the count is no larger than a positive int, so the cast to int below can't
    // turn negative.
    if (frameCount > static_cast<std::uint32_t>(_maxFramesToRender)) return plugin::Status::tooManyFramesToProcess;
    if (outputBusNumber < 0 || outputBusNumber >= ringCount()) return plugin::Status::invalidParameterValue;

    const auto bus = static_cast<std::size_t>(outputBusNumber);
    AUv3RingBuffer& ring = _outputRings[bus];
    const plugin::HostTimeStamp noTime{};
    const int frames = static_cast<int>(frameCount);
    // Leftover frames carry over. With blocks of 512 and calls for 300, the first call runs one
    // block and leaves 212, the second runs another and leaves 424, and the third runs none and
    // leaves 124. A second output bus asked for the same frames finds them already in its ring.
    while (ring.availableToRead() < frames) {
        if (_numInputChannels > 0) {
            // A failed pull ends the call before the engine runs, so no block is rendered from
            // partial input and frames already in the rings stay there.
            if (const std::int32_t status = pullHostInput(timeStamp ? *timeStamp : noTime, pullInput); status != 0)
                return status;
            _engine->processBlock(_inputViews);
        } else {
            _engine->processBlock({});
        }
        pushEngineOutput();
    }

    // A buffer without data, or too small for the call, is refused before the
    // ring gives anything up: the frames wait for a call with good buffers.
    const int n = std::min(_outputBusChannelCounts[bus], static_cast<int>(outputData.size()));
    // Widened before multiplying, so a large count can't wrap around and pass the size test; 300
    // frames need 1200 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(frameCount) * bytesPerFrame;
    for (int k = 0; k < n; ++k) {
        const plugin::HostBuffer& buffer = outputData[static_cast<std::size_t>(k)];
        if (buffer.data == nullptr || buffer.dataByteSize < bytes) return plugin::Status::invalidParameterValue;
        _channelPtrScratch[static_cast<std::size_t>(k)] = static_cast<float*>(buffer.data);
    }
    if (n > 0) ring.read(_channelPtrScratch.get(), n, frames);
    for (auto& buffer : outputData) buffer.dataByteSize = static_cast<std::uint32_t>(bytes);
    return plugin::Status::ok;
}

// Fills the staging buffers with one engine block from each host input bus, whatever frame count
// the host itself asked for. The first non-zero status from the host is handed back at once,
// leaving later buses unpulled.
std::int32_t AUv3Driver::pullHostInput(const plugin::HostTimeStamp& timeStamp, const plugin::PullInput* pullInput) {
    if (pullInput == nullptr) {
        // With nothing to pull from, the staging would still hold the previous block, so it is
        // overwritten with zeros.
        for (auto& staging : _inputStagingBuffers) std::fill(staging.begin(), staging.end(), 0.0f);
        return plugin::Status::ok;
    }
    const auto block = static_cast<std::size_t>(_blockSize);
    const auto stagingCount = static_cast<int>(_inputStagingBuffers.size());
    int first = 0;  // staging channel of the bus's first channel
    for (std::size_t j = 0; j < _hostInputs.size(); ++j) {
        HostInput& input = _hostInputs[j];
        const int channels = _inputBusChannelCounts[j];
        // Every pull gets the driver's own store back, whatever the host
        // pointed the buffers at last time: a pointer the host placed for an
        // earlier pull may no longer be its to hand out.
        for (std::size_t k = 0; k < input.buffers.size(); ++k)
            input.buffers[k] = {1, static_cast<std::uint32_t>(block * bytesPerFrame), input.store.get() + k * block};
        plugin::HostBufferList list(input.buffers);
        std::uint32_t actionFlags = 0;
        const std::int32_t status =
            (*pullInput)(&actionFlags, timeStamp, static_cast<std::uint32_t>(block), static_cast<std::int64_t>(j), list);
        if (status != 0) return status;

        // Only what the host says it filled is read; the rest of the block is
        // silence, never bytes past the end of the host's buffer.
        const int m = std::min(channels, static_cast<int>(list.size()));
        // The second test matters when the configured buses have more channels than the engine has
        // inputs: the surplus is pulled but not stored.
        for (int k = 0; k < m && first + k < stagingCount; ++k) {
            const plugin::HostBuffer& buffer = list[static_cast<std::size_t>(k)];
            if (buffer.data == nullptr) continue;
            auto& staging = _inputStagingBuffers[static_cast<std::size_t>(first + k)];
            // Whole floats only, and at most one block: 1000 bytes give 250 samples, and in a
            // block of 512 the other 262 become zeros.
            const std::size_t got = std::min<std::size_t>(buffer.dataByteSize / bytesPerFrame, block);
            // The host may have replaced the pointer, so a move is used, which also allows
            // overlapping memory.
            std::memmove(staging.data(), buffer.data, got * sizeof(float));
            std::fill(staging.begin() + static_cast<std::ptrdiff_t>(got), staging.end(), 0.0f);
        }
        // Channels the host removed from its list get silence instead of the last block's samples.
        for (int k = m; k < channels && first + k < stagingCount; ++k) {
            auto& staging = _inputStagingBuffers[static_cast<std::size_t>(first + k)];
            std::fill(staging.begin(), staging.end(), 0.0f);
        }
        // Advances by the configured count, not by what the host delivered, so a stereo bus that
        // returns one channel doesn't shift the next bus.
        first += channels;
    }
    return plugin::Status::ok;
}

// Every ring gets the same block, which keeps the buses on the same stretch of engine time. A ring
// that has to be reset loses all its unread frames, while the others keep theirs.
void AUv3Driver::pushEngineOutput() {
    for (std::size_t i = 0; i < _outputRings.size(); ++i) {
        AUv3RingBuffer& ring = _outputRings[i];
        // Only a bus the host never renders can run out of room.
        if (ring.availableToWrite() < _blockSize) ring.reset();
        ring.write(*_engine, _outputBusOffsets[i], _outputBusChannelCounts[i], _blockSize);
    }
}

}  // namespace brellin
