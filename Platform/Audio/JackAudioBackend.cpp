/*
 * Runs audio streams as ports of a JACK client and presents the server's other clients as the
 * devices to choose from. Device queries read the server's port list anew through snapshot(), and
 * a device id is a position in that list. The backend's open() checks a request against a
 * snapshot, then hands the chosen devices to a JackStream, which attaches to the shared client,
 * registers its ports and listens for notifications. Audio flows once start() has joined the
 * process cycle, and teardown undoes the steps in reverse.
 */
#include "Platform/Audio/JackAudioBackend.h"

#include "Platform/Jack/JackClientHost.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// In Hz: a request for 44100.005 passes on a 44100 server, one for 48000 does not.
constexpr double rateTolerance = 0.01;
constexpr const char* systemClient = "system";

/// The audio ports of the server's clients, but for `own`.
struct ServerSnapshot {
    struct Device {
        std::string client;
        std::vector<std::string> receives;  // ports that take what we play: our output channels
        std::vector<std::string> sends;     // ports that give what we hear: our input channels
    };
    // Tells a server without devices (true, empty list) from no server at all (false).
    bool answered = false;
    double rate = 0.0;
    std::uint32_t period = 0;
    std::vector<Device> devices;  // "system" first, then in the server's order

    // Ids count from 1, so 0 and anything past the list give null. The pointer leads into this
    // snapshot and dies with it.
    const Device* device(AudioDeviceId id) const {
        return id >= 1 && id <= devices.size() ? &devices[id - 1] : nullptr;
    }
};

ServerSnapshot snapshot(JackClientHost& host) {
    // The colon belongs to the prefix: without it, a client whose name merely begins with ours
    // would be left out too.
    const std::string own = host.clientName() + ":";
    return host.withClient([&](jack_client_t* client) {
        ServerSnapshot result;
        if (client == nullptr) return result;
        result.answered = true;
        result.rate = static_cast<double>(jack_get_sample_rate(client));
        result.period = jack_get_buffer_size(client);
        const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
        // JACK returns null rather than an empty array when no port matches, so this is still an
        // answer from a running server.
        if (names == nullptr) return result;
        for (const char** name = names; *name != nullptr; ++name) {
            const std::string full(*name);
            const auto colon = full.find(':');
            if (colon == std::string::npos || full.compare(0, own.size(), own) == 0) continue;
            jack_port_t* port = jack_port_by_name(client, *name);
            if (port == nullptr) continue;  // gone since the list was made
            const std::string owner = full.substr(0, colon);
            // Ports are grouped by the name before the first colon: system:capture_1 and
            // system:playback_1 both land in the device "system", one under sends, the other under
            // receives.
            auto device = std::find_if(result.devices.begin(), result.devices.end(),
                                       [&](const ServerSnapshot::Device& d) { return d.client == owner; });
            if (device == result.devices.end()) {
                result.devices.push_back({owner, {}, {}});
                // push_back may have moved the vector's storage, so the iterator is taken afresh.
                device = result.devices.end() - 1;
            }
            ((jack_port_flags(port) & JackPortIsInput) != 0 ? device->receives : device->sends).push_back(full);
        }
        // The array came from libjack and has to go back through its own free function. The names
        // in use were copied into strings before this.
        jack_free(names);
        // Stable, so the other clients keep the server's order: synth, system, looper becomes
        // system, synth, looper with ids 1, 2 and 3.
        std::stable_partition(result.devices.begin(), result.devices.end(),
                              [](const ServerSnapshot::Device& d) { return d.client == systemClient; });
        return result;
    });
}

// One stream on the shared client. It gets notifications from the end of open() until destruction,
// but takes part in the process cycle only between start() and stop(). The flags _attached,
// _listening and _running record how far it came, so the destructor can also clean up after an
// open() that threw halfway.
class JackStream final : public AudioStream, private JackProcessPart, private JackClientListener {
public:
    // The callback is held by reference and must outlive the stream; the host is kept alive by the
    // shared pointer.
    JackStream(std::shared_ptr<JackClientHost> host, AudioDeviceCallback& callback)
        : _host(std::move(host)), _callback(callback) {}

    /// Attaches to the client and registers the ports. Throws AudioDeviceError.
    void open(const AudioStreamRequest& request, const ServerSnapshot& server,
              const ServerSnapshot::Device* inputDevice, const ServerSnapshot::Device* outputDevice) {
        std::string failure;
        if (const int status = _host->attach(&failure); status != 0)
            throw AudioDeviceError(AudioDeviceError::Stage::open,
                                   status == -ECONNREFUSED ? AudioDeviceStatus::noServer : AudioDeviceStatus::driverError,
                                   "JACK could not open the stream: " + failure);
        // Set only after attach() succeeded, so a failed attach is not paired with a detach() in
        // the destructor.
        _attached = true;
        _rate = server.rate;
        // Never 0, so readers of the period can count on at least one frame.
        _period.store(std::max<std::uint32_t>(1, jack_get_buffer_size(_host->client())));
        // The port names are copied, because the device pointers lead into the caller's snapshot,
        // which is gone by the time start() connects.
        if (inputDevice != nullptr) _capture = inputDevice->sends;
        if (outputDevice != nullptr) _playback = outputDevice->receives;

        // The ports are made first and published whole: the latency
        // notification reads them, and a registration may wait for it.
        std::vector<jack_port_t*> inputs;
        std::vector<jack_port_t*> outputs;
        const auto make = [&](std::vector<jack_port_t*>& into, const char* prefix, std::uint32_t count, bool input) {
            for (std::uint32_t c = 0; c < count; ++c) {
                jack_port_t* port =
                    _host->acquirePort(prefix + std::to_string(c + 1), JACK_DEFAULT_AUDIO_TYPE, input);
                if (port == nullptr) {
                    // Neither list is published yet, so the destructor would not find these ports.
                    // If out_2 is refused on a stream with two inputs, in_1, in_2 and out_1 are
                    // released here.
                    for (jack_port_t* made : inputs) _host->releasePort(made);
                    for (jack_port_t* made : outputs) _host->releasePort(made);
                    throw AudioDeviceError(AudioDeviceError::Stage::open, AudioDeviceStatus::driverError,
                                           "JACK could not open the stream: the server refused the port " +
                                               std::string(prefix) + std::to_string(c + 1));
                }
                into.push_back(port);
            }
        };
        make(inputs, "in_", request.inputChannels, true);
        make(outputs, "out_", request.outputChannels, false);
        // Sized once here, so process() only fills existing slots and never allocates.
        _inputBuffers.assign(inputs.size(), nullptr);
        _outputBuffers.assign(outputs.size(), nullptr);
        {
            std::lock_guard lock(_portsMutex);
            _inputs = std::move(inputs);
            _outputs = std::move(outputs);
        }
        // Listening starts after the lists are published, and the recompute comes last, so the
        // latency notifications it causes find both the listener and its ports.
        _host->addListener(*this);
        _listening = true;
        if (jack_client_t* client = _host->client()) jack_recompute_total_latencies(client);
    }

    // The process part goes first, then the listener, so neither still uses the ports when they
    // are released; the client is let go last. The lists are emptied under the lock but released
    // outside it, because a port call may wait for a latency notification that needs the same
    // mutex.
    ~JackStream() override {
        stop();
        if (_listening) _host->removeListener(*this);
        std::vector<jack_port_t*> ports;
        {
            std::lock_guard lock(_portsMutex);
            ports = _inputs;
            ports.insert(ports.end(), _outputs.begin(), _outputs.end());
            _inputs.clear();
            _outputs.clear();
        }
        for (jack_port_t* port : ports) _host->releasePort(port);
        if (_attached) _host->detach();
    }

    void start() override {
        if (_running) return;
        if (_host->isShutDown() || _host->client() == nullptr)
            throw AudioDeviceError(AudioDeviceError::Stage::start, AudioDeviceStatus::noServer,
                                   "JACK could not start the stream: the server has shut down");
        // On refusal _running stays false, which leaves a later stop() with nothing to remove.
        if (!_host->addProcess(*this))
            throw AudioDeviceError(AudioDeviceError::Stage::start, AudioDeviceStatus::threadError,
                                   "JACK could not start the stream: the client runs too many parts");
        _running = true;
        jack_client_t* client = _host->client();
        // The device's first channels to ours, as far as both have them; a
        // connection the server refuses leaves the port for the user to route.
        for (std::size_t c = 0; c < std::min(_inputs.size(), _capture.size()); ++c)
            jack_connect(client, _capture[c].c_str(), jack_port_name(_inputs[c]));
        for (std::size_t c = 0; c < std::min(_outputs.size(), _playback.size()); ++c)
            jack_connect(client, jack_port_name(_outputs[c]), _playback[c].c_str());
    }

    void stop() noexcept override {
        if (!_running) return;
        _host->removeProcess(*this);
        _running = false;
    }

    double sampleRate() const override { return _rate; }
    std::uint32_t maxPeriodFrames() const override { return _period.load(); }
    std::uint64_t xrunCount() const override { return _xruns.load(std::memory_order_relaxed); }
    int asyncErrorStatus() const override { return _asyncStatus.load(); }
    std::string clientName() const override { return _host->clientName(); }

private:
    // Buffers are fetched in every cycle, since JACK does not allow their pointers to be kept from
    // one cycle to the next. The port lists are read without _portsMutex, so that the real-time
    // thread never waits; this holds because they change only before start() and after stop().
    void process(std::uint32_t frames) noexcept override {
        for (std::size_t c = 0; c < _inputs.size(); ++c)
            _inputBuffers[c] = static_cast<const float*>(jack_port_get_buffer(_inputs[c], frames));
        for (std::size_t c = 0; c < _outputs.size(); ++c)
            _outputBuffers[c] = static_cast<float*>(jack_port_get_buffer(_outputs[c], frames));
        // A stream without inputs passes null instead of an empty array.
        _callback.deviceCallback(_inputs.empty() ? nullptr : _inputBuffers.data(),
                                 static_cast<std::uint32_t>(_inputs.size()), _outputBuffers.data(),
                                 static_cast<std::uint32_t>(_outputs.size()), frames);
    }

    void bufferSizeChanged(std::uint32_t frames) override {
        if (frames == 0 || frames == _period.load()) return;
        // The order matters: latencyRecompute() reads _period and asks the callback for its
        // latency, so both must know the new size before the recompute is requested. A repeated
        // size stops above and causes neither.
        _period.store(frames);
        _callback.devicePeriodChanged(frames);
        // What the callback adds changed with the period; the server does
        // not ask again by itself.
        _host->requestLatencyRecompute();
    }

    // What reaches our outputs left the device the callback's latency after
    // it reached our inputs; and the other way round for what we play.
    void latencyRecompute(JackLatencyMode mode) override {
        std::lock_guard lock(_portsMutex);
        const std::uint32_t added = _callback.addedLatencyFrames(_period.load());
        // Capture latency travels downstream, from our inputs to our outputs; playback latency
        // travels upstream, from outputs to inputs.
        const bool capture = mode == JackLatencyMode::capture;
        const jack_latency_callback_mode_t jackMode = capture ? JackCaptureLatency : JackPlaybackLatency;
        const std::vector<jack_port_t*>& from = capture ? _inputs : _outputs;
        const std::vector<jack_port_t*>& to = capture ? _outputs : _inputs;
        // The result spans all source ports: with inputs at 256..256 and 512..512 and 64 frames
        // added, each output gets 320..576. Without source ports the range is just the added
        // frames.
        jack_latency_range_t range{0, 0};
        bool first = true;
        for (jack_port_t* port : from) {
            jack_latency_range_t own{};
            jack_port_get_latency_range(port, jackMode, &own);
            range.min = first ? own.min : std::min(range.min, own.min);
            range.max = first ? own.max : std::max(range.max, own.max);
            first = false;
        }
        range.min += added;
        range.max += added;
        for (jack_port_t* port : to) jack_port_set_latency_range(port, jackMode, &range);
    }

    // Relaxed is enough, as the count orders no other data.
    void xrun() override { _xruns.fetch_add(1, std::memory_order_relaxed); }
    void serverShutDown() override { _asyncStatus.store(AudioDeviceStatus::noServer); }

    std::shared_ptr<JackClientHost> _host;
    AudioDeviceCallback& _callback;
    bool _attached = false;
    bool _listening = false;
    bool _running = false;
    double _rate = 0.0;
    // Written by the buffer-size notification and read from other threads, hence atomic.
    std::atomic<std::uint32_t> _period{1};
    std::mutex _portsMutex;  // the port lists against the latency notification
    std::vector<jack_port_t*> _inputs;
    std::vector<jack_port_t*> _outputs;
    // Slot c belongs to port c of the matching port list.
    std::vector<const float*> _inputBuffers;
    std::vector<float*> _outputBuffers;
    std::vector<std::string> _capture;
    std::vector<std::string> _playback;
    std::atomic<std::uint64_t> _xruns{0};
    std::atomic<int> _asyncStatus{0};
};

}  // namespace

// Every query takes its own snapshot, so an id holds only while the server's client list stays the
// same: when client 2 of 3 leaves, the third becomes 2. The UID is built from the client name
// instead and does not shift.
class JackAudioBackend::Directory final : public AudioDeviceDirectory {
public:
    explicit Directory(JackClientHost& host) : _host(host) {}

    int defaultInputDevice(AudioDeviceId& device) override { return defaultDevice(AudioScope::input, device); }
    int defaultOutputDevice(AudioDeviceId& device) override { return defaultDevice(AudioScope::output, device); }

    std::uint32_t channelCount(AudioDeviceId device, AudioScope scope) override {
        const ServerSnapshot server = snapshot(_host);
        const ServerSnapshot::Device* found = server.device(device);
        if (found == nullptr) return 0;
        return static_cast<std::uint32_t>(scope == AudioScope::input ? found->sends.size() : found->receives.size());
    }

    std::vector<AudioDeviceInfo> devices() override {
        const ServerSnapshot server = snapshot(_host);
        std::vector<AudioDeviceInfo> list;
        for (std::size_t i = 0; i < server.devices.size(); ++i)
            list.push_back({static_cast<AudioDeviceId>(i + 1), server.devices[i].client, false});
        return list;
    }

    int deviceUID(AudioDeviceId device, std::string& uid) override {
        const ServerSnapshot server = snapshot(_host);
        if (!server.answered) return AudioDeviceStatus::noServer;
        const ServerSnapshot::Device* found = server.device(device);
        if (found == nullptr) return AudioDeviceStatus::invalidDevice;
        uid = "jack:" + found->client;
        return 0;
    }

    std::optional<double> nominalSampleRate(AudioDeviceId device) override {
        const ServerSnapshot server = snapshot(_host);
        // Covers a silent server as well, whose device list is empty.
        if (server.device(device) == nullptr) return std::nullopt;
        return server.rate;
    }

    // The server owns its rate; no client may change it.
    int setNominalSampleRate(AudioDeviceId, double) override { return AudioDeviceStatus::invalidUse; }

    bool canOpenPairs() const override { return false; }

    // Picks the first device with ports in the wanted direction: if "system" only receives and the
    // second client sends, the default input is 2. When no device has such ports it still succeeds
    // with 1, and a stream opened on it finds nothing to connect. On an error `device` is left
    // untouched.
    int defaultDevice(AudioScope scope, AudioDeviceId& device) {
        const ServerSnapshot server = snapshot(_host);
        if (!server.answered) return AudioDeviceStatus::noServer;
        if (server.devices.empty()) return AudioDeviceStatus::noDevicesFound;
        for (std::size_t i = 0; i < server.devices.size(); ++i) {
            const auto& d = server.devices[i];
            if (!(scope == AudioScope::input ? d.sends : d.receives).empty()) {
                device = static_cast<AudioDeviceId>(i + 1);
                return 0;
            }
        }
        device = 1;
        return 0;
    }

private:
    JackClientHost& _host;
};

JackAudioBackend::JackAudioBackend() : JackAudioBackend(Options{}) {}

// The directory refers to the host, which works because _host is declared first: it is built
// before the directory and destroyed after it.
JackAudioBackend::JackAudioBackend(Options options)
    : _host(options.host ? std::move(options.host)
                         : std::make_shared<JackClientHost>(
                               JackClientHost::Options{.clientName = defaultClientName, .serverName = options.serverName})),
      _directory(std::make_unique<Directory>(*_host)) {}

// Defined here, where Directory is a complete type, as the unique_ptr needs for deleting it.
JackAudioBackend::~JackAudioBackend() = default;

AudioDeviceDirectory& JackAudioBackend::directory() { return *_directory; }

// An empty string means the backend can be used, which takes at least one client with receiving
// ports.
std::string JackAudioBackend::unavailableReason() {
    const ServerSnapshot server = snapshot(*_host);
    if (!server.answered) return "no server running";
    for (const auto& device : server.devices)
        if (!device.receives.empty()) return {};
    return "no device with output channels";
}

std::shared_ptr<JackClientHost> JackAudioBackend::jackClientHost() const { return _host; }

std::unique_ptr<AudioStream> JackAudioBackend::open(const AudioStreamRequest& request, AudioDeviceCallback& callback) {
    const auto fail = [](int status, const std::string& message) {
        return AudioDeviceError(AudioDeviceError::Stage::open, status, "JACK could not open the stream: " + message);
    };
    const ServerSnapshot server = snapshot(*_host);
    if (!server.answered) throw fail(AudioDeviceStatus::noServer, "no JACK server is running");
    if (std::fabs(request.sampleRate - server.rate) > rateTolerance)
        throw fail(AudioDeviceStatus::invalidParameter,
                   "the server runs at " + std::to_string(static_cast<long long>(server.rate)) + " Hz");
    // Id 0 asks for the default. If there is none, the result is null and the stream opens with
    // its ports unconnected; the same goes for any id while the server has no devices. An unknown
    // id beside existing devices throws.
    const auto resolve = [&](AudioDeviceId id, AudioScope scope) -> const ServerSnapshot::Device* {
        if (id == 0 && _directory->defaultDevice(scope, id) != 0) return nullptr;
        const ServerSnapshot::Device* device = server.device(id);
        if (device == nullptr && id != 0 && !server.devices.empty())
            throw fail(AudioDeviceStatus::invalidDevice, "no such device");
        return device;
    };
    const ServerSnapshot::Device* output = resolve(request.outputDevice, AudioScope::output);
    // Without input channels the requested input device is not looked at, so a stale id there
    // cannot fail the open.
    const ServerSnapshot::Device* input = request.inputChannels > 0 ? resolve(request.inputDevice, AudioScope::input)
                                                                     : nullptr;
    auto stream = std::make_unique<JackStream>(_host, callback);
    // If this throws, the unique_ptr destroys the stream, whose destructor detaches from the
    // client where needed.
    stream->open(request, server, input, output);
    return stream;
}

}  // namespace platform
