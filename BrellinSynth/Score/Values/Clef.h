#pragma once
// The clef of a part. `automatic` leaves the choice between treble and bass
// to the writer, which looks at the part's notes (prefersBass); unresolved,
// it is written as the treble clef.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// The cases of Clef, in order.
enum class ClefCase : std::uint8_t { treble, bass, alto, tenor, treble8vb, percussion, automatic };

class Clef : public CaseValue<ClefCase> {
public:
    using CaseValue::CaseValue;

    static const Clef treble, bass, alto, tenor, treble8vb, percussion, automatic;

    /// A MusicXML clef: its sign, line and clef-octave-change.
    struct MusicXMLClef {
        std::string_view sign;
        std::optional<int> line;
        std::optional<int> octaveChange;
        friend constexpr bool operator==(const MusicXMLClef&, const MusicXMLClef&) = default;
    };

    /// Notes below MIDI 57 make an automatic clef a bass clef.
    static constexpr int autoBassThreshold = 57;
    /// True exactly when a note number is given and it is below 57.
    static constexpr bool prefersBass(std::optional<int> midiNote) noexcept {
        return midiNote.has_value() && *midiNote < autoBassThreshold;
    }

    /// G 2, F 4, C 3, C 4, G 2 an octave down, percussion, and G 2 for automatic.
    constexpr MusicXMLClef musicXMLClef() const noexcept {
        switch (_value) {
            case Case::bass: return {"F", 4, std::nullopt};
            case Case::alto: return {"C", 3, std::nullopt};
            case Case::tenor: return {"C", 4, std::nullopt};
            case Case::treble8vb: return {"G", 2, -1};
            case Case::percussion: return {"percussion", std::nullopt, std::nullopt};
            case Case::treble:
            case Case::automatic: break;
        }
        return {"G", 2, std::nullopt};
    }
};

inline constexpr Clef Clef::treble{Case::treble};
inline constexpr Clef Clef::bass{Case::bass};
inline constexpr Clef Clef::alto{Case::alto};
inline constexpr Clef Clef::tenor{Case::tenor};
inline constexpr Clef Clef::treble8vb{Case::treble8vb};
inline constexpr Clef Clef::percussion{Case::percussion};
inline constexpr Clef Clef::automatic{Case::automatic};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Clef);
