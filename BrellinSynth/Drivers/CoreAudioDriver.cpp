#include "BrellinSynth/Drivers/CoreAudioDriver.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/FlushToZero.h"
#include "Platform/Log.h"
#include "Platform/RealtimeThread.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace brellin {

namespace {

constexpr double rateTolerance = 0.01;

bool sameRate(double a, double b) { return std::fabs(a - b) <= rateTolerance; }

// Pair ids stand apart from the small ids of real devices.
std::atomic<std::uint32_t> nextPairId{0x42410000u};

// An open that failed is reported as the setup step it stands for: the
// device, the format, or the stream as a whole.
CoreAudioError openError(int status) {
    switch (status) {
    case platform::AudioDeviceStatus::invalidDevice: return CoreAudioError::enableIOFailed(status);
    case platform::AudioDeviceStatus::invalidParameter: return CoreAudioError::streamFormatFailed(status);
    default: return CoreAudioError::instantiationFailed(status);
    }
}

std::string describe(const AggregateDeviceDescription& d) {
    return "name \"" + d.name + "\", uid \"" + d.uid + "\", subdevices [\"" + d.subdevices.at(0) + "\", \"" +
           d.subdevices.at(1) + "\"], master \"" + d.master + "\", private " + std::to_string(d.isPrivate) +
           ", stacked " + std::to_string(d.stacked);
}

}  // namespace

CoreAudioDriver::CoreAudioDriver() : CoreAudioDriver(platform::chooseAudioBackend()) {}

CoreAudioDriver::CoreAudioDriver(std::shared_ptr<platform::AudioDeviceBackend> backend)
    : _backend(std::move(backend)) {}

CoreAudioDriver::~CoreAudioDriver() { release(); }

void CoreAudioDriver::setup(SynthesisEngine& engine) {
    release();
    // A setup that fails part way keeps nothing: the engine goes back to
    // idle without a stop, and an idle engine must not hold a device (under
    // ALSA another program could not open it) or claim a pair.
    try {
        prepare(engine);
    } catch (...) {
        release();
        throw;
    }
}

void CoreAudioDriver::prepare(SynthesisEngine& engine) {
    _engine = &engine;
    _blockSize = engine.blockSize();
    _numInputChannels = static_cast<std::uint32_t>(std::max(0, engine.numInputChannels()));
    _numOutputChannels = static_cast<std::uint32_t>(std::max(0, engine.numOutputChannels()));
    const auto block = static_cast<std::size_t>(_blockSize);

    _inputStagingBuffers.assign(_numInputChannels, std::vector<float>(block, 0.0f));
    _inputSpans.clear();
    for (const auto& staging : _inputStagingBuffers) _inputSpans.emplace_back(staging.data(), staging.size());

    if (!_backend || _backend->directory().devices().empty()) throw CoreAudioError::componentNotFound();

    const platform::AudioDeviceId device = selectDevice(engine);
    const bool pair = device != 0 && device == _aggregateDeviceID;
    // A pair follows its output device's clock.
    const platform::AudioDeviceId rateDevice = pair ? _pairOutput : device;
    if (rateDevice != 0) checkSampleRate(rateDevice, engine.sampleRate());

    platform::AudioStreamRequest request;
    request.outputDevice = pair ? _pairOutput : device;
    request.inputDevice = pair ? _pairInput : device;
    request.outputChannels = _numOutputChannels;
    request.inputChannels = _numInputChannels;
    request.sampleRate = engine.sampleRate();
    request.periodFrames = static_cast<std::uint32_t>(_blockSize);
    try {
        _stream = _backend->open(request, *this);
    } catch (const platform::AudioDeviceError& error) {
        throw openError(error.status());
    }
    // A stream on the default device was never checked, and a device may
    // settle on another rate than it said. Such a stream is closed at once:
    // under JACK it would otherwise leave its ports behind until the next
    // setup.
    if (const double streamRate = _stream->sampleRate(); !sameRate(streamRate, engine.sampleRate())) {
        _stream.reset();
        _deviceSampleRate = streamRate;
        throw CoreAudioError::sampleRateMismatch(engine.sampleRate(), streamRate);
    }

    _deviceInputs.assign(_numInputChannels, nullptr);
    _deviceOutputs.assign(_numOutputChannels, nullptr);
    publishPeriod(std::nullopt);
}

CoreAudioDriver::PeriodState::PeriodState(std::uint32_t blockSize, std::uint32_t inputs, std::uint32_t outputs,
                                          std::uint32_t maxPeriod)
    : adapter(blockSize, inputs, outputs, maxPeriod), silence(maxPeriod, 0.0f), sink(maxPeriod, 0.0f) {}

void CoreAudioDriver::publishPeriod(std::optional<std::uint32_t> frames) {
    std::lock_guard lock(_periodLock);
    // Read under the lock: a stream sets its new period before it tells us,
    // so whichever of setup and a period change comes last publishes it.
    const std::uint32_t maxPeriod = std::max<std::uint32_t>(1, frames ? *frames : _stream->maxPeriodFrames());
    auto next = std::make_unique<PeriodState>(static_cast<std::uint32_t>(_blockSize), _numInputChannels,
                                              _numOutputChannels, maxPeriod);
    // A callback that loaded a replaced state has completed once the count
    // passed the mark it got; only then may the state go.
    const std::uint64_t completed = _callbacks.load(std::memory_order_acquire);
    std::erase_if(_periods, [&](const auto& old) {
        return old.get() != _period.load() && old->replacedAfter < completed;
    });
    if (!_periods.empty()) _periods.back()->replacedAfter = completed + 1;
    _period.store(next.get(), std::memory_order_release);
    _periods.push_back(std::move(next));
}

void CoreAudioDriver::devicePeriodChanged(std::uint32_t frames) {
    // On the backend's own thread, before the first callback of the new
    // period: a fresh adapter meets it, so the stream's latency is the one
    // that period allows, not what the switch from the old one would leave.
    if (_engine == nullptr) return;
    publishPeriod(frames);
}

std::uint32_t CoreAudioDriver::addedLatencyFrames(std::uint32_t periodFrames) const {
    return platform::BlockSizeAdapter::latencyForPeriod(static_cast<std::uint32_t>(_blockSize), periodFrames);
}

void CoreAudioDriver::checkSampleRate(platform::AudioDeviceId device, double engineRate) {
    platform::AudioDeviceDirectory& directory = _backend->directory();
    const std::optional<double> rate = directory.nominalSampleRate(device);
    if (!rate) return;
    _deviceSampleRate = *rate;
    if (sameRate(*rate, engineRate)) return;
    if (!_options.matchDeviceSampleRate) throw CoreAudioError::sampleRateMismatch(engineRate, *rate);
    if (directory.setNominalSampleRate(device, engineRate) == 0) return;
    if (const std::optional<double> again = directory.nominalSampleRate(device)) _deviceSampleRate = *again;
    if (!sameRate(*_deviceSampleRate, engineRate))
        throw CoreAudioError::sampleRateMismatch(engineRate, *_deviceSampleRate);
}

void CoreAudioDriver::start() {
    if (!_stream) return;
    try {
        _stream->start();
    } catch (const platform::AudioDeviceError& error) {
        // Nobody stops an engine whose start failed: close the stream here.
        release();
        throw CoreAudioError::startFailed(error.status());
    }
    _isInitialized.store(true, std::memory_order_release);
}

void CoreAudioDriver::stop() { release(); }

void CoreAudioDriver::release() {
    _isInitialized.store(false, std::memory_order_release);
    if (_stream) {
        _stream->stop();
        const std::uint64_t xruns = _stream->xrunCount();
        const int asyncStatus = _stream->asyncErrorStatus();
        _stream.reset();
        if (xruns > 0)
            platform::logLine("[Brellin] Warning: the audio device reported " + std::to_string(xruns) +
                              " over- or underrun(s) while it ran");
        if (asyncStatus != 0)
            platform::logLine("[Brellin] Warning: the audio device reported an error while it ran (status " +
                              std::to_string(asyncStatus) + ")");
    }
    if (_aggregateDeviceID != 0 && _coreAudioPluginID != 0) {
        _aggregateDeviceID = 0;
        _pairOutput = 0;
        _pairInput = 0;
    }
    {
        // The stream is gone: no callback and no period change can come.
        std::lock_guard lock(_periodLock);
        _period.store(nullptr);
        _periods.clear();
    }
    _inputSpans.clear();
    _inputStagingBuffers.clear();
    _deviceInputs.clear();
    _deviceOutputs.clear();
}

std::uint32_t CoreAudioDriver::adapterLatencyFrames() const {
    const PeriodState* period = _period.load(std::memory_order_acquire);
    return period != nullptr ? period->adapter.latencyFrames() : 0;
}

std::string CoreAudioDriver::streamClientName() const { return _stream ? _stream->clientName() : std::string(); }

platform::AudioDeviceId CoreAudioDriver::selectDevice(SynthesisEngine& engine) {
    platform::AudioDeviceDirectory& directory = _backend->directory();
    const int inputs = engine.numInputChannels();
    const int outputs = engine.numOutputChannels();

    platform::AudioDeviceId output = 0;
    if (inputs < 1) {
        if (const int status = directory.defaultOutputDevice(output); status != 0)
            throw CoreAudioError::deviceSetupFailed("Failed to query default output device: OSStatus " +
                                                    std::to_string(status));
        return output;
    }
    platform::AudioDeviceId input = 0;
    if (const int status = directory.defaultInputDevice(input); status != 0)
        throw CoreAudioError::deviceSetupFailed("Failed to query default input device: OSStatus " +
                                                std::to_string(status));
    if (const int status = directory.defaultOutputDevice(output); status != 0)
        throw CoreAudioError::deviceSetupFailed("Failed to query default output device: OSStatus " +
                                                std::to_string(status));
    if (input == output) return output;

    const std::uint32_t inputsOfOutput = channelCount(output, platform::AudioScope::input);
    const std::uint32_t outputsOfInput = channelCount(input, platform::AudioScope::output);
    if (inputsOfOutput >= static_cast<std::uint32_t>(inputs)) return output;
    if (outputsOfInput >= static_cast<std::uint32_t>(std::max(0, outputs))) return input;
    if (const auto builtIn =
            findBuiltInDevice(static_cast<std::uint32_t>(inputs), static_cast<std::uint32_t>(std::max(0, outputs))))
        return *builtIn;
    return createAggregateDevice(output, input);
}

std::uint32_t CoreAudioDriver::channelCount(platform::AudioDeviceId device, platform::AudioScope scope) {
    return _backend->directory().channelCount(device, scope);
}

std::optional<platform::AudioDeviceId> CoreAudioDriver::findBuiltInDevice(std::uint32_t minInputs,
                                                                          std::uint32_t minOutputs) {
    for (const platform::AudioDeviceInfo& device : _backend->directory().devices()) {
        if (!device.isBuiltIn) continue;
        if (channelCount(device.id, platform::AudioScope::input) >= minInputs &&
            channelCount(device.id, platform::AudioScope::output) >= minOutputs)
            return device.id;
    }
    return std::nullopt;
}

std::uint32_t CoreAudioDriver::findHALPlugin() { return _backend->directory().canOpenPairs() ? 1u : 0u; }

std::string CoreAudioDriver::deviceUID(platform::AudioDeviceId device) {
    std::string uid;
    if (const int status = _backend->directory().deviceUID(device, uid); status != 0)
        throw CoreAudioError::aggregateDeviceCreationFailed(status);
    return uid;
}

platform::AudioDeviceId CoreAudioDriver::createAggregateDevice(platform::AudioDeviceId outputDevice,
                                                               platform::AudioDeviceId inputDevice) {
    _coreAudioPluginID = findHALPlugin();
    if (_coreAudioPluginID == 0) throw CoreAudioError::aggregateDeviceCreationFailed(0);
    const std::string outputUID = deviceUID(outputDevice);
    const std::string inputUID = deviceUID(inputDevice);

    AggregateDeviceDescription description;
    description.name = "BrellinAggregate";
    description.uid = std::string(engineReverseDNSPrefix) + ".aggregate." + platform::Uuid::random().toString();
    description.subdevices = {outputUID, inputUID};
    description.master = outputUID;
    description.isPrivate = 1;
    description.stacked = 0;
    platform::logLine("[Brellin] Opening the default output and input devices as one duplex pair: " +
                      describe(description));
    _description = std::move(description);

    _aggregateDeviceID = nextPairId.fetch_add(1);
    _pairOutput = outputDevice;
    _pairInput = inputDevice;
    return _aggregateDeviceID;
}

void CoreAudioDriver::deviceCallback(const float* const* input, std::uint32_t inputChannels, float* const* output,
                                     std::uint32_t outputChannels, std::uint32_t frames) noexcept {
    // Scoped: a stepping device calls from a test's own thread, which must
    // get its mark and its floating-point modes back afterwards. A backend's
    // audio thread keeps them anyway.
    const platform::ScopedRealtimeMark realtime;
    const platform::ScopedFlushToZero flushToZero;
    PeriodState* period = _period.load(std::memory_order_acquire);
    if (_engine == nullptr || period == nullptr) return;

    frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(period->silence.size()));
    // Device input only while started; silence for channels it did not bring.
    const bool pullInput = _isInitialized.load(std::memory_order_acquire);
    for (std::uint32_t c = 0; c < _numInputChannels; ++c)
        _deviceInputs[c] = pullInput && input != nullptr && c < inputChannels ? input[c] : period->silence.data();
    for (std::uint32_t c = 0; c < _numOutputChannels; ++c)
        _deviceOutputs[c] = output != nullptr && c < outputChannels ? output[c] : period->sink.data();
    period->adapter.process(_numInputChannels > 0 ? _deviceInputs.data() : nullptr, _deviceOutputs.data(), frames,
                            *this);
    _callbacks.fetch_add(1, std::memory_order_release);
}

void CoreAudioDriver::renderBlock(const float* const* input, float* const* output) noexcept {
    const auto block = static_cast<std::size_t>(_blockSize);
    for (std::uint32_t c = 0; c < _numInputChannels; ++c)
        std::memcpy(_inputStagingBuffers[c].data(), input[c], block * sizeof(float));
    _engine->processBlock(_inputSpans);
    for (std::uint32_t c = 0; c < _numOutputChannels; ++c)
        std::memcpy(output[c], _engine->audioBus(c), block * sizeof(float));
}

}  // namespace brellin
