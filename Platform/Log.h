#pragma once
// One process-wide log sink. Lines go to standard output, except those sent
// through logErrorLine, which go to standard error; each line is written whole
// so that concurrent writers never interleave within a line. Tests swap the
// sink to read lines.
#include <memory>
#include <string_view>

namespace platform {

enum class LogStream { standardOutput, standardError };

class LogSink {
public:
    virtual ~LogSink() = default;
    /// `line` carries no trailing newline.
    virtual void writeLine(LogStream stream, std::string_view line) = 0;
};

/// Installs `sink` (nullptr: the console) and returns the one it replaces.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);
std::shared_ptr<LogSink> consoleLogSink();

/// Writes one line to standard output. Never call this on a real-time thread:
/// it locks and allocates (a debug assertion catches it).
void logLine(std::string_view line);
/// Writes one line to standard error.
void logErrorLine(std::string_view line);

}  // namespace platform
