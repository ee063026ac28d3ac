/*
 * Measures the time since the kernel started the process and logs it under a given label. The
 * start time comes from the process's stat line in clock ticks, the present from the boot clock,
 * and both are brought to milliseconds before they are subtracted. If a step fails there is no
 * value, and the report then prints nothing.
 */
#include "FuzzmoorBuilder/StartTiming.h"

#include "Platform/NumberText.h"
#include "Platform/Log.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fuzzmoor {

bool startTimingRequested() {
    const char* value = std::getenv("FUZZMOOR_START_TIMING");
    return value != nullptr && *value != '\0';
}

std::optional<double> millisecondsSinceProcessStart() {
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command's name may hold spaces: the fields are counted after its ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Skips the bracket and the space after it, so the first field read is number 3, where the
    // count below begins.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22, the start time in clock ticks since boot, is the 20th after the name.
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22) {
            const double ticks = std::strtod(field.c_str(), nullptr);
            const long perSecond = ::sysconf(_SC_CLK_TCK);
            timespec now{};
            // The start time is counted from boot with time asleep included, which CLOCK_BOOTTIME
            // matches and CLOCK_MONOTONIC would not.
            if (perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
            const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
            // With 100 ticks a second, a start at tick 5000 is 50000 ms after boot; at 50250 ms
            // the result is 250.
            return nowMs - ticks * 1000.0 / static_cast<double>(perSecond);
        }
    return std::nullopt;
}

void reportStartTiming(std::string_view what) {
    if (!startTimingRequested()) return;
    const std::optional<double> elapsed = millisecondsSinceProcessStart();
    if (!elapsed) return;
    platform::logLine("[FuzzmoorBuilder] " + std::string(what) + " after " + platform::formatFixed(*elapsed, 1) + " ms");
}

}  // namespace fuzzmoor
