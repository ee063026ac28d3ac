/*
 * Builds the exceptions that the device driver's setup and start throw. Each public factory fixes
 * the kind and the text, and all of them end in the private constructor, which hands the text to
 * std::runtime_error for what() and keeps the payload in fields. The kinds that carry a backend
 * code go through withStatus; the others pass status 0. Equality compares kind and payload but not
 * the text, so rewording a message leaves comparisons unchanged.
 */
#include "BrellinSynth/Drivers/CoreAudioError.h"

#include "Platform/NumberText.h"

#include <utility>

namespace brellin {

CoreAudioError::CoreAudioError(Kind kind, const std::string& text, std::int32_t status, double requested,
                               double deviceRate, std::string message)
    : std::runtime_error(text),
      _kind(kind),
      _status(status),
      _requested(requested),
      _deviceRate(deviceRate),
      _message(std::move(message)) {}

// Appends the code to the text, so it shows in what() as well as in status(): startFailed(-3)
// reads "The audio device could not be started (status -3)". The rates stay 0 and message() stays
// empty.
CoreAudioError CoreAudioError::withStatus(Kind kind, const char* what, std::int32_t status) {
    return CoreAudioError(kind, std::string(what) + " (status " + std::to_string(status) + ")", status, 0.0, 0.0, {});
}

CoreAudioError CoreAudioError::instantiationFailed(std::int32_t status) {
    return withStatus(Kind::instantiationFailed, "The audio device stream could not be created", status);
}

CoreAudioError CoreAudioError::enableIOFailed(std::int32_t status) {
    return withStatus(Kind::enableIOFailed, "The audio device could not be selected for input and output", status);
}

CoreAudioError CoreAudioError::streamFormatFailed(std::int32_t status) {
    return withStatus(Kind::streamFormatFailed, "The audio device refused the stream format", status);
}

CoreAudioError CoreAudioError::maxFramesFailed(std::int32_t status) {
    return withStatus(Kind::maxFramesFailed, "The audio device refused the period size", status);
}

CoreAudioError CoreAudioError::callbackInstallFailed(std::int32_t status) {
    return withStatus(Kind::callbackInstallFailed, "The audio callback could not be installed", status);
}

CoreAudioError CoreAudioError::initFailed(std::int32_t status) {
    return withStatus(Kind::initFailed, "The audio device could not be initialised", status);
}

CoreAudioError CoreAudioError::startFailed(std::int32_t status) {
    return withStatus(Kind::startFailed, "The audio device could not be started", status);
}

CoreAudioError CoreAudioError::aggregateDeviceCreationFailed(std::int32_t status) {
    return withStatus(Kind::aggregateDeviceCreationFailed,
                      "The default output and input devices could not be opened as one pair", status);
}

// The text names the device's rate first, while the payload keeps the parameter order: for (48000,
// 44100), requested() is 48000 and deviceRate() is 44100.
CoreAudioError CoreAudioError::sampleRateMismatch(double requested, double deviceRate) {
    return CoreAudioError(Kind::sampleRateMismatch,
                          "The audio device runs at " + platform::formatShortestDouble(deviceRate) +
                              " Hz, not at the engine's " + platform::formatShortestDouble(requested) + " Hz",
                          0, requested, deviceRate, {});
}

CoreAudioError CoreAudioError::deviceSetupFailed(std::string message) {
    // The copy has to precede the move: the constructor takes the text by reference, so passing
    // message for both would read it after it had been moved from.
    const std::string text = message;
    return CoreAudioError(Kind::deviceSetupFailed, text, 0, 0.0, 0.0, std::move(message));
}

CoreAudioError CoreAudioError::componentNotFound() {
    return CoreAudioError(Kind::componentNotFound, "The audio backend offers no device", 0, 0.0, 0.0, {});
}

}  // namespace brellin
