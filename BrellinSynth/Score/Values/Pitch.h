#pragma once
// The pitch of a note: a MIDI note number, a frequency, or a spelled note
// name in an octave (octave 4 holds middle C, MIDI 60). Every pitch converts
// to a fractional MIDI value and a frequency, with A4 = MIDI 69 = 440 Hz; an
// invalid pitch, however far out of range, converts to absent.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace brellin {

class Pitch {
public:
    /// A MIDI note number; valid 0...127.
    struct Midi {
        std::int64_t note;
        friend constexpr bool operator==(const Midi&, const Midi&) = default;
    };
    /// A frequency in Hz; valid above 0.
    struct Freq {
        double hertz;
        friend constexpr bool operator==(const Freq&, const Freq&) = default;
    };
    /// A spelled pitch.
    struct Named {
        NoteName name;
        std::int64_t octave;
        friend constexpr bool operator==(const Named&, const Named&) = default;
    };
    using Value = std::variant<Midi, Freq, Named>;
    /// The case, numbered as Value's alternatives.
    enum class Kind : std::uint8_t { midi, freq, named };

    static constexpr Pitch midi(std::int64_t note) noexcept { return Pitch(Midi{note}); }
    static constexpr Pitch freq(double hertz) noexcept { return Pitch(Freq{hertz}); }
    static constexpr Pitch named(NoteName name, std::int64_t octave) noexcept { return Pitch(Named{name, octave}); }

    static constexpr double referenceMIDINote = 69.0;
    static constexpr double referenceFrequency = 440.0;
    static constexpr int highestMIDINote = 127;
    static constexpr int semitonesPerOctave = 12;
    static constexpr int midiOctaveOffset = 1;
    /// midi(-1): a pitch with no valid note; an event holding it is a rest.
    static const Pitch noPitch;

    constexpr Kind kind() const noexcept { return static_cast<Kind>(_value.index()); }
    constexpr const Value& value() const noexcept { return _value; }
    /// The payload when the pitch is that case, else null.
    template <class Case>
    constexpr const Case* as() const noexcept { return std::get_if<Case>(&_value); }

    /// The MIDI value, fractional for quarter tones and frequencies; absent
    /// outside 0...127 (a frequency that is not above zero included, and a
    /// named pitch whose octave is too large to compute).
    std::optional<double> midiValue() const noexcept;
    /// midiValue rounded half away from zero; absent outside 0...127.
    std::optional<int> midiNote() const noexcept;
    /// A frequency's own value when above zero (without a range test);
    /// otherwise 440 × 2^((midiValue - 69) / 12), absent with midiValue.
    std::optional<double> frequency() const noexcept;
    constexpr bool isNoPitch() const noexcept { return *this == noPitch; }

    /// Same case and equal payloads: a MIDI note and a spelled pitch of the
    /// same sound differ, and a NaN frequency equals nothing.
    friend constexpr bool operator==(const Pitch&, const Pitch&) = default;
    std::size_t hashValue() const noexcept;

private:
    constexpr explicit Pitch(Value value) noexcept : _value(value) {}

    Value _value;
};

inline constexpr Pitch Pitch::noPitch = Pitch::midi(-1);

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Pitch);
