/*
 * Builds an engine from a configuration, holds its bus memory and lets a few settings change while
 * it is stopped. make() checks the configuration first, the constructor then takes the values
 * without testing them again, and the finished engine is listed with the lifecycle coordinator
 * until its destructor runs. A bad configuration fails a precondition, whereas a bad value given
 * to a setter throws before anything is written. The block duration must follow the sample rate,
 * and the bus allocator's hardware range the channel counts.
 */
#include "BrellinSynth/Engine/SynthesisEngine.h"

#include "BrellinSynth/Engine/EngineLifecycleCoordinator.h"
#include "BrellinSynth/Engine/SynthesisEngineConfigError.h"
#include "Platform/Log.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <string>

namespace brellin {
namespace {

constexpr int maxBlockSize = 512;
constexpr int killQueueCapacity = 256;

// A power of two has a single bit set, so clearing its lowest set bit leaves nothing: 8 & 7 is 0,
// while 6 & 5 is 4. The n >= 1 test is needed because 0 would otherwise pass.
bool isPowerOfTwo(std::int64_t n) { return n >= 1 && (n & (n - 1)) == 0; }

// 512 samples at 48000 Hz last about 10,666,667 ns. The rate must already be known to be above
// zero.
double durationOfBlockNs(int blockSize, double sampleRate) {
    return static_cast<double>(blockSize) / sampleRate * 1'000'000'000.0;
}

std::string channelSumMessage(std::int64_t outputs, std::int64_t inputs, int numAudioBuses) {
    return "numOutputChannels (" + std::to_string(outputs) + ") + numInputChannels (" + std::to_string(inputs) +
           ") exceeds numAudioBuses (" + std::to_string(numAudioBuses) + ")";
}

}  // namespace

std::shared_ptr<SynthesisEngine> SynthesisEngine::make(SynthesisEngineConfig config) {
    // Has to come before the constructor, which divides by the sample rate unchecked.
    const int controlBlockSize = checkConfiguration(config);
    auto engine = std::make_shared<SynthesisEngine>(Passkey(), std::move(config), controlBlockSize);
    // Only now is there a shared_ptr to take a weak reference from: the engine
    // is listed from the moment it is complete.
    EngineLifecycleCoordinator::shared().registerEngine(engine->_identifier, engine->_serial, engine);
    return engine;
}

int SynthesisEngine::checkConfiguration(const SynthesisEngineConfig& config) {
    using platform::precondition;
    precondition(config.maxEventsPerBlock >= 1, "maxEventsPerBlock must be >= 1");
    precondition(config.blockSize <= maxBlockSize, "blockSize must be <= 512");
    precondition(isPowerOfTwo(config.eventQueueCapacity), "eventQueueCapacity must be a power of two >= 1");
    precondition(config.driver != nullptr, "an engine needs a driver");

    // Read exactly once, whether or not the configuration decides by itself.
    const std::optional<int> suggested = config.driver->suggestedControlBlockSize();

    int controlBlockSize = config.blockSize;
    if (config.controlBlockSize) {
        const int c = *config.controlBlockSize;
        // A c of 0 must be stopped before the remainder below. With a blockSize of 512, 64 passes;
        // with 480 it fails, since 480 % 64 is 32.
        precondition(isPowerOfTwo(c), "controlBlockSize must be a power of two >= 1");
        precondition(config.blockSize % c == 0, "controlBlockSize must divide blockSize");
        controlBlockSize = c;
    } else if (suggested) {
        const int s = *suggested;
        // The driver's suggestion is only advice, so an unfit one is logged and dropped instead of
        // failing: 64 against a blockSize of 480 leaves the control block at 480.
        if (isPowerOfTwo(s) && config.blockSize % s == 0) {
            controlBlockSize = s;
        } else {
            platform::logLine("[Brellin] Warning: suggestedControlBlockSize " + std::to_string(s) +
                              " is not a power-of-two divisor of blockSize " + std::to_string(config.blockSize) +
                              " \u2014 ignoring, using full-block control rate");
        }
    }

    precondition(config.numAudioBuses >= 0, "numAudioBuses must be >= 0");
    precondition(config.numControlBuses >= 0, "numControlBuses must be >= 0");

    // The same ranges the setters hold the values to later: an engine must not
    // start life in a state no setter could have put it in.
    precondition(config.blockSize >= 1, "blockSize must be >= 1");
    // An infinite rate would pass the > 0 test alone and give blocks a duration of zero.
    precondition(std::isfinite(config.sampleRate) && config.sampleRate > 0,
                 "sampleRate must be a finite value > 0");
    precondition(config.numOutputChannels >= 1, "numOutputChannels must be >= 1");
    precondition(config.numInputChannels >= 0, "numInputChannels must be >= 0");
    // Summed in 64 bits, so two large counts cannot overflow int and slip under the limit.
    precondition(std::int64_t{config.numOutputChannels} + config.numInputChannels <= config.numAudioBuses,
                 "numOutputChannels + numInputChannels must not exceed numAudioBuses");
    return controlBlockSize;
}

SynthesisEngine::SynthesisEngine(Passkey, SynthesisEngineConfig config, int controlBlockSize)
    : _identifier(platform::Uuid::random()),
      _serial(EngineLifecycleCoordinator::shared().makeSerial()),
      _blockSize(config.blockSize),
      _controlBlockSize(controlBlockSize),
      _sampleRate(config.sampleRate),
      _numOutputChannels(config.numOutputChannels),
      _numInputChannels(config.numInputChannels),
      _numAudioBuses(config.numAudioBuses),
      _numControlBuses(config.numControlBuses),
      _maxEventsPerBlock(config.maxEventsPerBlock),
      _blockDurationNs(durationOfBlockNs(config.blockSize, config.sampleRate)),
      _busAllocator(config.numAudioBuses, config.numControlBuses, config.numOutputChannels,
                    config.numInputChannels),
      _freeQueue(config.eventQueueCapacity),
      _parameterSourceKillQueue(killQueueCapacity),
      _bufferSwapKillQueue(killQueueCapacity),
      _driver(std::move(config.driver)) {}

SynthesisEngine::~SynthesisEngine() {
    // First thing: from here on the registry must not hand this engine out
    // (its weak references are already empty, so it could not anyway).
    EngineLifecycleCoordinator::shared().unregisterEngine(_identifier, _serial);
}

// Audio buses get a whole block each, control buses one value each: 16 audio buses of 512 samples
// take 8192 floats. Calling this again replaces all three buffers, so pointers into the earlier
// ones dangle.
void SynthesisEngine::allocateBusStorage() {
    const auto audioSamples = static_cast<std::size_t>(_numAudioBuses) * static_cast<std::size_t>(_blockSize);
    _audioBusData = std::make_unique<float[]>(audioSamples);  // value-initialised: zero
    _controlBusData = std::make_unique<float[]>(static_cast<std::size_t>(_numControlBuses));
    _busAccumulateScratch = std::make_unique<float[]>(static_cast<std::size_t>(_blockSize));
}

// A running engine refuses even the rate it already has, as that check comes first.
void SynthesisEngine::setSampleRate(double rate) {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    if (!std::isfinite(rate) || rate <= 0)
        throw SynthesisEngineConfigError::invalidValue("sampleRate must be a finite value > 0, got " +
                                                       platform::formatShortestDouble(rate));
    if (rate == _sampleRate) return;
    _sampleRate = rate;
    // Going from 48000 to 96000 Hz halves a 512-sample block from about 10.67 to 5.33 ms.
    _blockDurationNs = durationOfBlockNs(_blockSize, _sampleRate);
}

void SynthesisEngine::setNumOutputChannels(int count) {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    if (count < 1)
        throw SynthesisEngineConfigError::invalidValue("numOutputChannels must be >= 1, got " + std::to_string(count));
    // The limit is on the sum, so order matters when trading channels: with 8 buses, 2 outputs and
    // 6 inputs, reaching 4 and 4 means lowering the inputs first.
    if (std::int64_t{count} + _numInputChannels > _numAudioBuses)
        throw SynthesisEngineConfigError::invalidValue(channelSumMessage(count, _numInputChannels, _numAudioBuses));
    if (count == _numOutputChannels) return;
    _numOutputChannels = count;
    auto held = _busAllocator.lock();
    _busAllocator.setHardwareRange(held, _numOutputChannels, _numInputChannels);
}

void SynthesisEngine::setNumInputChannels(int count) {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    if (count < 0)
        throw SynthesisEngineConfigError::invalidValue("numInputChannels must be >= 0, got " + std::to_string(count));
    if (std::int64_t{_numOutputChannels} + count > _numAudioBuses)
        throw SynthesisEngineConfigError::invalidValue(channelSumMessage(_numOutputChannels, count, _numAudioBuses));
    if (count == _numInputChannels) return;
    _numInputChannels = count;
    auto held = _busAllocator.lock();
    // Takes both counts, so the unchanged output count goes along with the new input count, under
    // the lock.
    _busAllocator.setHardwareRange(held, _numOutputChannels, _numInputChannels);
}

}  // namespace brellin
