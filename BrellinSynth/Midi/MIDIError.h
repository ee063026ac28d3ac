#pragma once
// What the engine's MIDI client fails with. what() is the text form used in
// log lines: the case name, with the platform status in parentheses for the
// four cases that carry one ("clientCreateFailed(-2)", "notStarted").
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class MIDIError : public std::runtime_error {
public:
    enum class Kind {
        clientCreateFailed,
        portCreateFailed,
        virtualPortFailed,
        sendFailed,
        notStarted,
        alreadyStarted,
        /// Raised by no operation of the client; kept so callers can name it.
        threadDidNotExit,
    };

    static MIDIError clientCreateFailed(std::int32_t status) { return {Kind::clientCreateFailed, status}; }
    static MIDIError portCreateFailed(std::int32_t status) { return {Kind::portCreateFailed, status}; }
    static MIDIError virtualPortFailed(std::int32_t status) { return {Kind::virtualPortFailed, status}; }
    static MIDIError sendFailed(std::int32_t status) { return {Kind::sendFailed, status}; }
    static MIDIError notStarted() { return {Kind::notStarted, 0}; }
    static MIDIError alreadyStarted() { return {Kind::alreadyStarted, 0}; }
    static MIDIError threadDidNotExit() { return {Kind::threadDidNotExit, 0}; }

    Kind kind() const { return _kind; }
    /// The platform's status for the first four cases, 0 for the others.
    std::int32_t status() const { return _status; }
    bool carriesStatus() const { return _kind <= Kind::sendFailed; }

    /// The text form, as what() gives it.
    static std::string describe(Kind kind, std::int32_t status);

    friend bool operator==(const MIDIError& a, const MIDIError& b) {
        return a._kind == b._kind && a._status == b._status;
    }

private:
    MIDIError(Kind kind, std::int32_t status)
        : std::runtime_error(describe(kind, status)), _kind(kind), _status(kind <= Kind::sendFailed ? status : 0) {}

    Kind _kind;
    std::int32_t _status;
};

}  // namespace brellin
