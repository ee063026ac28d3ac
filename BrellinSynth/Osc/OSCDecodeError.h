#pragma once
// Why bytes received as OSC are not a message. what() is the text form used
// in log lines: the case name, and for an unknown type tag the character in
// double quotes inside parentheses ("unknownTypeTag(\"x\")").
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class OSCDecodeError : public std::runtime_error {
public:
    enum class Kind { unknownTypeTag, insufficientData, invalidString, invalidBundle };

    /// `tag` is the refused character's code point.
    static OSCDecodeError unknownTypeTag(char32_t tag) { return {Kind::unknownTypeTag, tag}; }
    static OSCDecodeError insufficientData() { return {Kind::insufficientData, 0}; }
    static OSCDecodeError invalidString() { return {Kind::invalidString, 0}; }
    static OSCDecodeError invalidBundle() { return {Kind::invalidBundle, 0}; }

    Kind kind() const { return _kind; }
    /// The refused character of unknownTypeTag; 0 for the other cases.
    char32_t typeTag() const { return _typeTag; }

    /// The text form, as what() gives it. A tag outside printable ASCII is
    /// written as its code point ("\\u{E9}"), and a quote or a backslash with
    /// a backslash before it, so that a hostile byte never reaches a log line raw.
    static std::string describe(Kind kind, char32_t typeTag);

    friend bool operator==(const OSCDecodeError& a, const OSCDecodeError& b) {
        return a._kind == b._kind && a._typeTag == b._typeTag;
    }

private:
    OSCDecodeError(Kind kind, char32_t typeTag)
        : std::runtime_error(describe(kind, typeTag)),
          _kind(kind),
          _typeTag(kind == Kind::unknownTypeTag ? typeTag : 0) {}

    Kind _kind;
    char32_t _typeTag;
};

}  // namespace brellin
