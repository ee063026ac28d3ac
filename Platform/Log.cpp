/*
 * Sends each log line to whichever sink is installed at that moment. emit copies the sink's shared
 * pointer under the slot's lock and writes after releasing it, so a slow sink doesn't hold up
 * setLogSink and a replaced one stays alive until its last write returns. The console sink has a
 * second lock of its own, which keeps lines whole.
 */
#include "Platform/Log.h"

#include "Platform/RealtimeThread.h"

#include <cassert>
#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // write may take only part of the text: with 10 bytes left and n = 4, p moves on by 4 and
        // the next pass sends the other 6.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report a broken terminal
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

class ConsoleSink final : public LogSink {
public:
    void writeLine(LogStream stream, std::string_view line) override {
        std::string text(line);
        text += '\n';
        // One write per line under one lock: a short write loop can't be split
        // by another thread's line.
        std::lock_guard lock(_mutex);
        writeAll(stream == LogStream::standardError ? STDERR_FILENO : STDOUT_FILENO, text);
    }

private:
    std::mutex _mutex;
};

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> console = std::make_shared<ConsoleSink>();
    std::shared_ptr<LogSink> current = console;
};

SinkSlot& slot() {
    static SinkSlot* s = new SinkSlot();  // never destroyed: logging may outlive statics
    return *s;
}

void emit(LogStream stream, std::string_view line) {
    assert(!isRealtimeThread() && "logging from a real-time thread");
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(slot().mutex);
        sink = slot().current;
    }
    sink->writeLine(stream, line);
}

}  // namespace

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(slot().mutex);
    // The slot keeps the console sink for good, so null brings back the same object with the same
    // lock.
    if (!sink) sink = slot().console;
    auto previous = std::move(slot().current);
    slot().current = std::move(sink);
    return previous;
}

std::shared_ptr<LogSink> consoleLogSink() {
    std::lock_guard lock(slot().mutex);
    return slot().console;
}

void logLine(std::string_view line) { emit(LogStream::standardOutput, line); }
void logErrorLine(std::string_view line) { emit(LogStream::standardError, line); }

}  // namespace platform
