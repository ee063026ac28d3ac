#pragma once
// Thrown by the engine's sample-rate and channel-count setters: the only
// configuration changes made after construction, and only while stopped.
#include <stdexcept>
#include <string>

namespace brellin {

class SynthesisEngineConfigError : public std::runtime_error {
public:
    enum class Kind { invalidValue, engineIsRunning };

    /// `message` is the whole text, naming the value and what it had to be.
    static SynthesisEngineConfigError invalidValue(std::string message);
    static SynthesisEngineConfigError engineIsRunning();

    Kind kind() const { return _kind; }
    /// invalidValue: its message; engineIsRunning: empty.
    const std::string& message() const { return _message; }

private:
    SynthesisEngineConfigError(Kind kind, const std::string& text, std::string message)
        : std::runtime_error(text), _kind(kind), _message(std::move(message)) {}

    Kind _kind;
    std::string _message;
};

}  // namespace brellin
