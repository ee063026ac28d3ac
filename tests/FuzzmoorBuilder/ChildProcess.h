#pragma once
// Another program run by a test: its standard output and error read line by
// line, signals sent to it, its exit waited for. Every wait ends on what the
// program does; the limits only catch a hang.
//
//   ChildProcess app({.program = builderExecutable, .environment = {{"FUZZMOOR_AUDIO_BACKEND", "null"}}});
//   auto line = app.waitForOutputLine([](const std::string& l) { return l.find("Ctrl+C") != l.npos; });
//   app.sendSignal(SIGTERM);
//   EXPECT_EQ(app.waitForExit(), 0);
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

class ChildProcess {
public:
    struct Options {
        /// A path, or a name looked up on PATH.
        std::string program = {};
        std::vector<std::string> arguments = {};
        /// Set on top of the test's own environment.
        std::vector<std::pair<std::string, std::string>> environment = {};
        /// Words run before the program, which they exec with its arguments
        /// (a shell prelude that mounts or limits first, say).
        std::vector<std::string> launcher = {};
        /// Standard output and standard error each on a pseudo-terminal of
        /// its own, as a program started from a terminal sees them, yet apart
        /// for the test; standard input on the first.
        bool terminal = false;
    };

    /// A launcher that runs the program in a mount namespace of its own, after
    /// the shell commands of `prelude` (mounts, limits) have run there. Its
    /// /dev/shm is an empty one of its own: no JACK server is seen.
    static std::vector<std::string> ownMountNamespace(const std::string& prelude = {});
    /// Whether this process may make such a namespace (it must be root there).
    static bool canMakeMountNamespaces();

    static constexpr std::chrono::seconds hangLimit{60};

    /// Starts the program with SIGINT and SIGTERM unblocked and at their
    /// default actions. Throws std::runtime_error when it cannot start.
    explicit ChildProcess(Options options);
    /// Kills and reaps a program still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }

    /// The first standard-output line (from the start) that `match` accepts,
    /// reading on until one arrives; none when the output ends first or the
    /// limit passes.
    std::optional<std::string> waitForOutputLine(const std::function<bool(const std::string&)>& match,
                                                 std::chrono::seconds limit = hangLimit);
    void sendSignal(int signal);
    /// The exit status, once the program has ended and its output has been
    /// read to the end; none when it was killed by a signal or the limit
    /// passed.
    std::optional<int> waitForExit(std::chrono::seconds limit = hangLimit);

    /// Complete lines read so far.
    const std::vector<std::string>& outputLines() const { return _out.lines; }
    const std::vector<std::string>& errorLines() const { return _err.lines; }

private:
    struct Stream {
        int fd = -1;
        std::string partial;
        std::vector<std::string> lines;
    };

    /// Waits for output or the end of the program until `deadline`; false
    /// when nothing can arrive any more or the deadline passed.
    bool readSome(std::chrono::steady_clock::time_point deadline);
    static bool drain(Stream& stream);
    void reap(bool block);

    pid_t _pid = -1;
    int _pidFd = -1;
    bool _reaped = false;
    int _status = 0;
    Stream _out;
    Stream _err;
};

}  // namespace fuzzmoor::test
