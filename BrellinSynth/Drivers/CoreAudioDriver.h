#pragma once
// The live driver: connects an engine to an audio device through one of the
// Platform/Audio backends (a JACK client; RtAudio over PulseAudio or ALSA;
// the null device; the tests' stepping device).
//
// Setup picks the device (the default output and input, a device with both,
// a built-in one, or the two defaults opened as one duplex pair), checks the
// device rate against the engine's, opens a stream and sizes a block-size
// adapter for the longest period the stream may deliver. The device callback
// runs the adapter, which renders whole engine blocks whatever the period,
// from the input of the period itself.
//
// setup, start and stop run on the thread that starts and stops the engine;
// the device callback on the backend's real-time thread. They share only
// storage that setup makes before the stream starts and stop drops after it
// has closed, and the adapter a period change makes: it is published whole
// through an atomic pointer, off the real-time thread, and the one it
// replaces is kept until a later callback has surely left it.
#include "BrellinSynth/Drivers/CoreAudioDriverOptions.h"
#include "BrellinSynth/Drivers/CoreAudioError.h"
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/BlockSizeAdapter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {

/// What a duplex pair of two devices is described as when it is opened.
struct AggregateDeviceDescription {
    std::string name;
    std::string uid;
    /// Device UIDs: the output device first, then the input device.
    std::vector<std::string> subdevices;
    /// The device whose clock the pair follows: the output device.
    std::string master;
    int isPrivate = 1;
    int stacked = 0;

    friend bool operator==(const AggregateDeviceDescription&, const AggregateDeviceDescription&) = default;
};

class CoreAudioDriver final : public AudioDriver,
                              private platform::AudioDeviceCallback,
                              private platform::BlockSizeAdapter::Renderer {
public:
    /// Runs on the backend the backend choice picks.
    CoreAudioDriver();
    explicit CoreAudioDriver(std::shared_ptr<platform::AudioDeviceBackend> backend);
    ~CoreAudioDriver() override;
    CoreAudioDriver(const CoreAudioDriver&) = delete;
    CoreAudioDriver& operator=(const CoreAudioDriver&) = delete;

    /// Throws CoreAudioError. Releases whatever an earlier setup left first;
    /// a setup that fails leaves no stream and no pair open.
    void setup(SynthesisEngine& engine) override;
    /// Throws CoreAudioError, after closing the stream that would not start.
    /// Nothing without a stream.
    void start() override;
    /// Stops and closes the stream, releases the pair and the buffers, and
    /// reports what the device flagged while it ran.
    void stop() override;
    std::optional<int> suggestedControlBlockSize() const override { return 64; }

    const CoreAudioDriverOptions& options() const { return _options; }
    void setOptions(const CoreAudioDriverOptions& options) { _options = options; }
    /// The device's rate as setup last read it; none before any was read.
    std::optional<double> deviceSampleRate() const { return _deviceSampleRate; }

    // Device selection; control thread, from setup.

    /// The device for the stream, 0 for the backend's default, or the id of
    /// a pair made by createAggregateDevice. Throws CoreAudioError.
    platform::AudioDeviceId selectDevice(SynthesisEngine& engine);
    /// 0 on any failure.
    std::uint32_t channelCount(platform::AudioDeviceId device, platform::AudioScope scope);
    /// The first built-in device with enough channels on both sides.
    std::optional<platform::AudioDeviceId> findBuiltInDevice(std::uint32_t minInputs, std::uint32_t minOutputs);
    /// Describes (and logs) the pair of the two devices, records it and
    /// returns its id. Throws CoreAudioError.
    platform::AudioDeviceId createAggregateDevice(platform::AudioDeviceId outputDevice,
                                                  platform::AudioDeviceId inputDevice);
    /// Non-zero when the backend can run one stream over two devices.
    std::uint32_t findHALPlugin();
    /// Throws CoreAudioError (aggregateDeviceCreationFailed with the status).
    std::string deviceUID(platform::AudioDeviceId device);

    /// Non-zero while a pair is open.
    std::uint32_t aggregateDeviceID() const { return _aggregateDeviceID; }
    std::uint32_t coreAudioPluginID() const { return _coreAudioPluginID; }
    /// The last pair described; kept after stop.
    const std::optional<AggregateDeviceDescription>& aggregateDeviceDescription() const { return _description; }

    platform::AudioDeviceBackend& backend() { return *_backend; }
    bool hasStream() const { return _stream != nullptr; }
    bool isInitialized() const { return _isInitialized.load(std::memory_order_acquire); }
    int blockSize() const { return _blockSize; }
    /// One array of a block per engine input, handed to the engine each block.
    const std::vector<std::vector<float>>& inputStagingBuffers() const { return _inputStagingBuffers; }
    /// Added latency of the block-size adapter, 0 while periods equal blocks.
    std::uint32_t adapterLatencyFrames() const;
    /// The name the stream goes by for other programs (a JACK client's);
    /// empty without a stream or such a name.
    std::string streamClientName() const;

private:
    void deviceCallback(const float* const* input, std::uint32_t inputChannels, float* const* output,
                        std::uint32_t outputChannels, std::uint32_t frames) noexcept override;
    void devicePeriodChanged(std::uint32_t frames) override;
    std::uint32_t addedLatencyFrames(std::uint32_t periodFrames) const override;
    void renderBlock(const float* const* input, float* const* output) noexcept override;

    /// Everything the callback uses that depends on the device period.
    struct PeriodState {
        PeriodState(std::uint32_t blockSize, std::uint32_t inputs, std::uint32_t outputs, std::uint32_t maxPeriod);
        platform::BlockSizeAdapter adapter;
        std::vector<float> silence;
        std::vector<float> sink;
        /// Callbacks completed when it was replaced; it goes once a later one has.
        std::uint64_t replacedAfter = 0;
    };
    /// Makes and publishes the state for a period of `frames`, or of the
    /// stream's longest when none; control side.
    void publishPeriod(std::optional<std::uint32_t> frames);

    void release();
    void prepare(SynthesisEngine& engine);
    void checkSampleRate(platform::AudioDeviceId device, double engineRate);

    std::shared_ptr<platform::AudioDeviceBackend> _backend;
    std::unique_ptr<platform::AudioStream> _stream;
    std::mutex _periodLock;  // _periods, against a period change from the backend's thread
    std::vector<std::unique_ptr<PeriodState>> _periods;  // the live one last
    std::atomic<PeriodState*> _period{nullptr};
    std::atomic<std::uint64_t> _callbacks{0};
    SynthesisEngine* _engine = nullptr;
    int _blockSize = 0;
    std::uint32_t _numInputChannels = 0;
    std::uint32_t _numOutputChannels = 0;
    std::atomic<bool> _isInitialized{false};

    std::vector<std::vector<float>> _inputStagingBuffers;
    std::vector<std::span<const float>> _inputSpans;
    // What the callback hands the adapter: device channels, or the period
    // state's silence and sink for channels the device did not deliver.
    std::vector<const float*> _deviceInputs;
    std::vector<float*> _deviceOutputs;

    std::uint32_t _aggregateDeviceID = 0;
    std::uint32_t _coreAudioPluginID = 0;
    platform::AudioDeviceId _pairOutput = 0;
    platform::AudioDeviceId _pairInput = 0;
    std::optional<AggregateDeviceDescription> _description;

    CoreAudioDriverOptions _options;
    std::optional<double> _deviceSampleRate;
};

}  // namespace brellin
