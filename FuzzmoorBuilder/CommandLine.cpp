/*
 * Turns the arguments into a single value that says whether to run, print or refuse, and builds
 * the two texts that printing needs. Parsing is one pass from left to right that asks the file
 * system nothing but whether an argument exists. The usage text takes its backend names from the
 * same lists the platform's backend choice offers, and the rig's place from the standard folders.
 */
#include "FuzzmoorBuilder/CommandLine.h"

#include "BrellinFuzzmoor/Version.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/Midi/MidiBackendChoice.h"
#include "Platform/StandardFolders.h"

#include <filesystem>
#include <system_error>

namespace fuzzmoor {

namespace {
// The overload with an error code turns a failed lookup, such as a folder that may not be
// searched, into false instead of an exception, so parse refuses that argument.
bool pathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}
}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (const std::string& argument : arguments) {
        if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            // The first question asked is the one answered.
            if (line.action == Action::run) line.action = Action::help;
        } else if (argument == "--version") {
            // After "--version --help" the action is still version. The loop goes on all the same,
            // so an unknown argument further along still ends in a refusal.
            if (line.action == Action::run) line.action = Action::version;
        } else if (!argument.starts_with("-") && pathExists(argument)) {
            // Whether it reads as a document is the opening's to tell, with an alert.
            line.documents.push_back(argument);
        } else {
            // A refusal replaces an earlier help or version and ends the pass. Documents gathered
            // before it stay in the result, so the action has to be looked at first. A file whose
            // name begins with a dash ends up here too, unless it is written with a path, as in
            // "./-name".
            line.action = Action::refuse;
            line.refused = argument;
            return line;
        }
    }
    return line;
}

std::string usageText() {
    // Worked out from the environment alone: printing the usage creates no folder.
    const std::string rig = (platform::StandardFolders().applicationSupport() / "Fuzzmoor" / "autosave-rig.json").string();
    return "Usage: FuzzmoorBuilder [--headless] [--help] [--version] [FILE.fuzzmoor...]\n"
           "\n"
           "Plays the guitar input through the rig, in a window, from the press of\n"
           "Start. Without a display, or with --headless, it plays at once without a\n"
           "window until Ctrl+C. The rigs of each FILE are added to the rig library;\n"
           "while a window is open, a second start hands its files over to it.\n"
           "\n"
           "Options:\n"
           "  --headless  run without a window\n"
           "  --help      print this text and exit\n"
           "  --version   print the name and version and exit\n"
           "\n"
           "Environment:\n"
           "  FUZZMOOR_AUDIO_BACKEND  the audio system, one of " +
           platform::listedNames(platform::audioBackendNames()) +
           "\n"
           "                          (default: the first of them that answers)\n"
           "  FUZZMOOR_MIDI_BACKEND   the MIDI system, one of " +
           platform::listedNames(platform::midiBackendNames()) +
           "\n"
           "                          (default: the first of them that answers)\n"
           "\n"
           "The rig is kept in " +
           rig +
           ",\n"
           "saved at every quit and read at the next start.\n";
}

std::string versionText() {
    return std::string(applicationName) + " " + std::string(applicationVersion()) + "\n";
}

}  // namespace fuzzmoor
