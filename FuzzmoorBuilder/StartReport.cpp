/*
 * Puts the backend choice, the started driver or the start's error into printable lines. Each
 * function returns its text and leaves the printing to the caller, and each line opens with the
 * same prefix. Display names come from the platform, while the driver and its backend are asked
 * for the client's name and the reason for a failure.
 */
#include "FuzzmoorBuilder/StartReport.h"

#include "BrellinFuzzmoor/Session/EngineStartAlert.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/Jack/JackClientHost.h"

namespace fuzzmoor {

namespace {

constexpr const char* logPrefix = "[FuzzmoorBuilder] ";
constexpr const char* nullBackendName = "null";

/// A rate as the alerts write it: a whole number, the fraction dropped.
std::string wholeHertz(double rate) { return std::to_string(brellin::saturatingInt64(rate)); }

}  // namespace

std::vector<std::string> audioChoiceLines(const platform::AudioBackendChoice& choice) {
    std::vector<std::string> lines;
    // Separate from the list below: a wrong forced name and backends passed over can both be
    // reported, the wrong name first.
    if (choice.unknownForcedName)
        lines.push_back(std::string(logPrefix) + "FUZZMOOR_AUDIO_BACKEND names no audio backend (\"" +
                        *choice.unknownForcedName + "\"); the valid names are " +
                        platform::listedNames(platform::audioBackendNames()) + ".");
    if (!choice.passedOver.empty()) {
        std::string line = std::string(logPrefix) + "Audio backends tried: ";
        for (std::size_t i = 0; i < choice.passedOver.size(); ++i) {
            const auto& passed = choice.passedOver[i];
            // The separator goes before each entry but the first, so two entries read "A: reason;
            // B: other reason" and the full stop is added once, after the loop.
            line += (i > 0 ? "; " : "") + platform::audioBackendDisplayName(passed.name) + ": " + passed.reason;
        }
        lines.push_back(line + ".");
    }
    return lines;
}

std::string startLine(brellin::CoreAudioDriver& driver, double sampleRate) {
    const std::string introduction =
        std::string(logPrefix) + std::string(applicationName) + " " + std::string(applicationVersion());
    const std::string backend = driver.backend().name();
    // The null device plays no sound, so its line says that and leaves out the rate and the
    // client.
    if (backend == nullBackendName)
        return introduction + ": no audio device found, running on the null device (no sound); Ctrl+C quits.";
    std::string where = platform::audioBackendDisplayName(backend);
    // An empty client name leaves just the backend's display name in the line.
    if (const std::string client = driver.streamClientName(); !client.empty()) {
        where += " as client \"" + client + "\"";
        // JACK numbers a name another program holds already.
        const auto host = driver.backend().jackClientHost();
        // Asked for "Rig" and given "Rig-01", the line reads: as client "Rig-01" ("Rig" is taken).
        // When the two names match, nothing is added.
        if (host && host->options().clientName != client)
            where += " (\"" + host->options().clientName + "\" is taken)";
    }
    return introduction + " playing through " + where + " at " + wholeHertz(sampleRate) + " Hz; Ctrl+C quits.";
}

std::string startFailureLine(const std::exception& error, platform::AudioDeviceBackend& backend) {
    // Starts from the alert's own wording, so the title stays the same whatever happens to the
    // text below.
    EngineStartAlert alert = engineStartAlert(error);
    // A backend that found no device at all says why, in words.
    if (const auto* device = dynamic_cast<const brellin::CoreAudioError*>(&error);
        device != nullptr && device->kind() == brellin::CoreAudioError::Kind::componentNotFound) {
        // An empty reason keeps the alert's text. Other kinds of error never get this far, since
        // the cast or the kind check stops them.
        if (const std::string reason = backend.unavailableReason(); !reason.empty())
            alert.text = platform::audioBackendDisplayName(backend.name()) + ": " + reason + ".";
    }
    return std::string(logPrefix) + alert.title + ": " + alert.text;
}

std::string noDescriptorsLine(const std::string& reason) {
    return std::string(logPrefix) + "Cannot start: the process has no file descriptor left for its main loop (" +
           reason + "); raise the limit (ulimit -n) and start again.";
}

}  // namespace fuzzmoor
