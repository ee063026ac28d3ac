/*
 * Drives an audio callback by deadlines on a clock instead of by hardware. The backend checks a
 * request and makes a stream that shares its clock; starting the stream launches a thread that
 * waits for each period's deadline and then calls back with fixed buffers. Stopping sets a flag
 * under the mutex, wakes the wait and joins, so no callback runs after it returns. A stopped
 * stream can be started again and then counts its periods from a new start time.
 */
#include "Platform/Audio/NullAudioBackend.h"

#include "Platform/RealtimeThread.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

class NullAudioStream final : public AudioStream {
public:
    NullAudioStream(std::shared_ptr<MonotonicClock> clock, const AudioStreamRequest& request,
                    AudioDeviceCallback& callback)
        : _clock(std::move(clock)),
          _condition(_clock),
          _callback(callback),
          _sampleRate(request.sampleRate),
          _periodFrames(request.periodFrames),
          _inputChannels(request.inputChannels),
          _outputChannels(request.outputChannels),
          _silence(std::size_t(request.inputChannels) * request.periodFrames, 0.0f),
          _scratch(std::size_t(request.outputChannels) * request.periodFrames, 0.0f) {
        // Each channel's samples lie together: with periods of 480 frames, channel 1 starts at
        // sample 480. The pointers stay good because neither buffer is resized after this.
        for (std::uint32_t c = 0; c < _inputChannels; ++c)
            _input.push_back(_silence.data() + std::size_t(c) * _periodFrames);
        for (std::uint32_t c = 0; c < _outputChannels; ++c)
            _output.push_back(_scratch.data() + std::size_t(c) * _periodFrames);
    }

    ~NullAudioStream() override { stop(); }

    void start() override {
        if (_thread.joinable())
            return;
        // Needs no lock, as no thread exists at this point to read the flag.
        _stopRequested = false;
        try {
            _thread = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            throw AudioDeviceError(AudioDeviceError::Stage::start, -1,
                                   std::string("null device: cannot start its thread: ") + error.what());
        }
    }

    // Must not be called from inside the callback: the thread would then join itself.
    void stop() noexcept override {
        if (!_thread.joinable())
            return;
        {
            // Set under the lock so the thread cannot check the flag, miss the change and then
            // sleep through the notification.
            std::lock_guard lock(_mutex);
            _stopRequested = true;
        }
        _condition.notifyAll();
        _thread.join();
    }

    double sampleRate() const override { return _sampleRate; }
    std::uint32_t maxPeriodFrames() const override { return _periodFrames; }

private:
    // Start of callback `n`, from the stream's start; saturates far in the
    // future rather than wrapping.
    Nanoseconds deadline(Nanoseconds start, std::uint64_t n) const {
        // Callback 3 with 480 frames at 48000 Hz falls 3 x 480 x 1e9 / 48000 = 30,000,000 ns after
        // the start.
        const long double offset = static_cast<long double>(n) * _periodFrames * 1e9L / _sampleRate;
        const long double limit = static_cast<long double>(std::numeric_limits<Nanoseconds::rep>::max()) -
                                  static_cast<long double>(start.count());
        // Written as a negation so that a NaN offset also counts as out of range.
        if (!(offset < limit))
            return Nanoseconds::max();
        return start + Nanoseconds(static_cast<Nanoseconds::rep>(std::llround(offset)));
    }

    void run() {
        setupRealtimeThread();
        const Nanoseconds start = _clock->now();
        std::unique_lock lock(_mutex);
        for (std::uint64_t n = 0;; ++n) {
            const Nanoseconds due = deadline(start, n);
            if (due == Nanoseconds::max())
                return;
            _condition.waitUntil(lock, due, [this] { return _stopRequested; });
            if (_stopRequested)
                return;
            // The lock is released for the callback, so stop() can set its flag meanwhile; the
            // next wait then sees it and ends the loop.
            lock.unlock();
            _callback.deviceCallback(_inputChannels > 0 ? _input.data() : nullptr, _inputChannels,
                                     _outputChannels > 0 ? _output.data() : nullptr, _outputChannels,
                                     _periodFrames);
            lock.lock();
        }
    }

    std::shared_ptr<MonotonicClock> _clock;
    std::mutex _mutex;
    // Built from _clock, so it must stay declared after it.
    ClockCondition _condition;
    bool _stopRequested = false;  // guarded by _mutex
    AudioDeviceCallback& _callback;
    double _sampleRate;
    std::uint32_t _periodFrames;
    std::uint32_t _inputChannels;
    std::uint32_t _outputChannels;
    std::vector<float> _silence;
    std::vector<float> _scratch;
    std::vector<const float*> _input;
    std::vector<float*> _output;
    std::thread _thread;
};

}  // namespace

ScriptedAudioDeviceDirectory::Script NullAudioBackend::defaultScript() {
    ScriptedAudioDeviceDirectory::Script script;
    ScriptedAudioDeviceDirectory::Device device;
    device.id = 1;
    device.name = "null";
    device.inputChannels = 2;
    device.outputChannels = 2;
    // Replaces the 48000 Hz that a scripted device has by default.
    device.nominalRate = std::nullopt;
    script.devices.push_back(device);
    script.defaultInput = 1;
    script.defaultOutput = 1;
    return script;
}

NullAudioBackend::NullAudioBackend() : NullAudioBackend(SystemClock::shared()) {}

NullAudioBackend::NullAudioBackend(std::shared_ptr<MonotonicClock> clock)
    : _clock(std::move(clock)), _directory(defaultScript()) {}

NullAudioBackend::~NullAudioBackend() = default;

std::string NullAudioBackend::name() const { return "null"; }

AudioDeviceDirectory& NullAudioBackend::directory() { return _directory; }

std::unique_ptr<AudioStream> NullAudioBackend::open(const AudioStreamRequest& request,
                                                    AudioDeviceCallback& callback) {
    // A rate of 0 would turn the deadline of callback 0 into 0 / 0, which saturates, and the
    // thread would end without ever calling back.
    if (!std::isfinite(request.sampleRate) || request.sampleRate <= 0.0)
        throw AudioDeviceError(AudioDeviceError::Stage::open, -1,
                               "null device: cannot run at a sample rate of " + std::to_string(request.sampleRate));
    // With 0 frames every deadline would equal the start, and the loop would never pause.
    if (request.periodFrames == 0)
        throw AudioDeviceError(AudioDeviceError::Stage::open, -1, "null device: cannot run with a period of 0 frames");
    // The stream keeps a reference to the callback, which must therefore outlive it.
    return std::make_unique<NullAudioStream>(_clock, request, callback);
}

}  // namespace platform
