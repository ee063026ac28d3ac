#pragma once
// The error of writing a live parameter by name.
#include <stdexcept>
#include <string>

namespace brellin {

class ParameterUpdateError : public std::runtime_error {
public:
    enum class Kind { keyNotFound };

    /// No live parameter is registered under `name` (or the entry is not a live value).
    static ParameterUpdateError keyNotFound(std::string name) {
        std::string text = "keyNotFound(\"" + name + "\")";
        return ParameterUpdateError(Kind::keyNotFound, std::move(name), text);
    }

    Kind kind() const { return _kind; }
    const std::string& name() const { return _name; }

private:
    ParameterUpdateError(Kind kind, std::string name, const std::string& text)
        : std::runtime_error(text), _kind(kind), _name(std::move(name)) {}

    Kind _kind;
    std::string _name;
};

}  // namespace brellin
