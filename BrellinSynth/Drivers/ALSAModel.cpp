/*
 * Turns ALSA failures into exceptions with a readable message, and transfer results into the next
 * step for a render loop. Each named factory fixes the kind of an ALSAError, and the private
 * constructor builds its text through describe. Separately, classify maps a raw transfer result to
 * an ALSARecoveryAction, which toString can print.
 */
#include "BrellinSynth/Drivers/ALSAModel.h"

#include <utility>

namespace brellin {
namespace {

// The ALSA results a transfer call can return that a loop must tell apart.
constexpr std::int64_t interruptedResult = -4;   // -EINTR
// These are Linux errno values, negated as ALSA returns them. Other systems number some
// differently: EAGAIN is 35 on macOS.
constexpr std::int64_t wouldBlockResult = -11;   // -EAGAIN
constexpr std::int64_t xrunResult = -32;         // -EPIPE
constexpr std::int64_t suspendedResult = -86;    // -ESTRPIPE

// The last three kinds leave the tail out, since their factories carry no subject and a code of 0.
std::string describe(ALSAError::Kind kind, const std::string& subject, int code) {
    const std::string tail = " (" + subject + ", code " + std::to_string(code) + ")";
    switch (kind) {
        case ALSAError::Kind::playbackDeviceOpenFailed: return "Cannot open the ALSA playback device" + tail;
        case ALSAError::Kind::captureDeviceOpenFailed: return "Cannot open the ALSA capture device" + tail;
        case ALSAError::Kind::parameterNegotiationFailed: return "ALSA hardware parameters refused" + tail;
        case ALSAError::Kind::prepareFailed: return "Cannot prepare the ALSA stream" + tail;
        case ALSAError::Kind::transferFailed: return "ALSA transfer failed" + tail;
        case ALSAError::Kind::notConfigured: return "The ALSA backend is not configured";
        case ALSAError::Kind::renderThreadDidNotExit: return "The ALSA render thread did not exit";
        case ALSAError::Kind::renderLoopPreconditionFailed: return "The ALSA render loop started without its streams";
    }
    // Reached only if kind holds a value outside the enumerators; a new kind needs its own case
    // above.
    return "ALSA error";
}

}  // namespace

// The base class is initialized first, so describe reads subject before it is moved into _subject.
ALSAError::ALSAError(Kind kind, std::string subject, int code)
    : std::runtime_error(describe(kind, subject, code)), _kind(kind), _subject(std::move(subject)), _code(code) {}

ALSAError ALSAError::playbackDeviceOpenFailed(std::string device, int code) {
    return {Kind::playbackDeviceOpenFailed, std::move(device), code};
}
ALSAError ALSAError::captureDeviceOpenFailed(std::string device, int code) {
    return {Kind::captureDeviceOpenFailed, std::move(device), code};
}
ALSAError ALSAError::parameterNegotiationFailed(std::string stream, int code) {
    return {Kind::parameterNegotiationFailed, std::move(stream), code};
}
ALSAError ALSAError::prepareFailed(std::string stream, int code) { return {Kind::prepareFailed, std::move(stream), code}; }
ALSAError ALSAError::transferFailed(std::string stream, int code) {
    return {Kind::transferFailed, std::move(stream), code};
}
ALSAError ALSAError::notConfigured() { return {Kind::notConfigured, {}, 0}; }
ALSAError ALSAError::renderThreadDidNotExit() { return {Kind::renderThreadDidNotExit, {}, 0}; }
ALSAError ALSAError::renderLoopPreconditionFailed() { return {Kind::renderLoopPreconditionFailed, {}, 0}; }

// A result of 256 gives transferred(256), and 0 also counts as a transfer, one that moved nothing.
// -32 gives recover, and an unlisted value such as -5 gives fail. The action does not keep the
// negative result, so a caller that wants to report it in an ALSAError must hold on to it.
ALSARecoveryAction ALSARecoveryAction::classify(std::int64_t result) {
    if (result >= 0) return transferred(result);
    switch (result) {
        case interruptedResult: return interrupted();
        case wouldBlockResult: return wouldBlock();
        case xrunResult:
        case suspendedResult: return recover();
        default: return fail();
    }
}

// Only transferred prints its frame count, because the other kinds hold 0 there.
std::string toString(const ALSARecoveryAction& action) {
    switch (action.kind()) {
        case ALSARecoveryAction::Kind::transferred: return "transferred(" + std::to_string(action.frames()) + ")";
        case ALSARecoveryAction::Kind::interrupted: return "interrupted";
        case ALSARecoveryAction::Kind::wouldBlock: return "wouldBlock";
        case ALSARecoveryAction::Kind::recover: return "recover";
        case ALSARecoveryAction::Kind::fail: return "fail";
    }
    return "?";
}

}  // namespace brellin
