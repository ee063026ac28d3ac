// How long the application takes to show its window: the process's start
// (the kernel's start time, /proc/self/stat) to the main window's first
// painted frame, against the windowless start alone (to the return of
// finishLaunching()), both as child processes of this program on the null
// audio device without MIDI, each told by the application's own
// FUZZMOOR_START_TIMING lines. Two libraries: an empty one, where the
// eighteen starter rigs are installed after the first frame (that
// installation timed apart, to "library ready"), and one that holds them
// already. The window is measured offscreen, and under the X display in
// DISPLAY when there is one (run the program under xvfb-run for that).
//
// The kinds run interleaved, FUZZMOOR_START_RUNS rounds (15 unless set; CTest
// runs 1). The summary gives medians with their ranges. Aims: the window's
// first frame within 0.4 s of the windowless start, under 1.5 s in all.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int runs() {
    const char* value = std::getenv("FUZZMOOR_START_RUNS");
    return value != nullptr ? std::max(1, std::atoi(value)) : 15;
}

/// What one start printed: milliseconds since the process began, by line.
struct StartTimes {
    std::optional<double> ready;    // the first frame, or the windowless launch
    std::optional<double> library;  // the library loaded (and, when empty, seeded)
};

/// One start of the application in `data`, read until both of its lines have
/// come (or 60 s, which only a hang reaches), then ended with SIGTERM.
StartTimes startOnce(const fs::path& data, bool window, const std::string& platform) {
    std::vector<std::string> environment{"FUZZMOOR_START_TIMING=1",
                                         "FUZZMOOR_AUDIO_BACKEND=null",
                                         "FUZZMOOR_MIDI_BACKEND=none",
                                         "XDG_DATA_HOME=" + (data / "data").string(),
                                         "XDG_CONFIG_HOME=" + (data / "config").string(),
                                         "QT_QPA_PLATFORM=" + platform};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string value = *entry;
        const bool replaced = value.rfind("FUZZMOOR_", 0) == 0 || value.rfind("XDG_DATA_HOME=", 0) == 0 ||
                              value.rfind("XDG_CONFIG_HOME=", 0) == 0 || value.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
                              (platform == "offscreen" && value.rfind("DISPLAY=", 0) == 0);
        if (!replaced) environment.push_back(value);
    }
    // Offscreen, a display name of this program's own keeps the start apart
    // from any window of the user's (one window per user and display).
    if (platform == "offscreen") environment.push_back("DISPLAY=:start-bench-" + std::to_string(::getpid()));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = FUZZMOOR_BUILDER_EXECUTABLE;
    std::string headless = "--headless";
    std::vector<char*> argv{program.data()};
    if (!window) argv.push_back(headless.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    StartTimes times;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return times;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string pending;
    const auto valueAfter = [](const std::string& line, const std::string& what) -> std::optional<double> {
        const std::string head = "[FuzzmoorBuilder] " + what + " after ";
        if (line.rfind(head, 0) != 0) return std::nullopt;
        return std::strtod(line.c_str() + head.size(), nullptr);
    };
    while ((!times.ready || !times.library) && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{pipeFds[0], POLLIN, 0};
        if (::poll(&watch, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (auto ms = valueAfter(line, window ? "first frame" : "launched")) times.ready = ms;
            if (auto ms = valueAfter(line, "library ready")) times.library = ms;
        }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipeFds[0]);
    return times;
}

struct Kind {
    std::string name;
    bool window;
    std::string platform;
    bool seeded;
};

std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

void BM_Starts(benchmark::State& state) {
    std::vector<Kind> kinds;
    for (const bool seeded : {false, true}) {
        const std::string library = seeded ? "eighteen rigs" : "empty library";
        kinds.push_back({"windowless, " + library, false, "", seeded});
        kinds.push_back({"window offscreen, " + library, true, "offscreen", seeded});
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && *display != '\0') kinds.push_back({"window on X11, " + library, true, "xcb", seeded});
    }
    const fs::path root = fs::temp_directory_path() / ("MainWindowStartBench-" + std::to_string(::getpid()));
    const fs::path seededData = root / "seeded";
    startOnce(seededData, false, "");  // installs the starter rigs once
    for (auto _ : state) {
        double total = 0.0;
        for (int round = 0; round < runs(); ++round) {
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                const Kind& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
                const fs::path data = kind.seeded ? seededData : root / ("empty-" + std::to_string(round) + "-" + std::to_string(k));
                const StartTimes times = startOnce(data, kind.window, kind.platform);
                if (!times.ready) {
                    state.SkipWithError(("no start line from " + kind.name).c_str());
                    return;
                }
                samples()[kind.name].push_back(*times.ready);
                if (times.library) samples()[kind.name + ": library ready"].push_back(*times.library);
                total += *times.ready;
                if (!kind.seeded) fs::remove_all(data);
            }
        }
        state.SetIterationTime(total / 1000.0);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Starts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Summary {
    double median;
    double low;
    double high;
};

Summary summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, values] : samples()) {
        const Summary s = summarise(values);
        std::printf("%s: median %.0f ms (%.0f to %.0f), %zu runs\n", name.c_str(), s.median, s.low, s.high, values.size());
    }
    for (const std::string library : {"empty library", "eighteen rigs"}) {
        const auto windowless = samples().find("windowless, " + library);
        if (windowless == samples().end()) continue;
        const double base = summarise(windowless->second).median;
        for (const std::string platform : {"offscreen", "on X11"}) {
            const auto window = samples().find("window " + platform + ", " + library);
            if (window == samples().end()) continue;
            const Summary s = summarise(window->second);
            std::printf("First frame, %s, %s: %.0f ms, %.0f ms after the windowless start (aims: within 400, under 1500 "
                        "in all)\n",
                        platform.c_str(), library.c_str(), s.median, s.median - base);
        }
    }
    return 0;
}
