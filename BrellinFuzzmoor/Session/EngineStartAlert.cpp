/*
 * Turns the exception of a failed engine start into an alert's title and text; engineStartAlert
 * sorts it by type and kind and hands a rate mismatch to sampleRateMismatchAlert.
 */
#include "BrellinFuzzmoor/Session/EngineStartAlert.h"

#include "BrellinSynth/Drivers/CoreAudioError.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace fuzzmoor {

namespace {

std::string wholeHertz(double rate) { return std::to_string(brellin::saturatingInt64(rate)); }

}  // namespace

EngineStartAlert sampleRateMismatchAlert(double requested, double deviceRate) {
    const std::string device = wholeHertz(deviceRate);
    return {"Sample Rate Mismatch", "Requested " + wholeHertz(requested) + " Hz, but the hardware is running at " +
                                        device + " Hz. Set the sample rate to " + device + " Hz and start again."};
}

EngineStartAlert engineStartAlert(const std::exception& error) {
    // The kind is checked as well as the type, since the two rates matter for a mismatch alone;
    // another device error falls through to the general text with its own description.
    if (const auto* device = dynamic_cast<const brellin::CoreAudioError*>(&error);
        device != nullptr && device->kind() == brellin::CoreAudioError::Kind::sampleRateMismatch)
        return sampleRateMismatchAlert(device->requested(), device->deviceRate());
    return {"Couldn\u2019t Start Engine",
            std::string("The engine could not start with the chosen configuration: ") + error.what()};
}

}  // namespace fuzzmoor
