/*
 * Collects log lines in one list tagged by stream, from which the getters copy out what they want
 * under the sink's mutex, so writing and reading may overlap.
 */
#include "tests/support/LogCapture.h"

namespace fuzzmoor::test {

struct LogCapture::Sink final : platform::LogSink {
    mutable std::mutex mutex;
    std::vector<std::pair<platform::LogStream, std::string>> entries;

    void writeLine(platform::LogStream stream, std::string_view line) override {
        std::lock_guard lock(mutex);
        entries.emplace_back(stream, std::string(line));
    }

    std::vector<std::string> select(bool wantOut, bool wantErr) const {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& [stream, line] : entries) {
            const bool isErr = stream == platform::LogStream::standardError;
            // One pass over the shared list keeps the written order, even when both streams are
            // wanted.
            if ((isErr && wantErr) || (!isErr && wantOut)) out.push_back(line);
        }
        return out;
    }
};

// Captures may nest as long as they end in reverse order, since each puts back the sink it
// replaced.
LogCapture::LogCapture() : _sink(std::make_shared<Sink>()) { _previous = platform::setLogSink(_sink); }
LogCapture::~LogCapture() { platform::setLogSink(_previous); }

std::vector<std::string> LogCapture::lines() const { return _sink->select(true, false); }
std::vector<std::string> LogCapture::errorLines() const { return _sink->select(false, true); }
std::vector<std::string> LogCapture::allLines() const { return _sink->select(true, true); }

void LogCapture::clear() {
    std::lock_guard lock(_sink->mutex);
    _sink->entries.clear();
}

}  // namespace fuzzmoor::test
