/*
 * Runs audio streams without a real device: a caller's `step` picks the newest running stream and
 * invokes its callback synchronously. Backend and streams share one mutex-guarded state, which
 * holds the list of streams, the injected failures waiting to be used and the counters. `open`
 * registers a stream there, `start` and `stop` set its running flag, and its destructor takes it
 * off the list. Because the mutex is held across the callback and is not recursive, a callback
 * must not call its stream's `start` or `stop`, or any backend method that locks.
 */
#include "Platform/Audio/SteppingAudioBackend.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

// Declared ahead because `Shared` lists streams by pointer, while the full class needs `Shared`
// complete to lock its mutex.
class SteppingStream;

std::string injectedFailureText(const char* what, int status) {
    return std::string("stepping device: ") + what + " failed (status " + std::to_string(status) + ")";
}

}  // namespace

// Everything the backend and its streams share; streams hold it too, so a
// stream may outlive the backend that opened it.
struct SteppingAudioBackend::Shared {
    // Guards everything below and every stream's running flag. A step holds
    // it across the callback, which is what makes `stop()` wait for a step in
    // progress on another thread.
    mutable std::mutex mutex;
    std::uint32_t maxPeriodFrames = defaultMaxPeriodFrames;
    // One pending failure per stage: empty means the call goes ahead, and the call that fails
    // empties it again.
    std::optional<int> failOpen;
    std::optional<int> failStart;
    std::optional<int> failStop;
    int failedStops = 0;
    std::optional<AudioStreamRequest> lastRequest;
    // Non-owning and in order of opening, which `step` relies on; each stream removes itself in
    // its destructor.
    std::vector<SteppingStream*> streams;
    std::uint64_t callbacks = 0;
};

namespace {

class SteppingStream final : public AudioStream {
public:
    SteppingStream(std::shared_ptr<SteppingAudioBackend::Shared> shared, const AudioStreamRequest& request,
                   AudioDeviceCallback& callback, double sampleRate, std::uint32_t maxPeriodFrames)
        : _shared(std::move(shared)),
          _callback(callback),
          _inputChannels(request.inputChannels),
          _sampleRate(sampleRate),
          _maxPeriodFrames(maxPeriodFrames),
          _silence(request.inputChannels > 0 ? maxPeriodFrames : 0, 0.0f),
          _input(request.inputChannels, nullptr) {}

    ~SteppingStream() override {
        // Released at the end of the body, before the `_shared` member is destroyed, so the mutex
        // still exists even if this stream holds the last reference to it.
        std::lock_guard lock(_shared->mutex);
        _running = false;
        auto& streams = _shared->streams;
        streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
    }

    void start() override {
        std::lock_guard lock(_shared->mutex);
        // The failure is cleared before the throw, so a second `start` succeeds unless a new one
        // was injected meanwhile.
        if (_shared->failStart) {
            const int status = *_shared->failStart;
            _shared->failStart.reset();
            throw AudioDeviceError(AudioDeviceError::Stage::start, status, injectedFailureText("start", status));
        }
        _running = true;
    }

    void stop() noexcept override {
        std::lock_guard lock(_shared->mutex);
        // `stop` is noexcept, so the injected status is dropped and only the count shows that it
        // failed.
        if (_shared->failStop) {
            _shared->failStop.reset();
            ++_shared->failedStops;
        }
        _running = false;
    }

    double sampleRate() const override { return _sampleRate; }
    std::uint32_t maxPeriodFrames() const override { return _maxPeriodFrames; }
    // Read without the mutex, so it does not block while a step holds it. Relaxed order is enough
    // because no other data depends on the counter.
    std::uint64_t xrunCount() const override { return _xruns.load(std::memory_order_relaxed); }
    int asyncErrorStatus() const override { return _asyncError.load(std::memory_order_relaxed); }

    // With the shared mutex held.
    bool isRunning() const { return _running; }

    // With the shared mutex held.
    void call(std::uint32_t frames, const std::vector<const float*>& input, const std::vector<float*>& output) {
        // The zeros cover only `_maxPeriodFrames` frames, so the limit applies just when a channel
        // has to be filled in. With 2 channels requested, 1 given and a max period of 4096, a step
        // of 4096 passes and 4097 does not; with both given, the length is not limited here.
        const bool missingInput = input.size() < _inputChannels;
        precondition(!missingInput || frames <= _maxPeriodFrames,
                     "stepping device: a step with missing input channels may not exceed the stream's max period");
        for (std::uint32_t c = 0; c < _inputChannels; ++c)
            _input[c] = c < input.size() ? input[c] : _silence.data();
        // A side without channels is passed as a null pointer with a count of 0.
        _callback.deviceCallback(_inputChannels > 0 ? _input.data() : nullptr, _inputChannels,
                                 output.empty() ? nullptr : output.data(),
                                 static_cast<std::uint32_t>(output.size()), frames);
    }

    void addXruns(std::uint64_t count) { _xruns.fetch_add(count, std::memory_order_relaxed); }
    void setAsyncError(int status) { _asyncError.store(status, std::memory_order_relaxed); }

private:
    std::shared_ptr<SteppingAudioBackend::Shared> _shared;
    // Held by reference, so the callback object must outlive every step that can reach this
    // stream.
    AudioDeviceCallback& _callback;
    std::uint32_t _inputChannels;
    double _sampleRate;
    std::uint32_t _maxPeriodFrames;
    // One period of zeros, shared by all missing input channels; left empty when the request has
    // no inputs, as it is then not read.
    std::vector<float> _silence;
    // Sized once in the constructor and refilled on each step, which keeps `call` free of
    // allocation.
    std::vector<const float*> _input;
    bool _running = false;
    std::atomic<std::uint64_t> _xruns{0};
    std::atomic<int> _asyncError{0};
};

}  // namespace

ScriptedAudioDeviceDirectory::Script SteppingAudioBackend::defaultScript() {
    ScriptedAudioDeviceDirectory::Script script;
    ScriptedAudioDeviceDirectory::Device device;
    device.id = 1;
    device.name = "Stepping Device";
    device.inputChannels = 2;
    device.outputChannels = 2;
    device.nominalRate = 48000.0;
    script.devices.push_back(device);
    // Both defaults must match the id set above, so that the one device serves both directions.
    script.defaultInput = 1;
    script.defaultOutput = 1;
    return script;
}

SteppingAudioBackend::SteppingAudioBackend()
    : SteppingAudioBackend(std::make_shared<ScriptedAudioDeviceDirectory>(defaultScript())) {}

SteppingAudioBackend::SteppingAudioBackend(std::shared_ptr<ScriptedAudioDeviceDirectory> directory)
    : _directory(std::move(directory)), _shared(std::make_shared<Shared>()) {
    // Checked once here because the accessors and `open` dereference the pointer without a test of
    // their own.
    precondition(_directory != nullptr, "a stepping device needs a directory");
}

SteppingAudioBackend::~SteppingAudioBackend() = default;

std::string SteppingAudioBackend::name() const { return "stepping"; }

AudioDeviceDirectory& SteppingAudioBackend::directory() { return *_directory; }

ScriptedAudioDeviceDirectory& SteppingAudioBackend::scriptedDirectory() { return *_directory; }

const std::shared_ptr<ScriptedAudioDeviceDirectory>& SteppingAudioBackend::sharedDirectory() const {
    return _directory;
}

std::unique_ptr<AudioStream> SteppingAudioBackend::open(const AudioStreamRequest& request,
                                                        AudioDeviceCallback& callback) {
    // Copied out under the lock, so that the directory can be asked without holding it.
    std::uint32_t maxPeriod = 0;
    {
        std::lock_guard lock(_shared->mutex);
        _shared->lastRequest = request;
        if (_shared->failOpen) {
            const int status = *_shared->failOpen;
            _shared->failOpen.reset();
            throw AudioDeviceError(AudioDeviceError::Stage::open, status, injectedFailureText("open", status));
        }
        maxPeriod = _shared->maxPeriodFrames;
    }

    // The directory has its own lock; ask it outside ours.
    AudioDeviceId device = request.outputDevice;
    if (device == 0)
        _directory->defaultOutputDevice(device);
    // The directory's rate wins over the request's: asking for 44100 on a device nominally at
    // 48000 gives a stream at 48000. The request's rate counts only when the lookup returns
    // nothing.
    const double rate = _directory->nominalSampleRate(device).value_or(request.sampleRate);

    auto stream = std::make_unique<SteppingStream>(_shared, request, callback, rate, maxPeriod);
    // Declared after `stream` so that it is destroyed first: if `push_back` throws, the mutex is
    // free again when the stream's destructor locks it.
    std::lock_guard lock(_shared->mutex);
    _shared->streams.push_back(stream.get());
    return stream;
}

void SteppingAudioBackend::setMaxPeriodFrames(std::uint32_t frames) {
    precondition(frames >= 1, "a stream's max period is at least one frame");
    std::lock_guard lock(_shared->mutex);
    _shared->maxPeriodFrames = frames;
}

std::uint32_t SteppingAudioBackend::maxPeriodFrames() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->maxPeriodFrames;
}

// Failures do not queue: a second call for the same stage, before the first is used up, replaces
// its status. The stages have separate slots and can wait side by side.
void SteppingAudioBackend::failNext(AudioDeviceError::Stage stage, int status) {
    std::lock_guard lock(_shared->mutex);
    switch (stage) {
        case AudioDeviceError::Stage::open: _shared->failOpen = status; return;
        case AudioDeviceError::Stage::start: _shared->failStart = status; return;
        case AudioDeviceError::Stage::stop: _shared->failStop = status; return;
        case AudioDeviceError::Stage::query: break;
    }
    precondition(false, "the stepping device has no query stage to fail");
}

int SteppingAudioBackend::failedStops() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->failedStops;
}

std::optional<AudioStreamRequest> SteppingAudioBackend::lastRequest() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->lastRequest;
}

int SteppingAudioBackend::openStreams() const {
    std::lock_guard lock(_shared->mutex);
    return static_cast<int>(_shared->streams.size());
}

bool SteppingAudioBackend::isRunning() const {
    std::lock_guard lock(_shared->mutex);
    return std::any_of(_shared->streams.begin(), _shared->streams.end(),
                       [](const SteppingStream* s) { return s->isRunning(); });
}

std::uint64_t SteppingAudioBackend::callbackCount() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->callbacks;
}

bool SteppingAudioBackend::step(std::uint32_t frames, const std::vector<const float*>& input,
                                const std::vector<float*>& output) {
    std::lock_guard lock(_shared->mutex);
    // The newest running stream is the one a device would be serving.
    auto& streams = _shared->streams;
    // Streams are appended as they open, so the reverse search meets the latest first: with A, B
    // and C opened in that order and C stopped, B is called.
    auto running = std::find_if(streams.rbegin(), streams.rend(),
                                [](const SteppingStream* s) { return s->isRunning(); });
    if (running == streams.rend())
        return false;
    ++_shared->callbacks;
    (*running)->call(frames, input, output);
    return true;
}

// Reaches stopped streams as well as running ones; a stream opened later starts from zero. Counts
// add up, whereas an injected async error replaces the previous one.
void SteppingAudioBackend::injectXruns(std::uint64_t count) {
    std::lock_guard lock(_shared->mutex);
    for (SteppingStream* s : _shared->streams)
        s->addXruns(count);
}

void SteppingAudioBackend::injectAsyncError(int status) {
    std::lock_guard lock(_shared->mutex);
    for (SteppingStream* s : _shared->streams)
        s->setAsyncError(status);
}

}  // namespace platform
