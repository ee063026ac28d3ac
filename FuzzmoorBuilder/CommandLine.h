#pragma once
// What the command line asks for, read before any device is touched: run
// (with or without a window, with documents to open), print the usage or the
// version, or refuse an argument it does not know.
#include <string>
#include <vector>

namespace fuzzmoor {

struct CommandLine {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    bool headless = false;
    /// The argument refused, for the message.
    std::string refused;
    /// Documents to open (arguments that name something that exists), as given.
    std::vector<std::string> documents;

    static CommandLine parse(const std::vector<std::string>& arguments);
};

/// The --help text: the options, the environment variables that pick the
/// audio and MIDI systems with their values, and where the rig is kept.
std::string usageText();
/// The --version line: the application's name and version.
std::string versionText();

}  // namespace fuzzmoor
