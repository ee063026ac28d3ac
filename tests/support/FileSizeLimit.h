#pragma once
// A disk that fills up part-way through a write, for one test: while set, the
// process cannot make any file longer than `bytes`. A write that crosses the
// limit writes what fits and the next one fails with EFBIG, as a write to a
// full disk stops short and then fails with ENOSPC. The signal the kernel
// sends on the failing write is ignored while the limit holds.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

#include <gtest/gtest.h>

namespace fuzzmoor::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &_previous), 0);
        rlimit limited = _previous;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    /// Lifts the limit again; the disk has room once more.
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void lift() {
        if (_lifted) return;
        _lifted = true;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &_previous), 0);
        std::signal(SIGXFSZ, _previousHandler);
    }

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = SIG_DFL;
    bool _lifted = false;
};

}  // namespace fuzzmoor::test
