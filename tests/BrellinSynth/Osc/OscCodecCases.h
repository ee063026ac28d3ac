#pragma once
// Messages and their exact wire bytes, written out by hand: the encoder's
// table, and seeds for the mutation fuzz.
#include "BrellinSynth/Osc/OSCMessage.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test::osc {

using Bytes = std::vector<std::uint8_t>;

/// The bytes of a string literal, its inner zero bytes included and the
/// terminating one left out.
template <std::size_t N>
std::vector<std::uint8_t> raw(const char (&text)[N]) {
    return std::vector<std::uint8_t>(text, text + N - 1);
}

inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A 32-bit field, big-endian.
inline std::vector<std::uint8_t> be32(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

/// A bundle holding `elements` (each a message's or a bundle's bytes), each
/// after its size; the time tag is "immediately".
inline std::vector<std::uint8_t> bundleOf(const std::vector<std::vector<std::uint8_t>>& elements) {
    std::vector<std::uint8_t> bytes = raw("#bundle\0\0\0\0\0\0\0\0\x01");
    for (const auto& element : elements) bytes = bytes + be32(static_cast<std::int64_t>(element.size())) + element;
    return bytes;
}

/// `levels` bundles, each inside the one before; the innermost holds `message`.
inline std::vector<std::uint8_t> nestedBundle(int levels, const std::vector<std::uint8_t>& message) {
    std::vector<std::uint8_t> bytes = bundleOf({message});
    for (int level = 1; level < levels; ++level) bytes = bundleOf({bytes});
    return bytes;
}

struct EncodingCase {
    const char* label;
    brellin::OSCMessage message;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<EncodingCase> encodingCases() {
    using A = brellin::OSCArgument;
    return {
        {"no arguments", {"/a", {}}, raw("/a\0\0,\0\0\0")},
        {"an address of four bytes takes four zeros", {"/abc", {}}, raw("/abc\0\0\0\0,\0\0\0")},
        {"int32 1", {"/i", {A::int32(1)}}, raw("/i\0\0,i\0\0\0\0\0\x01")},
        {"a negative int32", {"/i", {A::int32(-2)}}, raw("/i\0\0,i\0\0\xFF\xFF\xFF\xFE")},
        {"float32 1.0", {"/f", {A::float32(1.0f)}}, raw("/f\0\0,f\0\0\x3F\x80\0\0")},
        {"float32 -0.0", {"/f", {A::float32(-0.0f)}}, raw("/f\0\0,f\0\0\x80\0\0\0")},
        {"a quiet NaN", {"/f", {A::float32(std::numeric_limits<float>::quiet_NaN())}}, raw("/f\0\0,f\0\0\x7F\xC0\0\0")},
        {"a 5-byte blob", {"/b", {A::blob({1, 2, 3, 4, 5})}}, raw("/b\0\0,b\0\0\0\0\0\x05\x01\x02\x03\x04\x05\0\0\0")},
        {"a 4-byte blob", {"/b", {A::blob({9, 8, 7, 6})}}, raw("/b\0\0,b\0\0\0\0\0\x04\x09\x08\x07\x06")},
        {"a 1-byte blob", {"/b", {A::blob({0xAB})}}, raw("/b\0\0,b\0\0\0\0\0\x01\xAB\0\0\0")},
        {"an empty blob", {"/b", {A::blob({})}}, raw("/b\0\0,b\0\0\0\0\0\0")},
        {"bool true adds only its tag", {"/T", {A::bool_(true)}}, raw("/T\0\0,T\0\0")},
        {"a string", {"/s", {A::string("hi")}}, raw("/s\0\0,s\0\0hi\0\0")},
        {"a string of four bytes", {"/s", {A::string("sine")}}, raw("/s\0\0,s\0\0sine\0\0\0\0")},
        {"an empty string", {"/s", {A::string("")}}, raw("/s\0\0,s\0\0\0\0\0\0")},
        {"a string outside ASCII", {"/s", {A::string("h\u00E9")}}, raw("/s\0\0,s\0\0h\xC3\xA9\0")},
        {"a time tag", {"/t", {A::timetag(0x01020304, 0x05060708)}}, raw("/t\0\0,t\0\0\x01\x02\x03\x04\x05\x06\x07\x08")},
        {"tags without data", {"/x", {A::nil(), A::impulse(), A::bool_(false)}}, raw("/x\0\0,NIF\0\0\0\0")},
        {"every case",
         {"/brellin/all",
          {A::int32(7), A::float32(0.5f), A::string("abc"), A::blob({1, 2}), A::bool_(true), A::bool_(false),
           A::timetag(3, 4), A::nil(), A::impulse()}},
         raw("/brellin/all\0\0\0\0,ifsbTFtNI\0\0\0\0\0\x07\x3F\0\0\0abc\0\0\0\0\x02\x01\x02\0\0"
             "\0\0\0\x03\0\0\0\x04")},
    };
}

}  // namespace fuzzmoor::test::osc
