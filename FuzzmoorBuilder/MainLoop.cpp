#include "FuzzmoorBuilder/MainLoop.h"

#include "Platform/MainExecutor.h"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fuzzmoor {

/// The wake descriptor. Held by the wake handler too: a thread that posts
/// just as the loop ends may still be writing to it, so it closes only when
/// the last holder lets go.
class MainLoopWake {
public:
    MainLoopWake() : _fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    ~MainLoopWake() { ::close(_fd); }
    MainLoopWake(const MainLoopWake&) = delete;
    MainLoopWake& operator=(const MainLoopWake&) = delete;

    int fd() const { return _fd; }
    void signal() const {
        const std::uint64_t one = 1;
        // A full counter already wakes the loop; nothing else can go wrong here.
        [[maybe_unused]] const auto written = ::write(_fd, &one, sizeof one);
    }
    void clear() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(_fd, &count, sizeof count);
    }

private:
    int _fd;
};

namespace {

/// Milliseconds until the earliest timer falls due, rounded up so the loop
/// never wakes just before it; -1 without timers.
int pollTimeout(const platform::MainExecutor& executor) {
    const auto deadline = executor.nextTimerDeadline();
    if (!deadline) return -1;
    const auto left = *deadline - executor.clock()->now();
    if (left <= platform::Nanoseconds::zero()) return 0;
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return millis > INT_MAX ? INT_MAX : static_cast<int>(millis);
}

}  // namespace

std::shared_ptr<MainLoopWake> makeMainLoopWake(std::string& failure) {
    try {
        return std::make_shared<MainLoopWake>();
    } catch (const std::system_error& error) {
        failure = error.code().message();
        return nullptr;
    }
}

void runMainLoop(platform::MainExecutor& executor, int quitFd, std::shared_ptr<MainLoopWake> wake) {
    if (!wake) wake = std::make_shared<MainLoopWake>();
    executor.setWakeHandler([wake] { wake->signal(); });
    struct Restore {
        platform::MainExecutor& executor;
        ~Restore() { executor.setWakeHandler({}); }
    } restore{executor};

    executor.pump();
    for (;;) {
        pollfd fds[2] = {{quitFd, POLLIN, 0}, {wake->fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, pollTimeout(executor));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (fds[0].revents != 0) return;
        // Cleared before the pump: work posted during it signals again.
        if (fds[1].revents != 0) wake->clear();
        executor.pump();
    }
}

}  // namespace fuzzmoor
