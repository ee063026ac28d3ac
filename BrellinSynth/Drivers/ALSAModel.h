#pragma once
// The failure model of a direct ALSA playback/capture backend, kept as data:
// what can go wrong while opening, negotiating, preparing and transferring,
// and what a render loop does after one transfer call. No driver here talks
// to ALSA; a backend that does reports through these types.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class ALSAError : public std::runtime_error {
public:
    enum class Kind {
        playbackDeviceOpenFailed,
        captureDeviceOpenFailed,
        parameterNegotiationFailed,
        prepareFailed,
        transferFailed,
        notConfigured,
        renderThreadDidNotExit,
        renderLoopPreconditionFailed,
    };

    static ALSAError playbackDeviceOpenFailed(std::string device, int code);
    static ALSAError captureDeviceOpenFailed(std::string device, int code);
    static ALSAError parameterNegotiationFailed(std::string stream, int code);
    static ALSAError prepareFailed(std::string stream, int code);
    static ALSAError transferFailed(std::string stream, int code);
    static ALSAError notConfigured();
    static ALSAError renderThreadDidNotExit();
    static ALSAError renderLoopPreconditionFailed();

    Kind kind() const { return _kind; }
    /// The device name for the open failures, the stream name ("playback",
    /// "capture") for the others; empty for the cases without payload.
    const std::string& subject() const { return _subject; }
    /// The (negative) ALSA result of the failing call; 0 without payload.
    int code() const { return _code; }

    friend bool operator==(const ALSAError& a, const ALSAError& b) {
        return a._kind == b._kind && a._subject == b._subject && a._code == b._code;
    }

private:
    ALSAError(Kind kind, std::string subject, int code);

    Kind _kind;
    std::string _subject;
    int _code;
};

/// What a render loop does after one frame-transfer call.
class ALSARecoveryAction {
public:
    enum class Kind { transferred, interrupted, wouldBlock, recover, fail };

    static constexpr ALSARecoveryAction transferred(std::int64_t frames) { return {Kind::transferred, frames}; }
    static constexpr ALSARecoveryAction interrupted() { return {Kind::interrupted, 0}; }
    static constexpr ALSARecoveryAction wouldBlock() { return {Kind::wouldBlock, 0}; }
    static constexpr ALSARecoveryAction recover() { return {Kind::recover, 0}; }
    static constexpr ALSARecoveryAction fail() { return {Kind::fail, 0}; }

    /// From the result of a transfer call: frames moved (0 or more), or a
    /// negated errno. EINTR retries, EAGAIN waits, EPIPE (an over- or
    /// underrun) and ESTRPIPE (a suspended stream) recover, the rest fail.
    static ALSARecoveryAction classify(std::int64_t result);

    constexpr Kind kind() const { return _kind; }
    /// The frames moved; 0 for every other case.
    constexpr std::int64_t frames() const { return _frames; }

    friend constexpr bool operator==(const ALSARecoveryAction&, const ALSARecoveryAction&) = default;

private:
    constexpr ALSARecoveryAction(Kind kind, std::int64_t frames) : _kind(kind), _frames(frames) {}

    Kind _kind;
    std::int64_t _frames;
};

/// "transferred(5)", "recover", ... for test messages and logs.
std::string toString(const ALSARecoveryAction& action);

}  // namespace brellin
