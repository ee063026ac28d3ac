/*
 * Shares one JACK client among several users. The first attach() opens and activates it, later
 * ones only raise a count, and the detach() that brings the count to zero closes it. The process
 * callback runs the parts it finds in atomic slots without taking a lock, while the other
 * callbacks reach the listeners under a mutex of their own. Released ports stay registered with
 * the client and wait in a list to be handed out again. Latency recomputes run on a helper thread
 * that starts with the first request.
 */
#include "Platform/Jack/JackClientHost.h"

#include "Platform/Audio/LibraryMessages.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// How long a removal waits for a cycle in progress when the server has
// stopped calling (a server that died mid-cycle): past it, the part is gone.
constexpr auto cyclePatience = std::chrono::seconds(2);

// JackNoStartServer makes the open fail when no server runs instead of starting one. JACK reads
// the extra server argument only when JackServerName is set, so the flag and the argument go
// together.
jack_client_t* openClient(const std::string& name, const std::optional<std::string>& server, jack_status_t& status) {
    const int flags = JackNoStartServer | (server ? JackServerName : 0);
    return server ? jack_client_open(name.c_str(), static_cast<jack_options_t>(flags), &status, server->c_str())
                  : jack_client_open(name.c_str(), static_cast<jack_options_t>(flags), &status);
}

}  // namespace

JackClientHost::JackClientHost(Options options) : _options(std::move(options)), _clientName(_options.clientName) {
    routeAudioLibraryMessages();
}

JackClientHost::~JackClientHost() {
    std::lock_guard lock(_mutex);
    close();
}

// Also false when a server is running but refuses the probe client.
bool JackClientHost::serverAnswers(const std::optional<std::string>& serverName) {
    routeAudioLibraryMessages();
    jack_status_t status{};
    jack_client_t* probe = openClient("brellin-probe", serverName, status);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

int JackClientHost::attach(std::string* failure) {
    std::lock_guard lock(_mutex);
    if (_client == nullptr) {
        jack_status_t status{};
        jack_client_t* client = openClient(_options.clientName, _options.serverName, status);
        if (client == nullptr) {
            const bool noServer = (status & (JackServerFailed | JackServerError)) != 0;
            if (failure != nullptr)
                *failure = noServer ? "no JACK server is running" : "the JACK server refused the client";
            return noServer ? -ECONNREFUSED : -EINVAL;
        }
        _shutDown.store(false);
        // JACK does not let these callbacks be set on an active client, so they are registered
        // before jack_activate().
        jack_set_process_callback(client, &JackClientHost::processThunk, this);
        jack_set_buffer_size_callback(client, &JackClientHost::bufferSizeThunk, this);
        jack_set_latency_callback(
            client, [](jack_latency_callback_mode_t mode, void* self) { latencyThunk(static_cast<int>(mode), self); },
            this);
        jack_set_port_registration_callback(client, &JackClientHost::portRegistrationThunk, this);
        jack_set_xrun_callback(client, &JackClientHost::xrunThunk, this);
        jack_on_shutdown(client, &JackClientHost::shutdownThunk, this);
        if (jack_activate(client) != 0) {
            jack_client_close(client);
            if (failure != nullptr) *failure = "the JACK server would not activate the client";
            return -EIO;
        }
        // Stored only after activation has succeeded, so a failed attach leaves the host closed,
        // adds no user, and the next call tries afresh.
        _client = client;
        _activeClient.store(client);
        std::lock_guard helper(_helperMutex);
        _helperStopping = false;
        _clientName = jack_get_client_name(client);
    }
    ++_users;
    return 0;
}

void JackClientHost::detach() {
    std::lock_guard lock(_mutex);
    // A detach with no users left is ignored, so the count cannot drop below zero.
    if (_users > 0 && --_users == 0) close();
}

void JackClientHost::addListener(JackClientListener& listener) {
    std::lock_guard listeners(_listenerMutex);
    _listeners.push_back(&listener);
}

// Waits for a round of calls in progress, since tellListeners() holds this mutex throughout; on
// return the listener may be destroyed.
void JackClientHost::removeListener(JackClientListener& listener) {
    std::lock_guard listeners(_listenerMutex);
    std::erase(_listeners, &listener);
}

jack_client_t* JackClientHost::openProbe() const {
    jack_status_t status{};
    return openClient(_options.clientName + "-probe", _options.serverName, status);
}

void JackClientHost::closeProbe(jack_client_t* probe) {
    if (probe != nullptr) jack_client_close(probe);
}

void JackClientHost::requestLatencyRecompute() {
    std::lock_guard lock(_helperMutex);
    if (_helperStopping) return;
    _recomputeWanted = true;
    if (!_helper.joinable()) {
        _helper = std::thread([this] {
            std::unique_lock lock(_helperMutex);
            for (;;) {
                _helperWake.wait(lock, [&] { return _recomputeWanted || _helperStopping; });
                if (_helperStopping) return;
                // Cleared before the JACK call, so a request that comes during the recompute sets
                // it again and gets another round. Requests made before this point merge into one.
                _recomputeWanted = false;
                lock.unlock();
                // The client stays open until this thread is joined.
                if (jack_client_t* client = _activeClient.load()) jack_recompute_total_latencies(client);
                lock.lock();
            }
        });
    }
    _helperWake.notify_one();
}

// Stops the helper for good, until the next client opens: a request that
// comes while the client closes starts no new one.
void JackClientHost::stopHelper() {
    {
        std::lock_guard lock(_helperMutex);
        _helperStopping = true;
    }
    _helperWake.notify_one();
    // Joined without holding the helper mutex, which the thread has to take again before it can
    // see the stop flag.
    if (_helper.joinable()) _helper.join();
    std::lock_guard lock(_helperMutex);
    _recomputeWanted = false;
    _helper = std::thread();
}

// Needs _mutex held by the caller. The helper is joined before the client closes because it may be
// inside a JACK call on it. Kept ports end with their client, so their list is emptied too.
void JackClientHost::close() {
    if (_client == nullptr) return;
    _activeClient.store(nullptr);
    stopHelper();
    // Deactivating waits for a cycle in progress; after it JACK's threads
    // touch nothing of ours.
    jack_deactivate(_client);
    jack_client_close(_client);
    _client = nullptr;
    _kept.clear();
    _users = 0;
}

jack_client_t* JackClientHost::client() const {
    std::lock_guard lock(_mutex);
    return _client;
}

std::string JackClientHost::clientName() const {
    std::lock_guard lock(_mutex);
    return _clientName;
}

bool JackClientHost::addProcess(JackProcessPart& part) {
    for (auto& slot : _parts) {
        // Reset for each slot, because a failed exchange overwrites it with the part found there.
        JackProcessPart* empty = nullptr;
        if (slot.compare_exchange_strong(empty, &part)) return true;
    }
    return false;
}

void JackClientHost::removeProcess(JackProcessPart& part) {
    for (auto& slot : _parts) {
        JackProcessPart* mine = &part;
        slot.compare_exchange_strong(mine, nullptr);
    }
    // A cycle that began before the slot emptied may still be running the part.
    const std::uint64_t seen = _cycle.load();
    // The process callback adds one on entry and one on exit, so an odd count means a cycle is
    // running. An even count needs no wait, since a later cycle finds the slot empty. If 7 was
    // read, the loop ends once the count reaches 8.
    if ((seen & 1) == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + cyclePatience;
    while (_cycle.load() == seen && !_shutDown.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

jack_port_t* JackClientHost::acquirePort(const std::string& shortName, const char* type, bool input) {
    std::lock_guard lock(_mutex);
    if (_client == nullptr) return nullptr;
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
        if (it->name != shortName) continue;
        if (it->type == type && it->input == input) {
            // Copied out before the erase, which destroys the entry.
            jack_port_t* port = it->port;
            _kept.erase(it);
            // Another program may have connected to it while it was unused.
            jack_port_disconnect(_client, port);
            return port;
        }
        // Another type or direction: it gives up the name.
        const std::string aside = shortName + "~" + std::to_string(++_setAside);
        // The old port stays registered and kept under its new name: with _setAside at 0, a wanted
        // "in" turns the old one into "in~1". If the rename fails, the name is still taken, so no
        // new port is tried.
        if (jack_port_rename(_client, it->port, aside.c_str()) != 0) return nullptr;
        it->name = aside;
        break;
    }
    return jack_port_register(_client, shortName.c_str(), type, input ? JackPortIsInput : JackPortIsOutput, 0);
}

void JackClientHost::releasePort(jack_port_t* port) {
    if (port == nullptr) return;
    std::lock_guard lock(_mutex);
    if (_client == nullptr) return;  // gone with its client
    jack_port_disconnect(_client, port);
    _kept.push_back({port, jack_port_short_name(port), jack_port_type(port),
                     (jack_port_flags(port) & JackPortIsInput) != 0});
}

template <class Call>
void JackClientHost::tellListeners(Call&& call) {
    std::lock_guard listeners(_listenerMutex);
    for (JackClientListener* listener : _listeners) call(*listener);
}

int JackClientHost::processThunk(std::uint32_t frames, void* self) {
    auto& host = *static_cast<JackClientHost*>(self);
    if (host._options.processSeam != nullptr) host._options.processSeam->enter();
    // Raised before any slot is read and again after the last part returns; removeProcess() relies
    // on this order to know when a part is no longer in use.
    host._cycle.fetch_add(1);
    for (auto& slot : host._parts)
        if (JackProcessPart* part = slot.load()) part->process(frames);
    host._cycle.fetch_add(1);
    if (host._options.processSeam != nullptr) host._options.processSeam->leave();
    return 0;
}

int JackClientHost::bufferSizeThunk(std::uint32_t frames, void* self) {
    static_cast<JackClientHost*>(self)->tellListeners([&](JackClientListener& l) { l.bufferSizeChanged(frames); });
    return 0;
}

void JackClientHost::latencyThunk(int mode, void* self) {
    const JackLatencyMode latency =
        mode == JackCaptureLatency ? JackLatencyMode::capture : JackLatencyMode::playback;
    static_cast<JackClientHost*>(self)->tellListeners([&](JackClientListener& l) { l.latencyRecompute(latency); });
}

void JackClientHost::portRegistrationThunk(std::uint32_t, int, void* self) {
    static_cast<JackClientHost*>(self)->tellListeners([](JackClientListener& l) { l.portsChanged(); });
}

int JackClientHost::xrunThunk(void* self) {
    static_cast<JackClientHost*>(self)->tellListeners([](JackClientListener& l) { l.xrun(); });
    return 0;
}

void JackClientHost::shutdownThunk(void* self) {
    auto& host = *static_cast<JackClientHost*>(self);
    // Set before the listeners are told, so that a part removed from then on does not wait for a
    // cycle that may never finish.
    host._shutDown.store(true);
    host.tellListeners([](JackClientListener& l) { l.serverShutDown(); });
}

}  // namespace platform
