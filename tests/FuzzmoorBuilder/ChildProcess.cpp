/*
 * Starts a program with posix_spawnp, its standard output and error each on a pipe or
 * pseudo-terminal, and collects what it writes as lines. Both waits turn a limit into one deadline
 * and go through readSome, which polls the two streams and hands a ready one to drain, where bytes
 * become lines. The exit is waited for on a pidfd, so that wait can time out too. reap records the
 * status once and sets _reaped; from then on the pid is no longer signalled, as the system may
 * have given it to another process.
 */
#include "tests/FuzzmoorBuilder/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace fuzzmoor::test {

namespace {

// Reads errno as it stands at the call, so a caller holding an error number from elsewhere stores
// it in errno first.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Rounds up, so 0.4 ms left becomes a 1 ms sleep and not a busy loop of zero timeouts. A passed
// deadline gives 0, because poll takes a negative timeout as waiting forever.
int remainingMillis(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

/// A pseudo-terminal: the reading end, and the program's end.
static void openTerminal(int (&ends)[2]) {
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0) throw failure("posix_openpt");
    char name[128];
    if (::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0 || ::ptsname_r(ends[0], name, sizeof name) != 0) {
        ::close(ends[0]);
        throw failure("a pseudo-terminal");
    }
    ends[1] = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[1] < 0) {
        ::close(ends[0]);
        throw failure("opening " + std::string(name));
    }
}

// The words that follow the script become $0 and "$@" of the shell: program "jackd" with "-n" runs
// as exec "jackd" "-n". Since unshare and sh both exec, the pid and the exit status the test sees
// are the program's own.
std::vector<std::string> ChildProcess::ownMountNamespace(const std::string& prelude) {
    std::string script = "mount -t tmpfs -o mode=1777 fuzzmoor-child-shm /dev/shm || exit 125; ";
    // Joined with a semicolon, so the program is started whatever the prelude returns; a prelude
    // command that must succeed has to exit by itself.
    if (!prelude.empty()) script += prelude + "; ";
    script += "exec \"$0\" \"$@\"";
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script};
}

// The status is 0 only when the namespace was made, the tmpfs mounted and the program run.
bool ChildProcess::canMakeMountNamespaces() {
    ChildProcess probe({.program = "true", .launcher = ownMountNamespace()});
    return probe.waitForExit() == 0;
}

ChildProcess::ChildProcess(Options options) {
    int outPipe[2];
    int errPipe[2];
    if (options.terminal) {
        openTerminal(outPipe);
        try {
            openTerminal(errPipe);
        } catch (...) {
            ::close(outPipe[0]);
            ::close(outPipe[1]);
            throw;
        }
    } else {
        if (::pipe2(outPipe, O_CLOEXEC) != 0) throw failure("pipe");
        if (::pipe2(errPipe, O_CLOEXEC) != 0) {
            ::close(outPipe[0]);
            ::close(outPipe[1]);
            throw failure("pipe");
        }
    }

    // A map keeps one value for each name, so an option replaces the inherited variable instead of
    // standing beside it.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign: "A=b=c" is the variable A with the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) variables[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    // The pointers lead into envText, so they are taken once it is complete: growing it could move
    // the strings. argv below follows the same rule.
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = options.launcher;
    argText.push_back(options.program);
    argText.insert(argText.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in the order they are added, so the copies exist before the
    // closefrom action shuts the originals. A descriptor made by dup2 is not close-on-exec and
    // outlives the exec.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    if (options.terminal)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing else of the test's: a descriptor the test runner left open would
    // count against a limit the program is started under.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the calling thread's signal mask, and signals ignored here stay ignored
    // across an exec, so both are set explicitly.
    sigset_t none;
    sigemptyset(&none);
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &quitSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int spawned = ::posix_spawnp(&_pid, argText.front().c_str(), &actions, &attributes, argv.data(),
                                      envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // This process has given up its writing ends, so a stream ends once the program, and whatever
    // inherited the stream from it, has closed it.
    _out.fd = outPipe[0];
    _err.fd = errPipe[0];
    if (spawned != 0) {
        ::close(_out.fd);
        ::close(_err.fd);
        // posix_spawnp returns its error number and does not promise to set errno, which failure
        // reads.
        errno = spawned;
        throw failure("could not start " + options.program);
    }
    // A pidfd turns readable when the process ends, which lets poll wait for the exit with a
    // timeout; waitpid has none.
    _pidFd = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
    if (_pidFd < 0) {
        const int error = errno;
        ::kill(_pid, SIGKILL);
        reap(true);
        errno = error;
        throw failure("pidfd_open");
    }
}

ChildProcess::~ChildProcess() {
    if (!_reaped) {
        ::kill(_pid, SIGKILL);
        reap(true);
    }
    if (_pidFd >= 0) ::close(_pidFd);
    if (_out.fd >= 0) ::close(_out.fd);
    if (_err.fd >= 0) ::close(_err.fd);
}

// Does one read, after poll has reported the descriptor, so it does not block. False means the
// stream is now closed.
bool ChildProcess::drain(Stream& stream) {
    char buffer[4096];
    const ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
    // A terminal whose program has gone reads as an error (EIO), not as the end.
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        ::close(stream.fd);
        // The value -1 marks the stream as ended for readSome and waitForExit.
        stream.fd = -1;
        // A last line without a newline still counts as a line.
        if (!stream.partial.empty()) stream.lines.push_back(std::move(stream.partial));
        stream.partial.clear();
        return false;
    }
    stream.partial.append(buffer, static_cast<std::size_t>(n));
    // "ab\r\ncd" adds the line "ab" and leaves "cd" in partial until its newline arrives.
    // Searching the joined text also handles a "\r\n" split between two reads.
    for (auto end = stream.partial.find('\n'); end != std::string::npos; end = stream.partial.find('\n')) {
        // A terminal ends its lines with a carriage return too.
        const auto length = end > 0 && stream.partial[end - 1] == '\r' ? end - 1 : end;
        stream.lines.push_back(stream.partial.substr(0, length));
        stream.partial.erase(0, end + 1);
    }
    return true;
}

// True means only that the caller should look again, not that a line is complete.
bool ChildProcess::readSome(std::chrono::steady_clock::time_point deadline) {
    if (_out.fd < 0 && _err.fd < 0) return false;
    // poll skips a negative descriptor and leaves its revents at 0, so a closed stream needs no
    // special case.
    pollfd fds[2] = {{_out.fd, POLLIN, 0}, {_err.fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, remainingMillis(deadline));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    // Tests for any event, because a hang-up is reported without POLLIN and only the read then
    // finds the end.
    if (fds[0].revents != 0) drain(_out);
    if (fds[1].revents != 0) drain(_err);
    return true;
}

std::optional<std::string> ChildProcess::waitForOutputLine(const std::function<bool(const std::string&)>& match,
                                                           std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each call begins at the first line again, so a line matched by an earlier call can match
    // once more.
    std::size_t seen = 0;
    for (;;) {
        for (; seen < _out.lines.size(); ++seen)
            if (match(_out.lines[seen])) return _out.lines[seen];
        if (!readSome(deadline)) return std::nullopt;
    }
}

void ChildProcess::sendSignal(int signal) {
    if (!_reaped) ::kill(_pid, signal);
}

void ChildProcess::reap(bool block) {
    if (_reaped) return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(_pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == _pid) {
        _reaped = true;
        _status = status;
    }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Output first: a program blocked on a full pipe would never end.
    while (_out.fd >= 0 || _err.fd >= 0) {
        // When the deadline has passed, the poll below gets a timeout of 0, so a program that has
        // already ended still yields its status.
        if (!readSome(deadline)) break;
    }
    pollfd ended{_pidFd, POLLIN, 0};
    // Skipped once the program is reaped, so a second call returns the stored status.
    while (!_reaped) {
        const int ready = ::poll(&ended, 1, remainingMillis(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        reap(false);
    }
    if (!WIFEXITED(_status)) return std::nullopt;
    return WEXITSTATUS(_status);
}

}  // namespace fuzzmoor::test
