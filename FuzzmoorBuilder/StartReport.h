#pragma once
// What the application says as it starts, in words: which audio backends it
// passed over and why, an environment setting that names no backend, where
// the rig plays (the JACK client it opened included), and why the engine
// could not start. One line each; the delegate and `main` print them.
#include <exception>
#include <string>
#include <vector>

namespace brellin {
class CoreAudioDriver;
}

namespace platform {
class AudioDeviceBackend;
struct AudioBackendChoice;
}  // namespace platform

namespace fuzzmoor {

/// The lines the backend choice leads to: the forced name that names no
/// backend, with the valid names; the backends tried before the one chosen,
/// each with why it was passed over. None when the first one tried plays.
std::vector<std::string> audioChoiceLines(const platform::AudioBackendChoice& choice);

/// The line of a started engine: its rate, and the backend (the JACK client
/// by name, and that its asked-for name was taken) or the null device.
std::string startLine(brellin::CoreAudioDriver& driver, double sampleRate);

/// The Start button's alert for `error` as one line: its title, then its
/// text. A backend that found no device at all says why.
std::string startFailureLine(const std::exception& error, platform::AudioDeviceBackend& backend);

/// The line of a process that cannot make the descriptors its main loop
/// needs (`reason` is the system's text).
std::string noDescriptorsLine(const std::string& reason);

}  // namespace fuzzmoor
