#pragma once
// Installs itself as the process log sink for its lifetime and restores the
// previous sink afterwards. Lines are kept exactly as written.
#include "Platform/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fuzzmoor::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Standard-output lines, in order.
    std::vector<std::string> lines() const;
    /// Standard-error lines, in order.
    std::vector<std::string> errorLines() const;
    /// Both streams, interleaved in the order they were written.
    std::vector<std::string> allLines() const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> _sink;
    std::shared_ptr<platform::LogSink> _previous;
};

}  // namespace fuzzmoor::test
