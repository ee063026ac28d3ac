#pragma once
// The sox package's command-line tools, run as a peer reads our files: what
// they print and how they exit.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fuzzmoor::test {

struct CommandOutput {
    int status = -1;
    std::string text;
};

/// Runs `command` through the shell: its standard output (with its error
/// output too when `withErrors`), and its exit status.
inline CommandOutput runCommand(const std::string& command, bool withErrors) {
    CommandOutput output;
    FILE* pipe = ::popen((command + (withErrors ? " 2>&1" : "")).c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.text.append(buffer, n);
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

/// What `soxi -<flag>` prints for `file`, without the line end.
inline std::string soxi(const char* flag, const std::filesystem::path& file) {
    // A warning on the error output (sox wants the optional extension of a
    // float file's format chunk) is no part of the answer.
    const CommandOutput output = runCommand(std::string("soxi -") + flag + " " + quoted(file), false);
    EXPECT_EQ(output.status, 0) << output.text;
    std::string text = output.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

/// The value after `label` on its line of `sox ... stats`, or NaN.
inline double statsValue(const std::string& stats, const std::string& label) {
    std::istringstream lines(stats);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) != 0) continue;
        std::size_t at = line.find_first_not_of(' ', label.size());
        if (at == std::string::npos) break;
        double value = 0.0;
        const auto parsed = std::from_chars(line.data() + at, line.data() + line.size(), value);
        if (parsed.ec == std::errc()) return value;
    }
    return std::nan("");
}

}  // namespace fuzzmoor::test
