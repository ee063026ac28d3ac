#pragma once
// How a note is drawn apart from its pitch and length: its head, its size,
// and whether its stem and beam show.
#include "BrellinSynth/Score/Values/Notehead.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// The cases of NoteSize, in order.
enum class NoteSizeCase : std::uint8_t { cue, normal, large };

class NoteSize : public CaseValue<NoteSizeCase> {
public:
    using CaseValue::CaseValue;

    static const NoteSize cue, normal, large;

    /// "cue" or "large"; absent for normal, whose size is not written.
    constexpr std::optional<std::string_view> musicXMLSize() const noexcept {
        if (_value == Case::cue) return "cue";
        if (_value == Case::large) return "large";
        return std::nullopt;
    }
};

inline constexpr NoteSize NoteSize::cue{Case::cue};
inline constexpr NoteSize NoteSize::normal{Case::normal};
inline constexpr NoteSize NoteSize::large{Case::large};

struct NoteDisplay {
    std::optional<Notehead> notehead = std::nullopt;
    std::optional<NoteSize> size = std::nullopt;
    bool hideStem = false;
    bool hideBeam = false;

    /// A head is set, a size other than normal is set, or the stem or beam
    /// is hidden. A display whose only setting is size normal changes nothing.
    bool hasVisibleChange() const noexcept {
        return notehead.has_value() || (size.has_value() && *size != NoteSize::normal) || hideStem || hideBeam;
    }

    friend bool operator==(const NoteDisplay&, const NoteDisplay&) = default;
    std::size_t hashValue() const noexcept {
        ValueHasher hasher;
        hasher.add(notehead.has_value());
        if (notehead) hasher.add(notehead->hashValue());
        hasher.add(size.has_value());
        if (size) hasher.add(static_cast<int>(size->value()));
        return hasher.add(hideStem).add(hideBeam).value();
    }
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::NoteSize);
BRELLIN_VALUE_HASH(brellin::NoteDisplay);
