#pragma once
// Tempo sync of time-based pedal parameters: the note divisions a parameter
// can follow, the per-parameter setting with its saved form, the description
// of a parameter that can follow the tempo, and the counter that tells views a
// pedal's sync settings changed. Main-thread state; synced values reach the
// audio thread only through the parameters' nodes.
#include "Platform/Observation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class JsonReader;
class JsonValue;
}  // namespace platform

namespace brellin {
class UIParamNode;
}  // namespace brellin

namespace fuzzmoor {

/// A note length a synced parameter follows. Saved states store its raw
/// value (the case name), so the raw values never change.
class NoteDivision {
public:
    enum Value : std::uint8_t {
        whole,
        dottedHalf,
        half,
        dottedQuarter,
        quarter,
        dottedEighth,
        quarterTriplet,
        eighth,
        eighthTriplet,
        sixteenth,
        sixteenthTriplet,
    };
    static constexpr std::size_t caseCount = 11;

    constexpr NoteDivision(Value value) : _value(value) {}
    /// The case, for switches and comparisons.
    constexpr operator Value() const { return _value; }

    /// Every case, longest first.
    static constexpr std::array<NoteDivision, caseCount> allCases() {
        return {whole,          dottedHalf, half,          dottedQuarter, quarter,         dottedEighth,
                quarterTriplet, eighth,     eighthTriplet, sixteenth,     sixteenthTriplet};
    }
    /// The case whose raw value is `raw`; none for any other text (case matters).
    static std::optional<NoteDivision> fromRawValue(std::string_view raw);

    /// The case name, as saved states store it ("dottedEighth").
    std::string_view rawValue() const;
    /// The short text knobs show ("1/8.").
    std::string_view label() const;
    /// The length in quarter-note beats; triplets are exact double quotients (2/3, 1/3, 1/6).
    double beats() const;

private:
    Value _value;
};

/// How one parameter follows the tempo: the length of a note division, or
/// not at all (`free`, when it follows its knob). A parameter without a
/// setting is free, hence the default.
class TempoSync {
public:
    constexpr TempoSync() = default;
    static constexpr TempoSync free() { return TempoSync(); }
    static constexpr TempoSync division(NoteDivision division) { return TempoSync(division); }

    constexpr bool isFree() const { return !_division.has_value(); }
    /// The division followed; none when free.
    constexpr std::optional<NoteDivision> noteDivision() const { return _division; }

    /// Equal when both are free or both follow the same division.
    friend constexpr bool operator==(const TempoSync&, const TempoSync&) = default;

    /// The saved form: {"free": {}} or {"division": {"_0": "quarter"}}.
    platform::JsonValue toJson() const;
    /// Reads the saved form. Exactly one of "free" and "division" must be
    /// there (other members are ignored); throws platform::JsonError naming
    /// the path of what does not fit: a wrong count of those keys, a wrong
    /// type, a division that is not one of the raw values.
    static TempoSync fromJson(const platform::JsonReader& reader);

private:
    constexpr explicit TempoSync(NoteDivision division) : _division(division) {}

    std::optional<NoteDivision> _division;
};

/// One pedal parameter that can follow the tempo. Pedals list theirs; the
/// node is the live parameter a synced value is written to.
struct TempoSyncableParam {
    enum class Kind {
        time,  ///< a duration in seconds
        rate,  ///< a frequency in Hz
    };
    /// The parameter's allowed values, both ends included.
    struct Range {
        double lowerBound;
        double upperBound;
    };
    /// A synced value limited to the range, and whether the limit changed it
    /// (the sync knob warns that the division cannot be reached).
    struct SyncedValue {
        double value;
        bool clamped;
    };

    /// The name the pedal's sync settings and saved state store it under ("rate", "time").
    std::string key;
    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    Kind kind;
    Range range;

    /// The value for `division` at `bpm`, limited to the range. Never NaN:
    /// a tempo that yields no number gives the lower bound, flagged clamped.
    SyncedValue value(NoteDivision division, double bpm) const;
    /// The same value before limiting: the note's length in seconds for a
    /// time parameter, its frequency for a rate parameter (the upper bound
    /// when the length is not above 0).
    double rawValue(NoteDivision division, double bpm) const;
};

/// Counts changes of a pedal's sync settings, so that views showing them
/// refresh. Writing the value it already holds notifies nobody.
class TempoSyncRevision {
public:
    TempoSyncRevision() = default;
    TempoSyncRevision(const TempoSyncRevision&) = delete;
    TempoSyncRevision& operator=(const TempoSyncRevision&) = delete;

    platform::ObservableProperty<std::int64_t> value{0};

    /// One more change.
    void increment() { value.set(value.get() + 1); }
};

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::NoteDivision> {
    std::size_t operator()(fuzzmoor::NoteDivision division) const noexcept {
        return std::hash<int>()(static_cast<int>(division));
    }
};
