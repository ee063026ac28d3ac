#pragma once
// One argument of an OSC message: a plain value of eight cases, in their wire
// order. Handlers read the payload of the case they expect through the three
// typed accessors, which never convert between cases.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brellin {

class OSCArgument {
public:
    // The cases, in the order of their index.
    struct Int32 {
        std::int32_t value;
    };
    struct Float32 {
        float value;
    };
    struct String {
        std::string value;
    };
    struct Blob {
        std::vector<std::uint8_t> bytes;
    };
    struct Bool {
        bool value;
    };
    /// An OSC time tag, carried without interpretation.
    struct Timetag {
        std::uint32_t high, low;
    };
    struct Nil {};
    struct Impulse {};

    using Value = std::variant<Int32, Float32, String, Blob, Bool, Timetag, Nil, Impulse>;
    template <class T>
    static constexpr bool isCase = std::is_same_v<T, Int32> || std::is_same_v<T, Float32> ||
                                   std::is_same_v<T, String> || std::is_same_v<T, Blob> || std::is_same_v<T, Bool> ||
                                   std::is_same_v<T, Timetag> || std::is_same_v<T, Nil> || std::is_same_v<T, Impulse>;

    /// The case, numbered as Value's alternatives.
    enum class Kind : std::uint8_t { int32, float32, string, blob, bool_, timetag, nil, impulse };

    /// nil, so that arguments can sit in preallocated storage.
    OSCArgument() : _value(Nil{}) {}
    OSCArgument(Value value) : _value(std::move(value)) {}
    /// From one of the case structs above, and nothing else.
    template <class Case>
        requires isCase<std::remove_cvref_t<Case>>
    OSCArgument(Case&& c) : _value(std::forward<Case>(c)) {}

    static OSCArgument int32(std::int32_t value) { return Int32{value}; }
    static OSCArgument float32(float value) { return Float32{value}; }
    static OSCArgument string(std::string value) { return String{std::move(value)}; }
    static OSCArgument blob(std::vector<std::uint8_t> bytes) { return Blob{std::move(bytes)}; }
    static OSCArgument bool_(bool value) { return Bool{value}; }
    static OSCArgument timetag(std::uint32_t high, std::uint32_t low) { return Timetag{high, low}; }
    static OSCArgument nil() { return Nil{}; }
    static OSCArgument impulse() { return Impulse{}; }

    Kind kind() const noexcept { return static_cast<Kind>(_value.index()); }
    const Value& value() const noexcept { return _value; }
    /// The payload when the argument is that case, else null.
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&_value);
    }

    /// The payload of an int32 argument; nothing for every other case.
    std::optional<std::int32_t> intValue() const noexcept;
    /// The payload of a float32 argument; nothing for every other case.
    std::optional<float> floatValue() const noexcept;
    /// The text of a string argument, viewed in place (valid while the
    /// argument lives); nothing for every other case, a blob of text included.
    std::optional<std::string_view> stringValue() const noexcept;

    /// The tag character of the argument in a type-tag string.
    char typeTag() const noexcept;

    /// "int32(7)", "float32(0.5)", "string(\"abc\")", "blob(2 bytes: 01 FF)",
    /// "bool(true)", "timetag(1, 2)", "nil", "impulse": for logs and test failures.
    std::string description() const;

    /// Same case and equal payloads: a float32 by value (a NaN equals
    /// nothing), a string as Unicode text (canonically equivalent texts are
    /// equal), a blob by its bytes, a time tag by both fields.
    friend bool operator==(const OSCArgument& a, const OSCArgument& b);

private:
    Value _value;
};

std::ostream& operator<<(std::ostream& out, const OSCArgument& argument);

}  // namespace brellin
