#pragma once
// One JACK client shared by whatever of ours runs on a JACK server: the audio
// stream and the MIDI client register their ports on it and do their cycle's
// work inside its one process callback, so other programs see a single
// client under a stable name.
//
// The client opens on the first attach and closes on the last detach; in
// between it stays active. Every callback JACK offers is set once, before the
// client activates, and handed on: the process cycle to the parts added, the
// notifications (buffer size, latency, ports, xruns, shutdown) to the
// listeners attached.
//
// libjack cannot take a port off an active client safely (its notification
// thread walks the client's port list unlocked after every connection change
// on the server), so a port given back while the client lives is disconnected
// and kept, and a later port of the same name, type and direction takes it
// over. They all go when the client closes.
//
// Threads: attach, detach, ports and parts from any control thread; the
// process parts run on JACK's process thread, the listeners on its
// notification thread. No lock is held across a libjack call that may wait
// for the server, so a notification can never wait for a caller that waits
// for the server.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace platform {

/// Work done inside each process cycle, on JACK's process thread: no
/// allocation, lock, wait, log or throw.
class JackProcessPart {
public:
    virtual void process(std::uint32_t frames) noexcept = 0;

protected:
    ~JackProcessPart() = default;
};

/// Brackets each whole process cycle; a test marks the thread for its
/// allocation guard here.
class JackProcessSeam {
public:
    virtual ~JackProcessSeam() = default;
    virtual void enter() noexcept = 0;
    virtual void leave() noexcept = 0;
};

enum class JackLatencyMode { capture, playback };

/// What the server tells the client, on JACK's notification thread. No call
/// into the server from here: libjack forbids it.
class JackClientListener {
public:
    /// From the next cycle on, every cycle is `frames` long.
    virtual void bufferSizeChanged(std::uint32_t /*frames*/) {}
    /// Ports' latencies are being recomputed: set those of your own ports.
    virtual void latencyRecompute(JackLatencyMode /*mode*/) {}
    /// A port was registered or went away somewhere on the server.
    virtual void portsChanged() {}
    /// The server missed a cycle.
    virtual void xrun() {}
    /// The server has gone; the client is dead.
    virtual void serverShutDown() {}

protected:
    ~JackClientListener() = default;
};

class JackClientHost {
public:
    struct Options {
        /// The name the client asks for; JACK numbers it when it is taken.
        std::string clientName = {};
        /// The server to reach; JACK's default (JACK_DEFAULT_SERVER included) when unset.
        std::optional<std::string> serverName = {};
        /// Must outlive the host.
        JackProcessSeam* processSeam = nullptr;
    };

    explicit JackClientHost(Options options);
    /// Closes the client if it is still open.
    ~JackClientHost();
    JackClientHost(const JackClientHost&) = delete;
    JackClientHost& operator=(const JackClientHost&) = delete;

    /// Whether a JACK server answers; never starts one.
    static bool serverAnswers(const std::optional<std::string>& serverName);

    /// Opens and activates the client on the first attach (never starting a
    /// server); later attaches share it. 0, or a negative errno-style status
    /// (-ECONNREFUSED: no server answers), with the reason in `failure`.
    int attach(std::string* failure = nullptr);
    /// The last detach deactivates and closes the client: its ports go with it.
    void detach();

    /// `listener` hears the notifications from now until it is removed;
    /// removing it waits for a notification it is hearing.
    void addListener(JackClientListener& listener);
    void removeListener(JackClientListener& listener);

    /// Runs `use` with the open client, or else with a client opened for the
    /// purpose and closed again (never activated, so it takes no part in the
    /// graph); with null when no server answers.
    template <class Use>
    auto withClient(Use&& use) {
        std::unique_lock lock(_mutex);
        if (_client != nullptr) return use(_client);
        lock.unlock();
        jack_client_t* probe = openProbe();
        struct Close {
            jack_client_t* probe;
            ~Close() { closeProbe(probe); }
        } close{probe};
        return use(probe);
    }

    /// The open client, or null.
    jack_client_t* client() const;
    /// The name JACK gave the client ("Fuzzmoor", or "Fuzzmoor-01" beside
    /// another); the asked-for name while it is closed.
    std::string clientName() const;
    const Options& options() const { return _options; }
    bool isShutDown() const { return _shutDown.load(); }

    /// Asks the server to recompute every port's latency, from a thread of
    /// the host's own: callable where no server call may be made (inside a
    /// notification, when a buffer-size change has changed what a part
    /// declares). Coalesced.
    void requestLatencyRecompute();

    /// Runs `part` in every cycle from the next on, after the parts added
    /// before it. False when all slots are taken.
    bool addProcess(JackProcessPart& part);
    /// Returns once no cycle runs `part` any more.
    void removeProcess(JackProcessPart& part);
    /// Cycles run so far.
    std::uint64_t cycles() const { return _cycle.load() / 2; }

    /// A port of the open client: a kept one of that name, type and direction
    /// (disconnected again), or a newly registered one; a kept port of that
    /// name and another type or direction gives the name up first. Null when
    /// JACK refuses. `input`: a port that receives.
    jack_port_t* acquirePort(const std::string& shortName, const char* type, bool input);
    /// Disconnects `port` and keeps it for a later port of its name.
    void releasePort(jack_port_t* port);

private:
    jack_client_t* openProbe() const;
    static void closeProbe(jack_client_t* probe);

    static int processThunk(std::uint32_t frames, void* self);
    static int bufferSizeThunk(std::uint32_t frames, void* self);
    static void latencyThunk(int mode, void* self);
    static void portRegistrationThunk(std::uint32_t port, int registered, void* self);
    static int xrunThunk(void* self);
    static void shutdownThunk(void* self);

    template <class Call>
    void tellListeners(Call&& call);
    void close();
    void stopHelper();

    static constexpr std::size_t maxParts = 4;

    const Options _options;
    mutable std::mutex _mutex;  // the client's opening and closing, users and kept ports
    jack_client_t* _client = nullptr;
    std::string _clientName;
    int _users = 0;
    struct Kept {
        jack_port_t* port;
        std::string name;
        std::string type;
        bool input;
    };
    std::vector<Kept> _kept;
    std::uint32_t _setAside = 0;

    std::mutex _listenerMutex;  // the list below; held while a listener runs
    std::vector<JackClientListener*> _listeners;

    // The helper thread that makes the server calls notifications may not.
    std::mutex _helperMutex;  // the three below
    std::condition_variable _helperWake;
    bool _recomputeWanted = false;
    bool _helperStopping = false;
    std::thread _helper;
    std::atomic<jack_client_t*> _activeClient{nullptr};

    std::array<std::atomic<JackProcessPart*>, maxParts> _parts{};
    // Odd while a cycle runs: removeProcess waits out a cycle in progress.
    std::atomic<std::uint64_t> _cycle{0};
    std::atomic<bool> _shutDown{false};
};

}  // namespace platform
