/*
 * Sends what libasound and libjack would print themselves to the log instead. Two handlers, one
 * for each library's callback shape, ask the same cached switch and turn a message into one log
 * entry. The routing installs them once in a process.
 */
#include "Platform/Audio/LibraryMessages.h"

#include "Platform/Log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {

// Any value but exactly "1" means off, and later changes to the environment go unnoticed.
bool& shown() {
    static bool value = [] {
        const char* setting = std::getenv("FUZZMOOR_DEBUG_AUDIO");
        return setting != nullptr && std::strcmp(setting, "1") == 0;
    }();
    return value;
}

void alsaLine(const char* file, int line, const char* function, int error, const char* format, ...) {
    if (!shown()) return;
    // Longer messages are cut to 511 characters plus the terminator.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string entry = std::string("[ALSA lib] ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                        (function ? function : "?") + ") " + text;
    if (error != 0) entry += std::string(": ") + snd_strerror(error);
    logErrorLine(entry);
}

void jackLine(const char* text) {
    if (shown()) logErrorLine(std::string("[JACK] ") + (text ? text : ""));
}

}  // namespace

void routeAudioLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        shown();
        snd_lib_error_set_handler(&alsaLine);
        jack_set_error_function(&jackLine);
        jack_set_info_function(&jackLine);
    });
}

bool showsAudioLibraryMessages() { return shown(); }

}  // namespace platform
