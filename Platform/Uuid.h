#pragma once
// A 128-bit identifier, written in the standard upper-case 8-4-4-4-12 form
// and read in either case.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // the nil identifier, all zero
    constexpr explicit Uuid(const Bytes& bytes) : _bytes(bytes) {}

    /// A random (version 4, RFC 4122 variant) identifier.
    static Uuid random();
    /// Reads the 36-character 8-4-4-4-12 form in either case; none for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    /// The upper-case 8-4-4-4-12 form.
    std::string toString() const;
    const Bytes& bytes() const { return _bytes; }
    bool isNil() const;

    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes _bytes{};
};

}  // namespace platform

template <>
struct std::hash<platform::Uuid> {
    std::size_t operator()(const platform::Uuid& u) const noexcept;
};
