#pragma once
// Where a rig's boards are fed from: one channel of the audio interface, or
// the built-in plucked-string test loop. Saved as a small JSON object:
//
//   {"kind": "testLoop"}
//   {"kind": "liveInput", "channel": 1}
//
// A channel is not checked against the engine here: the saved choice outlives
// any one interface, and the live-input check refuses it where it is used.
#include <optional>
#include <string_view>

namespace platform {
class JsonReader;
class JsonValue;
}  // namespace platform

namespace fuzzmoor {

class InputSource {
public:
    enum class Kind {
        testLoop,
        liveInput,
    };

    /// The saved form's member names.
    static constexpr std::string_view kindKey = "kind";
    static constexpr std::string_view channelKey = "channel";

    static InputSource testLoop() { return InputSource(Kind::testLoop, 0); }
    /// The interface's input channel with this zero-based index.
    static InputSource liveInput(int channel) { return InputSource(Kind::liveInput, channel); }

    Kind kind() const { return _kind; }
    bool isTestLoop() const { return _kind == Kind::testLoop; }
    /// The channel of a live input; none for the test loop.
    std::optional<int> channel() const {
        return _kind == Kind::liveInput ? std::optional<int>(_channel) : std::nullopt;
    }

    /// The saved form; a live input carries its channel, the test loop nothing more.
    platform::JsonValue toJson() const;
    /// Reads the saved form: "kind" is required and must be one of the two
    /// kinds; "channel" is read (and required, as an integer) for a live input
    /// only; other members are ignored. Throws platform::JsonError naming the
    /// member's path.
    static InputSource fromJson(const platform::JsonReader& reader);

    /// Two test loops are equal whatever else; live inputs by channel.
    friend bool operator==(const InputSource&, const InputSource&) = default;

private:
    InputSource(Kind kind, int channel) : _kind(kind), _channel(channel) {}

    Kind _kind;
    int _channel;  ///< 0 for the test loop, so that all test loops compare equal
};

/// The raw string of a kind: "testLoop" or "liveInput".
std::string_view rawValue(InputSource::Kind kind);
/// The kind with this raw string, or none.
std::optional<InputSource::Kind> inputSourceKind(std::string_view raw);

}  // namespace fuzzmoor
