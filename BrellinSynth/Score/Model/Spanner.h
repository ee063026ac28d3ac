/*
 * Pairs a kind with a glissando that is present only for beginGlissando. Fresh values come from
 * the static factories, since the constructor is private, and that keeps kind and payload in step.
 * Equality and hashing cover both fields, and a value holds no link to the spanner that closes or
 * opens it.
 */
#pragma once
// Where a slur, hairpin or glissando begins or ends, attached to the note it
// starts or stops on.
#include "BrellinSynth/Score/Values/Glissando.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brellin {

class Spanner {
public:
    // The numeric value goes into hashValue, so reordering the cases changes the hashes.
    enum class Kind : std::uint8_t {
        beginSlur,
        endSlur,
        beginCrescendo,
        beginDiminuendo,
        endHairpin,
        beginGlissando,
        endGlissando,
    };

    static Spanner beginSlur() { return Spanner(Kind::beginSlur); }
    static Spanner endSlur() { return Spanner(Kind::endSlur); }
    static Spanner beginCrescendo() { return Spanner(Kind::beginCrescendo); }
    static Spanner beginDiminuendo() { return Spanner(Kind::beginDiminuendo); }
    static Spanner endHairpin() { return Spanner(Kind::endHairpin); }
    static Spanner beginGlissando(Glissando glissando) { return Spanner(Kind::beginGlissando, std::move(glissando)); }
    static Spanner endGlissando() { return Spanner(Kind::endGlissando); }

    Kind kind() const noexcept { return _kind; }
    /// The glissando of a beginGlissando; absent for the other cases.
    const std::optional<Glissando>& glissando() const noexcept { return _glissando; }

    friend bool operator==(const Spanner&, const Spanner&) = default;
    std::size_t hashValue() const noexcept {
        ValueHasher hasher;
        hasher.add(static_cast<int>(_kind));
        // Skipping an absent glissando keeps equal values on equal hashes, because equal spanners
        // either both have one or both lack it.
        if (_glissando) hasher.add(_glissando->hashValue());
        return hasher.value();
    }

private:
    // The default serves the six factories that carry no glissando.
    explicit Spanner(Kind kind, std::optional<Glissando> glissando = std::nullopt)
        : _kind(kind), _glissando(std::move(glissando)) {}

    Kind _kind;
    std::optional<Glissando> _glissando;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Spanner);
