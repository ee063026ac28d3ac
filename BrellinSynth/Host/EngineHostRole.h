#pragma once
// What an engine is for, as the engine host keys it: an offline render slot,
// a device output, an auxiliary engine by name, or anything else by a string.
// Two roles are one key when they have the same case and equal payloads, so
// auxiliary("a") and custom("a") are different keys.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace brellin {

class EngineHostRole {
public:
    /// The cases in their fixed order; the order is part of the hash.
    enum class Kind { nrtRender, rtOutput, auxiliary, custom };

    static EngineHostRole nrtRender(std::int64_t slot) { return EngineHostRole(Kind::nrtRender, slot, {}); }
    static EngineHostRole rtOutput(std::uint32_t deviceID) { return EngineHostRole(Kind::rtOutput, deviceID, {}); }
    static EngineHostRole auxiliary(std::string name) { return EngineHostRole(Kind::auxiliary, 0, std::move(name)); }
    static EngineHostRole custom(std::string value) { return EngineHostRole(Kind::custom, 0, std::move(value)); }

    Kind kind() const { return _kind; }
    /// nrtRender's slot; 0 for the other cases.
    std::int64_t slot() const { return _kind == Kind::nrtRender ? _number : 0; }
    /// rtOutput's device; 0 for the other cases.
    std::uint32_t deviceID() const { return _kind == Kind::rtOutput ? static_cast<std::uint32_t>(_number) : 0; }
    /// auxiliary's name or custom's value; empty for the other cases.
    const std::string& text() const { return _text; }

    /// The form messages use: `nrtRender(slot: 2)`, `rtOutput(deviceID: 73)`,
    /// `auxiliary(name: "fx")`, `custom("main")`.
    std::string description() const;

    friend bool operator==(const EngineHostRole&, const EngineHostRole&) = default;

private:
    EngineHostRole(Kind kind, std::int64_t number, std::string text)
        : _kind(kind), _number(number), _text(std::move(text)) {}

    Kind _kind;
    std::int64_t _number;
    std::string _text;
};

}  // namespace brellin

/// Feeds the case index, then the payload.
template <>
struct std::hash<brellin::EngineHostRole> {
    std::size_t operator()(const brellin::EngineHostRole& role) const noexcept;
};
