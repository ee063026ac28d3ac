#include "Platform/Precondition.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform {

void preconditionFailure(std::string_view message, std::source_location where) {
    // Bypass the log sink: it may be the very thing in a bad state, and the
    // line must reach the terminal before abort() whatever a test installed.
    std::string line = "Precondition failed: ";
    line.append(message);
    line += " (";
    line += where.file_name();
    line += ':';
    line += std::to_string(where.line());
    line += ")\n";
    std::fflush(stdout);
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
    std::abort();
}

}  // namespace platform
