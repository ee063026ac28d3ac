// What one JACK process cycle of the application costs, and whether it keeps
// up at a small period, on the dummy driver of a JACK server: the test
// command's at period 512 (FUZZMOOR_JACK_SERVER), servers of the program's own
// at 64, 128 and 256 (and at 512 without the test command's).
//
// - Cycle/<period>: the engine with the seed board (one Overdrive on live
//   input 0) on the JACK backend, beside a pass-through client of the same
//   port shape (one input copied to two outputs), both connected to the
//   server's ports as the application connects itself. Each iteration lets
//   the server run a quarter second, then renders the same board offline for
//   as many blocks as those cycles needed: `ours_ns` is our process cycle's
//   mean (the host's whole cycle, timed inside it in the thread's CPU time),
//   `pass_ns` the pass-through's, `board_ns` the board's own render per cycle
//   (a block's render x period / 512) and `ratio` ours / (pass + board).
//   Aim: at most 1.2.
// - Xruns64: the same pair at period 64 for FUZZMOOR_JACK_BENCH_SECONDS (60 by
//   hand; CI runs 2) on a server of its own that does not wait for late
//   clients: `ours_missed` and `pass_missed` count the cycles the server
//   says each client had not finished in time (its own log), `ours_late` and
//   `pass_late` those each client finished after the cycle's deadline by its
//   own clock, `server_xruns` the xruns the server reported to every client,
//   `load` the machine's one-minute load average at the end. Aim: ours no
//   more than the pass-through's.
// - StarterRigXruns64/4: the same with starter rig 4 loaded in place of the
//   seed board, as the player picks it in the window (kept on live input 0).
//   Aim: no xrun and no missed cycle of ours over the stretch (60 s by hand).
// - ApplicationXruns64/4: the whole application, window and all: the
//   FuzzmoorBuilder executable under xvfb-run (a 1440 x 900 screen) on a
//   server of its own at period 64, its data and configuration folders
//   holding starter rig 4 as the current rig (on live input 0), started as a
//   player starts it: a click on the header's Start (the window opens idle,
//   and nothing else starts it), sent through the X server's XTest extension.
//   Start mutes the input as ever; the rig renders all the same. The stretch
//   begins once the application's ports are on the server; the pass-through
//   runs beside it on the same server as the reference.
//   `app_missed` counts the application's unfinished cycles by the server's
//   log, `app_cpu_pct` the application's CPU time over the stretch (all its
//   threads, % of one core). Aim: no xrun over the stretch (60 s by hand). Without xvfb-run or
//   the X libraries it says so and measures nothing.
// `render_ns` beside the cycle figures is the engine's own load meter (wall
// time): its render inside our cycles, where the offline `board_ns` renders
// block after block with warm caches. `spaced_ns` renders the same board
// offline one block every 10.67 ms, as a device asks for them, so that the
// rest of the machine has the caches in between as it has in a cycle, and
// `ratio_spaced` is ours / (pass + spaced).
//
// Without jackd or the server it starts, each says so and measures nothing.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"

#include <X11/Xlib.h>
#include <jack/jack.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace brellin;
using namespace brellin::bench;
using namespace std::chrono_literals;

// ---- Servers ----------------------------------------------------------------------

int run(const std::vector<std::string>& words, pid_t* keep = nullptr, const std::string& log = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    if (keep != nullptr) {
        *keep = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A dummy-driver server at `period`; `sync`: it waits for late clients, as
/// the test command's does. What it says goes to a file of its own.
class Server {
public:
    Server(std::uint32_t period, bool sync)
        : _name("fuzzmoor-bench-" + std::to_string(period) + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::random_device{}())),
          _log("/tmp/" + _name + ".log") {
        std::vector<std::string> words{"jackd", "-n", _name, "--no-realtime"};
        if (sync) words.insert(words.end(), {"--sync", "--timeout", "2000"});
        words.insert(words.end(), {"-d", "dummy", "-r", "48000", "-p", std::to_string(period)});
        if (run(words, &_pid, _log) != 0) return;
        _ready = run({"jack_wait", "-s", _name, "-w", "-t", "30"}) == 0;
    }
    ~Server() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        std::remove(_log.c_str());
    }
    /// The cycles the server says `client` had not finished in time.
    std::uint64_t unfinishedCycles(const std::string& client) const {
        std::ifstream log(_log);
        const std::string mark = "client = " + client + " was not finished";
        std::uint64_t count = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find(mark) != std::string::npos) ++count;
        return count;
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& name() const { return _name; }
    bool ready() const { return _ready; }

private:
    std::string _name;
    std::string _log;
    pid_t _pid = -1;
    bool _ready = false;
};

// ---- The two clients --------------------------------------------------------------

/// The CPU time of the calling thread: a cycle preempted by other work on a
/// loaded machine (the server runs without real-time priority) is not
/// charged for the time it waited.
std::uint64_t threadNanoseconds() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

/// Times whole cycles and counts those that ended past their deadline.
struct CycleClock {
    std::atomic<std::uint64_t> nanoseconds{0};
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<std::uint64_t> late{0};
    std::uint64_t began = 0;

    void enter() noexcept { began = threadNanoseconds(); }
    void leave(jack_client_t* client) noexcept {
        nanoseconds.fetch_add(threadNanoseconds() - began, std::memory_order_relaxed);
        cycles.fetch_add(1, std::memory_order_relaxed);
        jack_nframes_t frames = 0;
        jack_time_t now = 0, next = 0;
        float period = 0;
        if (client != nullptr && jack_get_cycle_times(client, &frames, &now, &next, &period) == 0 &&
            jack_get_time() > next)
            late.fetch_add(1, std::memory_order_relaxed);
    }
    void reset() {
        nanoseconds = 0;
        cycles = 0;
        late = 0;
    }
    double meanNs() const { return cycles ? static_cast<double>(nanoseconds) / static_cast<double>(cycles) : 0.0; }
};

/// The host's seam: our whole process cycle, audio and all.
class TimedSeam final : public platform::JackProcessSeam {
public:
    void enter() noexcept override { clock.enter(); }
    void leave() noexcept override { clock.leave(client.load(std::memory_order_relaxed)); }
    CycleClock clock;
    std::atomic<jack_client_t*> client{nullptr};
};

/// One input copied to two outputs: the least a client of our shape does.
class PassThrough {
public:
    explicit PassThrough(const std::string& server) {
        jack_status_t status{};
        _client = jack_client_open("fz-bench-pass", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (_client == nullptr) return;
        _in = jack_port_register(_client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        _out[0] = jack_port_register(_client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        _out[1] = jack_port_register(_client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(_client, &PassThrough::process, this);
        jack_set_xrun_callback(
            _client,
            [](void* self) {
                static_cast<PassThrough*>(self)->xruns.fetch_add(1);
                return 0;
            },
            this);
        jack_activate(_client);
        jack_connect(_client, "system:capture_1", "fz-bench-pass:in_1");
        jack_connect(_client, "fz-bench-pass:out_1", "system:playback_1");
        jack_connect(_client, "fz-bench-pass:out_2", "system:playback_2");
    }
    ~PassThrough() {
        if (_client == nullptr) return;
        jack_deactivate(_client);
        jack_client_close(_client);
    }
    bool ready() const { return _client != nullptr; }
    jack_client_t* client() const { return _client; }

    CycleClock clock;
    std::atomic<std::uint64_t> xruns{0};

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<PassThrough*>(arg);
        self.clock.enter();
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self._in, frames));
        for (jack_port_t* port : self._out)
            std::memcpy(jack_port_get_buffer(port, frames), in, frames * sizeof(float));
        self.clock.leave(self._client);
        return 0;
    }

    jack_client_t* _client = nullptr;
    jack_port_t* _in = nullptr;
    jack_port_t* _out[2] = {nullptr, nullptr};
};

fuzzmoor::FuzzmoorState seedRig() {
    fuzzmoor::FuzzmoorState rig;
    rig.version = fuzzmoor::presetFormatVersion;
    rig.inputSource = fuzzmoor::InputSource::liveInput(0);
    rig.numInputChannels = 1;
    rig.numOutputChannels = 2;
    fuzzmoor::BoardState board{platform::Uuid::random(), "Board 1", {}};
    board.segments.push_back(fuzzmoor::captureState(*fuzzmoor::PedalRegistry::makePedal("Overdrive")));
    rig.boards = {board};
    return rig;
}

/// The seed board on an engine of its own, rendered by the caller.
class OfflineBoard {
public:
    OfflineBoard() : _engine(SynthesisEngine::make(applicationConfig())), _input(applicationBlockSize) {
        _fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(_engine, fuzzmoor::InputSource::liveInput(0));
        _fuzzmoor->buildRig(seedRig());
        _engine->start();
        for (int n = 0; n < applicationBlockSize; ++n)
            _input[n] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 110.0 * n / applicationSampleRate));
        _spans = {std::span<const float>(_input)};
        for (int block = 0; block < 100; ++block) _engine->processBlock(_spans);
    }
    ~OfflineBoard() {
        _fuzzmoor->teardown();
        _engine->stop();
    }
    /// Nanoseconds of the thread's CPU time per block over `blocks` blocks in a row.
    double render(int blocks) {
        const std::uint64_t start = threadNanoseconds();
        for (int block = 0; block < blocks; ++block) _engine->processBlock(_spans);
        return static_cast<double>(threadNanoseconds() - start) / blocks;
    }
    /// The same for blocks one block's duration apart, as a device asks for
    /// them: what the rest of the machine does in between has the caches.
    double renderSpaced(int blocks) {
        std::uint64_t spent = 0;
        for (int block = 0; block < blocks; ++block) {
            std::this_thread::sleep_for(std::chrono::microseconds(10667));
            const std::uint64_t start = threadNanoseconds();
            _engine->processBlock(_spans);
            spent += threadNanoseconds() - start;
        }
        return static_cast<double>(spent) / blocks;
    }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> _fuzzmoor;
    std::vector<float> _input;
    std::vector<std::span<const float>> _spans;
};

/// The engine with the seed board on JACK, timed by the host's seam, beside
/// the pass-through.
class LiveRig {
public:
    /// `rig` is loaded keeping the live input on channel 0.
    explicit LiveRig(const std::string& server, const fuzzmoor::FuzzmoorState& rig = seedRig())
        : host(std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{
              .clientName = "fz-bench-ours", .serverName = server, .processSeam = &seam})),
          pass(server) {
        auto driver = std::make_unique<CoreAudioDriver>(
            std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{.host = host}));
        engine = SynthesisEngine::make(applicationConfig(std::move(driver)));
        fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0));
        try {
            fuzzmoor->loadRig(rig, true);
            engine->start();
        } catch (const std::exception& error) {
            failure = error.what();
            return;
        }
        seam.client.store(host->client());
    }
    ~LiveRig() {
        fuzzmoor->teardown();
        engine->stop();
    }
    bool ready() const { return failure.empty() && pass.ready(); }

    TimedSeam seam;
    std::shared_ptr<platform::JackClientHost> host;
    PassThrough pass;
    std::shared_ptr<SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::string failure;
};

/// The server and rig of one period, made at its first repetition and kept
/// for the rest; the next period's replaces them (one server at a time).
struct Setup {
    std::uint32_t period = 0;
    std::unique_ptr<Server> server;
    std::unique_ptr<LiveRig> rig;
    std::string error;
};

std::unique_ptr<Setup>& currentSetup() {
    static std::unique_ptr<Setup> setup;
    return setup;
}

std::unique_ptr<OfflineBoard>& offlineBoard() {
    static std::unique_ptr<OfflineBoard> board;
    return board;
}

Setup& setupAt(std::uint32_t period) {
    std::unique_ptr<Setup>& setup = currentSetup();
    if (setup && setup->period == period) return *setup;
    setup.reset();
    setup = std::make_unique<Setup>();
    setup->period = period;
    std::string serverName;
    const char* testServer = std::getenv("FUZZMOOR_JACK_SERVER");
    if (period == 512 && testServer != nullptr && *testServer != '\0') {
        serverName = testServer;
    } else {
        setup->server = std::make_unique<Server>(period, true);
        if (!setup->server->ready()) {
            setup->error = "no JACK server at period " + std::to_string(period) + " (is jackd installed?)";
            return *setup;
        }
        serverName = setup->server->name();
    }
    setup->rig = std::make_unique<LiveRig>(serverName);
    if (!setup->rig->ready()) setup->error = "the rig did not start on JACK: " + setup->rig->failure;
    return *setup;
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

void BM_Cycle(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    Setup& setup = setupAt(period);
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    LiveRig& rig = *setup.rig;
    if (!offlineBoard()) offlineBoard() = std::make_unique<OfflineBoard>();
    OfflineBoard& offline = *offlineBoard();
    double ours = 0, pass = 0, board = 0, spaced = 0, render = 0;
    for (auto _ : state) {
        rig.seam.clock.reset();
        rig.pass.clock.reset();
        std::this_thread::sleep_for(250ms);
        ours = rig.seam.clock.meanNs();
        pass = rig.pass.clock.meanNs();
        // The engine's own load meter: its render inside our cycles.
        render = rig.engine->averageCPU() * rig.engine->blockDurationNs() * period / 512.0;
        // As many blocks as those cycles rendered, offline: the board's own cost.
        const int blocks = std::max<int>(8, static_cast<int>(rig.seam.clock.cycles.load() * period / 512));
        board = offline.render(blocks) * period / 512.0;
        spaced = offline.renderSpaced(8) * period / 512.0;
    }
    state.counters["ours_ns"] = ours;
    state.counters["pass_ns"] = pass;
    state.counters["board_ns"] = board;
    state.counters["render_ns"] = render;
    state.counters["spaced_ns"] = spaced;
    state.counters["ratio"] = pass + board > 0 ? ours / (pass + board) : 0.0;
    state.counters["ratio_spaced"] = pass + spaced > 0 ? ours / (pass + spaced) : 0.0;
}
BENCHMARK(BM_Cycle)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Iterations(1)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->Unit(benchmark::kMillisecond);

void xruns64(benchmark::State& state, const fuzzmoor::FuzzmoorState& rigState) {
    const char* setting = std::getenv("FUZZMOOR_JACK_BENCH_SECONDS");
    const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 2;
    currentSetup().reset();
    // Asynchronous: a late client costs the cycle, as on a real interface.
    Server server(64, false);
    if (!server.ready()) {
        state.SkipWithError("no JACK server at period 64 (is jackd installed?)");
        for (auto _ : state) {
        }
        return;
    }
    LiveRig rig(server.name(), rigState);
    if (!rig.ready()) {
        state.SkipWithError(("the rig did not start on JACK: " + rig.failure).c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        rig.seam.clock.reset();
        rig.pass.clock.reset();
        rig.pass.xruns = 0;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    state.counters["ours_missed"] = static_cast<double>(server.unfinishedCycles("fz-bench-ours"));
    state.counters["pass_missed"] = static_cast<double>(server.unfinishedCycles("fz-bench-pass"));
    state.counters["ours_late"] = static_cast<double>(rig.seam.clock.late.load());
    state.counters["pass_late"] = static_cast<double>(rig.pass.clock.late.load());
    state.counters["server_xruns"] = static_cast<double>(rig.pass.xruns.load());
    state.counters["cycles"] = static_cast<double>(rig.pass.clock.cycles.load());
    state.counters["load"] = load;
}
void BM_Xruns64(benchmark::State& state) { xruns64(state, seedRig()); }
BENCHMARK(BM_Xruns64)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StarterRigXruns64(benchmark::State& state) {
    const auto& starters = fuzzmoor::FactoryRigLibrary::all();
    const auto index = static_cast<std::size_t>(state.range(0) - 1);
    if (index >= starters.size()) {
        state.SkipWithError("no such starter rig");
        for (auto _ : state) {
        }
        return;
    }
    state.SetLabel(starters[index].name);
    xruns64(state, fuzzmoor::FactoryRigLibrary::makeEntries().at(index).state());
}
BENCHMARK(BM_StarterRigXruns64)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

// ---- The whole application -----------------------------------------------------

/// Xlib and its XTest extension, opened at run time, so that the program
/// needs no X development files; without them the row says so.
class XInput {
public:
    XInput() {
        _x11 = dlopen("libX11.so.6", RTLD_NOW);
        _xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (_x11 == nullptr || _xtst == nullptr) return;
        _ready = symbol(_x11, "XOpenDisplay", openDisplay) && symbol(_x11, "XCloseDisplay", closeDisplay) &&
                 symbol(_x11, "XQueryTree", queryTree) &&
                 symbol(_x11, "XGetWindowAttributes", attributes) && symbol(_x11, "XFree", free) &&
                 symbol(_x11, "XSync", sync) && symbol(_xtst, "XTestFakeMotionEvent", motion) &&
                 symbol(_xtst, "XTestFakeButtonEvent", button);
    }
    ~XInput() {
        if (_xtst != nullptr) dlclose(_xtst);
        if (_x11 != nullptr) dlclose(_x11);
    }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;
    bool ready() const { return _ready; }

    /// A left click `fromRight` pixels left of the right edge and `fromTop`
    /// below the top of the largest window shown on `display` (the
    /// application's main window: there is no other, and no window manager);
    /// false when none is shown.
    bool clickInWindow(const std::string& display, int fromRight, int fromTop) {
        ::Display* x = openDisplay(display.c_str());
        if (x == nullptr) return false;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<XWindowAttributes> largest;
        if (queryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes look{};
                if (attributes(x, children[i], &look) != 0 && look.map_state == IsViewable &&
                    (!largest || look.width * look.height > largest->width * largest->height))
                    largest = look;
            }
            if (children != nullptr) free(children);
        }
        if (largest) {
            motion(x, -1, largest->x + largest->width - fromRight, largest->y + fromTop, 0);
            button(x, 1, True, 0);
            button(x, 1, False, 0);
            sync(x, False);
        }
        closeDisplay(x);
        return largest.has_value();
    }

private:
    template <typename Function>
    static bool symbol(void* library, const char* name, Function*& function) {
        function = reinterpret_cast<Function*>(dlsym(library, name));
        return function != nullptr;
    }

    void* _x11 = nullptr;
    void* _xtst = nullptr;
    bool _ready = false;
    ::Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(::Display*) = nullptr;
    int (*queryTree)(::Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*) = nullptr;
    int (*attributes)(::Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*free)(void*) = nullptr;
    int (*sync)(::Display*, int) = nullptr;
    int (*motion)(::Display*, int, int, int, unsigned long) = nullptr;
    int (*button)(::Display*, unsigned int, int, unsigned long) = nullptr;
};

/// The executable under xvfb-run on `server`, its folders in `folder`
/// holding `entry` as the library's one rig and the current one. The shell
/// in between names the display, its key and the process that becomes the
/// application; SIGTERM to that ends the application and with it xvfb-run.
class Application {
public:
    Application(const std::string& server, const std::filesystem::path& folder, const fuzzmoor::RigEntry& entry)
        : _log((folder / "application.log").string()) {
        namespace fs = std::filesystem;
        const fs::path data = folder / "data";
        const fs::path library = data / "BrellinFuzzmoor" / "Rigs";
        fs::create_directories(library);
        fs::create_directories(data / "Fuzzmoor");
        fs::create_directories(folder / "config");
        std::ofstream(library / fuzzmoor::RigLibraryStore::fileName(entry), std::ios::binary)
            << platform::serializeJson(entry.toJson());
        fuzzmoor::FuzzmoorState live = entry.state();
        live.inputSource = fuzzmoor::InputSource::liveInput(0);
        if (live.numInputChannels.value_or(0) < 1) live.numInputChannels = 1;
        std::ofstream(data / "Fuzzmoor" / "autosave-rig.json", std::ios::binary)
            << platform::serializeJson(fuzzmoor::AutosaveEnvelope{.currentRigID = entry.id(), .state = live}.toJson());
        const fs::path script = folder / "start.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '[xvfb] %s %s %s\\n' \"$DISPLAY\" \"$XAUTHORITY\" $$\nexec \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
        run({"env", "-u", "WAYLAND_DISPLAY", "FUZZMOOR_AUDIO_BACKEND=jack", "FUZZMOOR_MIDI_BACKEND=none",
             "FUZZMOOR_START_TIMING=1", "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
             "QT_QPA_PLATFORM=xcb", "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
             "xvfb-run", "-a", "-s", "-screen 0 1440x900x24", script.string(), FUZZMOOR_BUILDER_EXECUTABLE},
            &_xvfb, _log);
    }
    ~Application() {
        if (_pid > 0) ::kill(_pid, SIGTERM);
        else if (_xvfb > 0) ::kill(_xvfb, SIGTERM);
        if (_xvfb > 0) {
            int status = 0;
            waitpid(_xvfb, &status, 0);
        }
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Waits up to `limit` for the window's first frame; reads the display then.
    bool waitForWindow(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (_xvfb > 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream log(_log);
            bool painted = false;
            for (std::string line; std::getline(log, line);) {
                if (line.rfind("[xvfb] ", 0) == 0) {
                    std::istringstream words(line.substr(7));
                    words >> display >> _authority >> _pid;
                }
                painted = painted || line.rfind("[FuzzmoorBuilder] first frame after", 0) == 0;
            }
            if (painted && _pid > 0) {
                ::setenv("XAUTHORITY", _authority.c_str(), 1);
                return true;
            }
            // Ended already (no xvfb-run, or the application would not start).
            int status = 0;
            if (waitpid(_xvfb, &status, WNOHANG) == _xvfb) _xvfb = _pid = -1;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    /// The CPU time the application has used so far, all its threads, in seconds.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double user = 0, system = 0;
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n == 14) user = std::atof(field.c_str());
            if (n == 15) system = std::atof(field.c_str());
        }
        return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    /// What the application said, for a run that went wrong.
    std::string said() const {
        std::ifstream log(_log);
        return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }

    std::string display;

private:
    std::string _log;
    std::string _authority;
    pid_t _xvfb = -1;
    pid_t _pid = -1;
};

/// Whether the application's audio client has its ports on the server.
bool applicationPlays(jack_client_t* client) {
    const char** ports = jack_get_ports(client, "^Fuzzmoor:", JACK_DEFAULT_AUDIO_TYPE, 0);
    const bool any = ports != nullptr && ports[0] != nullptr;
    if (ports != nullptr) jack_free(ports);
    return any;
}

void BM_ApplicationXruns64(benchmark::State& state) {
    const char* setting = std::getenv("FUZZMOOR_JACK_BENCH_SECONDS");
    const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 2;
    const auto skip = [&state](const std::string& why) {
        state.SkipWithError(why.c_str());
        for (auto _ : state) {
        }
    };
    const auto entries = fuzzmoor::FactoryRigLibrary::makeEntries();
    const auto index = static_cast<std::size_t>(state.range(0) - 1);
    if (index >= entries.size()) return skip("no such starter rig");
    state.SetLabel(entries[index].name());
    currentSetup().reset();
    XInput input;
    if (!input.ready()) return skip("no libX11.so.6 and libXtst.so.6 to click Start with");
    Server server(64, false);
    if (!server.ready()) return skip("no JACK server at period 64 (is jackd installed?)");
    PassThrough pass(server.name());
    if (!pass.ready()) return skip("the pass-through did not open on the server");
    const BenchFolder folder("JackCycleBench-application");
    Application application(server.name(), folder.file(""), entries[index]);
    if (!application.waitForWindow(60s)) {
        std::fputs(application.said().c_str(), stderr);
        return skip("the application's window did not show under xvfb-run");
    }
    // Start sits at the right end of the header's first row.
    bool playing = false, clicked = false;
    for (int attempt = 0; attempt < 10 && !playing; ++attempt) {
        clicked = input.clickInWindow(application.display, 44, 54) || clicked;
        for (int wait = 0; wait < 30 && !playing; ++wait) {
            std::this_thread::sleep_for(100ms);
            playing = applicationPlays(pass.client());
        }
    }
    if (!playing) {
        std::fputs(application.said().c_str(), stderr);
        return skip(clicked ? "a click on Start did not start the application's engine"
                            : "no window shown to click Start in");
    }
    std::this_thread::sleep_for(1s);  // the connections and the first cycles
    const std::uint64_t missedBefore = server.unfinishedCycles("Fuzzmoor");
    const std::uint64_t passMissedBefore = server.unfinishedCycles("fz-bench-pass");
    const double cpuBefore = application.cpuSeconds();
    for (auto _ : state) {
        pass.clock.reset();
        pass.xruns = 0;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    state.counters["app_cpu_pct"] = 100.0 * (application.cpuSeconds() - cpuBefore) / seconds;
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    state.counters["app_missed"] = static_cast<double>(server.unfinishedCycles("Fuzzmoor") - missedBefore);
    state.counters["pass_missed"] = static_cast<double>(server.unfinishedCycles("fz-bench-pass") - passMissedBefore);
    state.counters["pass_late"] = static_cast<double>(pass.clock.late.load());
    state.counters["server_xruns"] = static_cast<double>(pass.xruns.load());
    state.counters["cycles"] = static_cast<double>(pass.clock.cycles.load());
    state.counters["load"] = load;
}
BENCHMARK(BM_ApplicationXruns64)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engines and servers go while everything they use still exists.
    currentSetup().reset();
    offlineBoard().reset();
    return 0;
}
