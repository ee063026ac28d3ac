#pragma once
// The errors of the device driver's setup and start. Status cases carry the
// backend's code of the call that failed (negative; for RtAudio, minus its
// error type), 0 where no call failed.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class CoreAudioError : public std::runtime_error {
public:
    enum class Kind {
        instantiationFailed,
        enableIOFailed,
        streamFormatFailed,
        maxFramesFailed,
        callbackInstallFailed,
        initFailed,
        startFailed,
        aggregateDeviceCreationFailed,
        sampleRateMismatch,
        deviceSetupFailed,
        componentNotFound,
    };

    static CoreAudioError instantiationFailed(std::int32_t status);
    static CoreAudioError enableIOFailed(std::int32_t status);
    static CoreAudioError streamFormatFailed(std::int32_t status);
    static CoreAudioError maxFramesFailed(std::int32_t status);
    static CoreAudioError callbackInstallFailed(std::int32_t status);
    static CoreAudioError initFailed(std::int32_t status);
    static CoreAudioError startFailed(std::int32_t status);
    static CoreAudioError aggregateDeviceCreationFailed(std::int32_t status);
    static CoreAudioError sampleRateMismatch(double requested, double deviceRate);
    static CoreAudioError deviceSetupFailed(std::string message);
    static CoreAudioError componentNotFound();

    Kind kind() const { return _kind; }
    /// The status cases: the failing call's code. 0 for the other cases.
    std::int32_t status() const { return _status; }
    /// sampleRateMismatch: the engine's rate and the device's.
    double requested() const { return _requested; }
    double deviceRate() const { return _deviceRate; }
    /// deviceSetupFailed: its text (also what() gives); empty otherwise.
    const std::string& message() const { return _message; }

    /// Same case, same payload.
    friend bool operator==(const CoreAudioError& a, const CoreAudioError& b) {
        return a._kind == b._kind && a._status == b._status && a._requested == b._requested &&
               a._deviceRate == b._deviceRate && a._message == b._message;
    }

private:
    CoreAudioError(Kind kind, const std::string& text, std::int32_t status, double requested, double deviceRate,
                   std::string message);

    static CoreAudioError withStatus(Kind kind, const char* what, std::int32_t status);

    Kind _kind;
    std::int32_t _status = 0;
    double _requested = 0.0;
    double _deviceRate = 0.0;
    std::string _message;
};

}  // namespace brellin
