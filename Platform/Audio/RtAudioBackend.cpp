/*
 * Plays and records through RtAudio, turning its mix of thrown and called-back errors into
 * statuses. Calls such as opening, starting and closing run in a wrapper that gathers both kinds
 * for its own thread, while errors from other threads land in process-wide atomics that streams
 * compare against. The directory keeps one RtAudio for questions, made at the first one, and each
 * opened stream owns another. Opening resolves the devices, opens the stream and then fills in the
 * resulting period and rate; until start() raises the running flag, periods play silence. Stopping
 * lowers the flag and waits until no period is inside the callback.
 */
#include "Platform/Audio/RtAudioBackend.h"

#include "Platform/Audio/LibraryMessages.h"
#include "Platform/FlushToZero.h"
#include "Platform/RealtimeThread.h"

#include <RtAudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

RtAudio::Api toRtApi(RtAudioBackend::Api api) {
    switch (api) {
    case RtAudioBackend::Api::pulse: return RtAudio::LINUX_PULSE;
    case RtAudioBackend::Api::alsa: return RtAudio::LINUX_ALSA;
    }
    return RtAudio::UNSPECIFIED;
}

const char* apiName(RtAudioBackend::Api api) {
    switch (api) {
    case RtAudioBackend::Api::pulse: return "pulse";
    case RtAudioBackend::Api::alsa: return "alsa";
    }
    return "unknown";
}

// RtAudio's WARNING is 0 and would read as success, so callers sort warnings out before they ask
// for a status.
int statusOf(RtAudioError::Type type) { return -static_cast<int>(type); }

bool isWarning(RtAudioError::Type type) {
    return type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
}

// Once a stream is open, RtAudio hands its errors to the error callback
// instead of throwing them, on whichever thread they happen. A control-side
// call leaves a capture on its own thread, so the callback can tell a failed
// start or stop (reported back to the caller) from a failure on the stream's
// own thread (which may only be stored: that thread must not throw).
struct ControlCapture {
    std::optional<RtAudioError::Type> type;
    std::string message;
};

// Set only while guarded() runs a call on this thread; null tells the error callback that nobody
// here is waiting for the result.
thread_local ControlCapture* currentCapture = nullptr;

// The callback gets no user data, so an asynchronous error cannot name its
// stream; streams read it as "reported since I was opened".
std::atomic<int> lastAsyncStatus{0};
// Counts errors rather than flagging them, so each stream can compare with the number it saw at
// its construction and nothing needs resetting.
std::atomic<std::uint64_t> asyncErrorSerial{0};

void onRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (isWarning(type)) return;
    if (ControlCapture* capture = currentCapture) {
        if (!capture->type) {
            capture->type = type;
            capture->message = text;
        }
        return;
    }
    lastAsyncStatus.store(statusOf(type), std::memory_order_relaxed);
    // The status is stored first and the count raised with release order, so a reader that sees
    // the new count through an acquire load also sees this status or a later one.
    asyncErrorSerial.fetch_add(1, std::memory_order_release);
}

/// Runs one control-side RtAudio call: 0, or a negative status with its text.
template <class Call>
int guarded(Call&& call, std::string* message = nullptr) {
    ControlCapture capture;
    // Saving the old pointer lets guarded calls nest: the inner one hands the capture back to the
    // outer.
    ControlCapture* const previous = currentCapture;
    currentCapture = &capture;
    int status = 0;
    try {
        call();
    } catch (const RtAudioError& error) {
        // A thrown warning counts as success, though its text still reaches the message, so
        // callers must go by the status.
        status = isWarning(error.getType()) ? 0 : statusOf(error.getType());
        if (message) *message = error.what();
    } catch (const std::exception& error) {
        status = RtAudioStatus::unspecified;
        if (message) *message = error.what();
    }
    currentCapture = previous;
    // A thrown error takes precedence over one the callback captured; after a thrown warning or a
    // normal return the captured one decides.
    if (status == 0 && capture.type) {
        status = statusOf(*capture.type);
        if (message) *message = capture.message;
    }
    return status;
}

unsigned int saturatingRate(double rate) {
    if (!(rate > 0.0)) return 0;
    const double rounded = std::round(rate);
    // Checked before the cast, because converting a double outside the range of unsigned int is
    // undefined. 44100.4 passes and comes out as 44100.
    if (rounded >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(rounded);
}

/// A fresh RtAudio on exactly `api`, or a status. RtAudio falls back to
/// another API when the asked one is missing; that counts as a failure here.
int makeRtAudio(RtAudioBackend::Api api, std::unique_ptr<RtAudio>& audio, std::string* message = nullptr) {
    const int status = guarded([&] { audio = std::make_unique<RtAudio>(toRtApi(api)); }, message);
    if (status != 0) return status;
    audio->showWarnings(false);
    if (audio->getCurrentApi() != toRtApi(api)) {
        // Dropped so that the directory, which tests this pointer, tries again at its next
        // question instead of using the wrong API.
        audio.reset();
        if (message) *message = std::string("RtAudio was built without ") + apiName(api);
        return RtAudioStatus::invalidUse;
    }
    return 0;
}

std::atomic<std::uint64_t> streamSerial{0};

class RtStream final : public AudioStream {
public:
    // The error count is read here, before open() hands the stream to RtAudio, so an error on
    // another thread during opening already counts against this stream.
    RtStream(AudioDeviceCallback& callback, std::uint32_t inputChannels, std::uint32_t outputChannels)
        : _callback(callback),
          _inputChannels(inputChannels),
          _outputChannels(outputChannels),
          _inputPtrs(inputChannels, nullptr),
          _outputPtrs(outputChannels, nullptr),
          _asyncSerialAtOpen(asyncErrorSerial.load(std::memory_order_acquire)) {}

    // Closing comes after stop(), so RtAudio is torn down only when no period is still inside the
    // callback. The stream may be half built: open() destroys it on failure, with _audio null or
    // no stream open.
    ~RtStream() override {
        stop();
        if (_audio && _audio->isStreamOpen()) {
            try {
                guarded([&] { _audio->closeStream(); });
            } catch (...) {
            }
        }
    }

    void start() override {
        std::string message;
        // Raised before the stream starts, so that the first period already reaches the callback;
        // a failed start lowers it again.
        _running.store(true);
        const int status = guarded([&] { _audio->startStream(); }, &message);
        if (status != 0) {
            _running.store(false);
            throw AudioDeviceError(AudioDeviceError::Stage::start, status,
                                   "RtAudio could not start the stream: " + message);
        }
    }

    // May be called repeatedly and before any start, as the destructor does. Must not run inside
    // the stream's own callback, where the wait for the count to reach 0 would never end.
    void stop() noexcept override {
        // From here on a period that begins plays silence without calling
        // back; one already inside the callback is waited out below. RtAudio
        // alone promises neither: its ALSA thread may still be in a callback
        // when stopping returns.
        _running.store(false);
        if (_audio && _audio->isStreamRunning()) {
            try {
                // Aborting drops the last period rather than draining it.
                guarded([&] { _audio->abortStream(); });
            } catch (...) {
            }
        }
        while (_inCallback.load() != 0) std::this_thread::yield();
    }

    double sampleRate() const override { return _sampleRate; }
    std::uint32_t maxPeriodFrames() const override { return _maxPeriodFrames; }
    std::uint64_t xrunCount() const override { return _xruns.load(std::memory_order_relaxed); }
    int asyncErrorStatus() const override {
        if (asyncErrorSerial.load(std::memory_order_acquire) == _asyncSerialAtOpen) return 0;
        return lastAsyncStatus.load(std::memory_order_relaxed);
    }

    static int process(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus status,
                       void* user) {
        auto& self = *static_cast<RtStream*>(user);
        if (status & (RTAUDIO_INPUT_OVERFLOW | RTAUDIO_OUTPUT_UNDERFLOW))
            self._xruns.fetch_add(1, std::memory_order_relaxed);
        setRealtimeThreadMark(true);
        enableFlushToZero();
        // Entered before the flag is read, and stop() clears the flag before
        // reading the count (both sequentially consistent): either stop() sees
        // this period and waits for it, or this period sees the stop.
        self._inCallback.fetch_add(1);
        // A destructor lowers the count on each way out, including the early return, so stop()
        // cannot be left waiting.
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { count.fetch_sub(1); }
        } leave{self._inCallback};
        if (!self._running.load()) {
            if (output != nullptr)
                std::memset(output, 0, std::size_t{frames} * self._outputChannels * sizeof(float));
            return 0;
        }
        // Non-interleaved: channel c starts c * frames samples in. A period
        // longer than promised goes out in promised-size pieces.
        auto* out = static_cast<float*>(output);
        const auto* in = static_cast<const float*>(input);
        for (unsigned int done = 0; done < frames;) {
            // With 1024 frames and a promised 480, the pieces are 480, 480 and 64.
            // _maxPeriodFrames must never be 0, or done would not advance.
            const unsigned int count = std::min(frames - done, self._maxPeriodFrames);
            // The stride is the full period, not the piece: in that second piece channel 1 starts
            // at 1 x 1024 + 480 = 1504.
            for (std::uint32_t c = 0; c < self._outputChannels; ++c)
                self._outputPtrs[c] = out + std::size_t{c} * frames + done;
            for (std::uint32_t c = 0; c < self._inputChannels; ++c)
                self._inputPtrs[c] = in ? in + std::size_t{c} * frames + done : nullptr;
            // Without input data the callback is told of 0 channels, so it never sees an array of
            // null pointers.
            const bool hasInput = in != nullptr && self._inputChannels > 0;
            self._callback.deviceCallback(hasInput ? self._inputPtrs.data() : nullptr,
                                          hasInput ? self._inputChannels : 0, self._outputPtrs.data(),
                                          self._outputChannels, count);
            done += count;
        }
        return 0;
    }

    std::unique_ptr<RtAudio> _audio;
    double _sampleRate = 0.0;
    // Filled in, like the rate, after the stream is open. A period that comes earlier finds
    // _running false and plays silence without reading this; the store in start() then publishes
    // it to RtAudio's thread.
    std::uint32_t _maxPeriodFrames = 1;

private:
    AudioDeviceCallback& _callback;
    std::uint32_t _inputChannels;
    std::uint32_t _outputChannels;
    std::vector<const float*> _inputPtrs;
    std::vector<float*> _outputPtrs;
    std::atomic<std::uint64_t> _xruns{0};
    std::atomic<bool> _running{false};
    std::atomic<int> _inCallback{0};
    std::uint64_t _asyncSerialAtOpen;
};

}  // namespace

class RtAudioBackend::Directory final : public AudioDeviceDirectory {
public:
    explicit Directory(Api api) : _api(api) {}

    int defaultInputDevice(AudioDeviceId& device) override { return defaultDevice(AudioScope::input, device); }
    int defaultOutputDevice(AudioDeviceId& device) override { return defaultDevice(AudioScope::output, device); }

    std::uint32_t channelCount(AudioDeviceId device, AudioScope scope) override {
        RtAudio::DeviceInfo info;
        if (deviceInfo(device, info) != 0) return 0;
        return scope == AudioScope::input ? info.inputChannels : info.outputChannels;
    }

    std::vector<AudioDeviceInfo> devices() override {
        std::vector<AudioDeviceInfo> list;
        unsigned int count = 0;
        if (deviceCount(count) != 0) return list;
        for (unsigned int index = 0; index < count; ++index) {
            RtAudio::DeviceInfo info;
            // A device that cannot be read is left out, but ids keep RtAudio's numbering: if index
            // 1 fails out of three, the list holds ids 1 and 3.
            if (deviceInfo(index + 1, info) != 0) continue;
            // RtAudio cannot tell built-in hardware from any other device.
            list.push_back({index + 1, info.name, false});
        }
        return list;
    }

    int deviceUID(AudioDeviceId device, std::string& uid) override {
        RtAudio::DeviceInfo info;
        if (const int status = deviceInfo(device, info); status != 0) return status;
        // Built from the name rather than the id, so it survives a change in device order: a
        // device named X under ALSA gives alsa:X.
        uid = std::string(apiName(_api)) + ":" + info.name;
        return 0;
    }

    std::optional<double> nominalSampleRate(AudioDeviceId device) override {
        RtAudio::DeviceInfo info;
        if (deviceInfo(device, info) != 0) return std::nullopt;
        // A rate chosen earlier comes before RtAudio's preferred one, and the last listed rate is
        // the final resort.
        if (auto chosen = _chosenRates.find(info.name); chosen != _chosenRates.end()) return chosen->second;
        if (info.preferredSampleRate > 0) return static_cast<double>(info.preferredSampleRate);
        if (!info.sampleRates.empty()) return static_cast<double>(info.sampleRates.back());
        return std::nullopt;
    }

    int setNominalSampleRate(AudioDeviceId device, double rate) override {
        RtAudio::DeviceInfo info;
        if (const int status = deviceInfo(device, info); status != 0) return status;
        const unsigned int wanted = saturatingRate(rate);
        // Only an exact listed rate passes: 44100.5 rounds to 44101, which differs from the
        // request, and is refused even if 44101 is listed.
        const bool listed = static_cast<double>(wanted) == rate &&
                            std::find(info.sampleRates.begin(), info.sampleRates.end(), wanted) !=
                                info.sampleRates.end();
        if (!listed) return RtAudioStatus::invalidParameter;
        // The device takes the rate when a stream opens at it.
        _chosenRates[info.name] = rate;
        return 0;
    }

    bool canOpenPairs() const override { return _api == Api::alsa; }

private:
    int audio(RtAudio*& result) {
        if (!_audio) {
            if (const int status = makeRtAudio(_api, _audio); status != 0) return status;
        }
        result = _audio.get();
        return 0;
    }

    int deviceCount(unsigned int& count) {
        RtAudio* rt = nullptr;
        if (const int status = audio(rt); status != 0) return status;
        return guarded([&] { count = rt->getDeviceCount(); });
    }

    int deviceInfo(AudioDeviceId device, RtAudio::DeviceInfo& info) {
        unsigned int count = 0;
        if (const int status = deviceCount(count); status != 0) return status;
        // Ids start at 1, so 0 is refused here; a default must be resolved first.
        if (device == 0 || device > count) return RtAudioStatus::invalidDevice;
        return guarded([&] {
            info = _audio->getDeviceInfo(device - 1);
            // Thrown inside guarded(), so that an unprobed device takes the same path to a
            // negative status as RtAudio's own errors.
            if (!info.probed) throw RtAudioError("device not probed", RtAudioError::INVALID_DEVICE);
        });
    }

    int defaultDevice(AudioScope scope, AudioDeviceId& device) {
        unsigned int count = 0;
        if (const int status = deviceCount(count); status != 0) return status;
        if (count == 0) return RtAudioStatus::noDevicesFound;
        unsigned int index = 0;
        const int status = guarded([&] {
            index = scope == AudioScope::input ? _audio->getDefaultInputDevice() : _audio->getDefaultOutputDevice();
        });
        if (status != 0) return status;
        // A default without channels in this direction gives way to the
        // first device that has them.
        if (index >= count || channelCount(index + 1, scope) == 0) {
            // If RtAudio names index 0, which has no inputs, and index 2 is the first with some,
            // the answer is id 3. Should no device have channels in this direction, the index
            // stays as it was.
            for (unsigned int candidate = 0; candidate < count; ++candidate) {
                if (channelCount(candidate + 1, scope) > 0) {
                    index = candidate;
                    break;
                }
            }
        }
        // Only matters when RtAudio's default lay outside the list and the search found nothing;
        // count is at least 1 here.
        if (index >= count) index = 0;
        device = index + 1;
        return 0;
    }

    Api _api;
    std::unique_ptr<RtAudio> _audio;
    // Keyed by device name, so a choice follows a device whose index changes; devices with equal
    // names share one entry.
    std::map<std::string, double> _chosenRates;
};

// Building the directory makes no RtAudio yet, so the routing is in place before this backend
// first calls a library.
RtAudioBackend::RtAudioBackend(Api api) : _api(api), _directory(std::make_unique<Directory>(api)) {
    routeAudioLibraryMessages();
}

std::string RtAudioBackend::unavailableReason() {
    // An empty list also stands for a failed query, since devices() drops the status.
    if (_directory->devices().empty()) return _api == Api::pulse ? "no server running" : "no sound card";
    return AudioDeviceBackend::unavailableReason();
}

RtAudioBackend::~RtAudioBackend() = default;

bool RtAudioBackend::isCompiled(Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), toRtApi(api)) != apis.end();
}

std::string RtAudioBackend::name() const { return apiName(_api); }

AudioDeviceDirectory& RtAudioBackend::directory() { return *_directory; }

std::string RtAudioBackend::lastStreamName() const {
    std::lock_guard lock(_nameMutex);
    return _lastStreamName;
}

std::unique_ptr<AudioStream> RtAudioBackend::open(const AudioStreamRequest& request, AudioDeviceCallback& callback) {
    const auto fail = [&](int status, const std::string& message) -> AudioDeviceError {
        return AudioDeviceError(AudioDeviceError::Stage::open, status,
                                "RtAudio could not open the " + name() + " stream: " + message);
    };

    // Owning the stream from the start means each throw below destroys it, which closes whatever
    // was opened.
    auto stream = std::make_unique<RtStream>(callback, request.inputChannels, request.outputChannels);
    std::string message;
    if (const int status = makeRtAudio(_api, stream->_audio, &message); status != 0) throw fail(status, message);
    RtAudio& rt = *stream->_audio;

    unsigned int count = 0;
    if (const int status = guarded([&] { count = rt.getDeviceCount(); }, &message); status != 0)
        throw fail(status, message);
    if (count == 0) throw fail(RtAudioStatus::noDevicesFound, "no devices");

    const auto resolve = [&](AudioDeviceId device, AudioScope scope, unsigned int& index) {
        if (device == 0) {
            AudioDeviceId chosen = 0;
            const int status = scope == AudioScope::input ? _directory->defaultInputDevice(chosen)
                                                          : _directory->defaultOutputDevice(chosen);
            if (status != 0) throw fail(status, "no default device");
            device = chosen;
        }
        // A default comes from the directory's separate RtAudio, so its id is checked against the
        // count of this one.
        if (device == 0 || device > count) throw fail(RtAudioStatus::invalidDevice, "no such device");
        index = device - 1;
    };

    RtAudio::StreamParameters output;
    output.nChannels = request.outputChannels;
    resolve(request.outputDevice, AudioScope::output, output.deviceId);
    RtAudio::StreamParameters input;
    input.nChannels = request.inputChannels;
    if (request.inputChannels > 0) resolve(request.inputDevice, AudioScope::input, input.deviceId);

    const std::uint64_t serial = streamSerial.fetch_add(1) + 1;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.priority = defaultRealtimePriority;
    // The first stream of process 4242 is named brellin-4242-1; a failed open still uses up its
    // number.
    options.streamName = "brellin-" + std::to_string(::getpid()) + "-" + std::to_string(serial);

    unsigned int bufferFrames = std::max<std::uint32_t>(1, request.periodFrames);
    const int status = guarded(
        [&] {
            rt.openStream(request.outputChannels > 0 ? &output : nullptr,
                          request.inputChannels > 0 ? &input : nullptr, RTAUDIO_FLOAT32,
                          saturatingRate(request.sampleRate), &bufferFrames, &RtStream::process, stream.get(),
                          &options, &onRtAudioError);
        },
        &message);
    if (status != 0) throw fail(status, message);
    if (!rt.isStreamOpen()) throw fail(RtAudioStatus::unspecified, "the stream did not open");

    // The API delivers the period it settled on; the stream's callback splits
    // anything longer, so this bound always holds.
    stream->_maxPeriodFrames = std::max(1u, bufferFrames);
    unsigned int rate = 0;
    // If the actual rate cannot be read, the rounded request stands in.
    if (guarded([&] { rate = rt.getStreamSampleRate(); }) != 0 || rate == 0) rate = saturatingRate(request.sampleRate);
    stream->_sampleRate = static_cast<double>(rate);

    {
        std::lock_guard lock(_nameMutex);
        // Recorded only after the stream has opened, so a failed open keeps the previous name.
        _lastStreamName = options.streamName;
    }
    return stream;
}

}  // namespace platform
