#include "BrellinFuzzmoor/Version.h"
#include "Platform/Log.h"

#include <string>

int main() {
    // The window and the audio path are not here yet: report and leave.
    platform::logLine("[FuzzmoorBuilder] " + std::string(fuzzmoor::applicationName) + " " +
                      std::string(fuzzmoor::applicationVersion()) + " started; no window or audio yet");
    return 0;
}
