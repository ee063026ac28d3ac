/*
 * Reads, prints and compares an OSC argument by switching on its kind, which is the index of the
 * variant's active alternative. Each branch dereferences as<T>() unchecked, which holds only while
 * Kind and the alternatives of Value keep the same order. The typed accessors test the pointer
 * instead and give nullopt for another case.
 */
#include "BrellinSynth/Osc/OSCArgument.h"

#include "Platform/UnicodeText.h"

#include <cstdio>
#include <ostream>

namespace brellin {

std::optional<std::int32_t> OSCArgument::intValue() const noexcept {
    if (const auto* c = as<Int32>()) return c->value;
    return std::nullopt;
}

std::optional<float> OSCArgument::floatValue() const noexcept {
    if (const auto* c = as<Float32>()) return c->value;
    return std::nullopt;
}

std::optional<std::string_view> OSCArgument::stringValue() const noexcept {
    if (const auto* c = as<String>()) return std::string_view(c->value);
    return std::nullopt;
}

char OSCArgument::typeTag() const noexcept {
    switch (kind()) {
    case Kind::int32: return 'i';
    case Kind::float32: return 'f';
    case Kind::string: return 's';
    case Kind::blob: return 'b';
    // A bool has no single tag: its value is the tag itself, so true and false differ here.
    case Kind::bool_: return as<Bool>()->value ? 'T' : 'F';
    case Kind::timetag: return 't';
    case Kind::nil: return 'N';
    case Kind::impulse: break;
    }
    return 'I';
}

std::string OSCArgument::description() const {
    char text[64];
    switch (kind()) {
    case Kind::int32: return "int32(" + std::to_string(as<Int32>()->value) + ")";
    case Kind::float32:
        // Nine significant digits tell any two float32 values apart: 0.1f prints as 0.100000001.
        std::snprintf(text, sizeof text, "float32(%.9g)", static_cast<double>(as<Float32>()->value));
        return text;
    case Kind::string: return "string(\"" + as<String>()->value + "\")";
    case Kind::blob: {
        const auto& bytes = as<Blob>()->bytes;
        std::string out = "blob(" + std::to_string(bytes.size()) + " bytes";
        // At most 16 bytes are shown, though the count is the full size: 20 bytes give 16 pairs
        // and " ...", an empty blob "blob(0 bytes)".
        for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
            std::snprintf(text, sizeof text, "%s%02X", i == 0 ? ": " : " ", bytes[i]);
            out += text;
        }
        return out + (bytes.size() > 16 ? " ...)" : ")");
    }
    case Kind::bool_: return as<Bool>()->value ? "bool(true)" : "bool(false)";
    case Kind::timetag:
        return "timetag(" + std::to_string(as<Timetag>()->high) + ", " + std::to_string(as<Timetag>()->low) + ")";
    case Kind::nil: return "nil";
    case Kind::impulse: break;
    }
    return "impulse";
}

bool operator==(const OSCArgument& a, const OSCArgument& b) {
    // Must come first: the branches below read b as a's case, and as() would be null for another
    // one. It also keeps int32(1) unequal to float32(1).
    if (a.kind() != b.kind()) return false;
    using Kind = OSCArgument::Kind;
    switch (a.kind()) {
    case Kind::int32: return a.as<OSCArgument::Int32>()->value == b.as<OSCArgument::Int32>()->value;
    case Kind::float32: return a.as<OSCArgument::Float32>()->value == b.as<OSCArgument::Float32>()->value;
    // Equal strings may differ in bytes: U+00E9 equals "e" followed by U+0301.
    case Kind::string: return platform::canonicallyEqual(a.as<OSCArgument::String>()->value, b.as<OSCArgument::String>()->value);
    case Kind::blob: return a.as<OSCArgument::Blob>()->bytes == b.as<OSCArgument::Blob>()->bytes;
    case Kind::bool_: return a.as<OSCArgument::Bool>()->value == b.as<OSCArgument::Bool>()->value;
    case Kind::timetag: {
        const auto* x = a.as<OSCArgument::Timetag>();
        const auto* y = b.as<OSCArgument::Timetag>();
        return x->high == y->high && x->low == y->low;
    }
    case Kind::nil:
    // These two carry no payload, so the same kind is enough.
    case Kind::impulse: break;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const OSCArgument& argument) { return out << argument.description(); }

}  // namespace brellin
