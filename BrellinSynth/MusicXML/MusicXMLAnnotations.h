#pragma once
// What slurs, hairpins, glissandi and dynamic curves put on atoms: the marks
// the wrapping elements set on their anchors, slurs made from legato runs,
// the balance check that removes every start or stop without a partner (each
// removal a warning in the message centre), and the registry with which a
// measure of several voices writes one dynamic once per position and staff.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Model/Spanner.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "BrellinSynth/Score/Values/WedgeKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace brellin::musicxml {

/// The first and the last atom of a range that is no rest and has a
/// positive sounding length, as positions in the range; both absent when
/// none is.
struct Anchors {
    std::optional<std::size_t> start;
    std::optional<std::size_t> end;
};
Anchors anchorsOf(std::span<const Atom> atoms) noexcept;

/// A hairpin element over the range: its kind starts on the start anchor,
/// the stop goes on the end anchor.
void applyWedge(WedgeKind kind, std::span<Atom> atoms) noexcept;
/// A slur element over the range: the start anchor's slur becomes exactly a
/// start (a one-atom slur when both anchors are one atom), the end anchor
/// gets the stop.
void applySlur(std::span<Atom> atoms) noexcept;
/// Each spanner in order sets one field of one anchor; a later one wins on
/// the same field, and one whose anchor is absent is ignored.
void applySpanners(const std::vector<Spanner>& spanners, std::optional<std::size_t> start,
                   std::optional<std::size_t> end, std::span<Atom> atoms);
/// The curve goes on the range's start anchor, replacing what it had; with
/// no anchor it is dropped.
void applyDynamicCurve(const std::vector<DynamicPoint>& points, std::span<Atom> atoms);

/// Per voice, each run of legato atoms (rests do not break it) slurs to the
/// atom after it, or to its own last atom at the end of the voice; a run
/// whose atoms or follower already touch a slur gets none.
void addLegatoSlurs(std::span<Atom> atoms);

/// Removes every slur, hairpin and glissando start or stop that has no
/// partner on its voice, and gives each glissando stop the kind of its
/// start. Each removal is posted to the message centre as a warning, in
/// order, from the main executor: the messages appear after this returns.
void validateSpannerBalance(std::span<Atom> atoms);

/// Where in a measure a dynamic was written: the onset from the measure's
/// start and the staff.
struct DynamicDedupKey {
    Fraction onset;
    std::int64_t staff;
    friend bool operator==(const DynamicDedupKey&, const DynamicDedupKey&) = default;
    std::size_t hashValue() const noexcept {
        return ValueHasher().add(onset.num()).add(onset.den()).add(staff).value();
    }
};

}  // namespace brellin::musicxml

BRELLIN_VALUE_HASH(brellin::musicxml::DynamicDedupKey);

namespace brellin::musicxml {

/// The dynamics written so far in one measure of a part with several voices.
using DynamicRegistry = std::unordered_map<DynamicDedupKey, Dynamic>;

/// Appends the dynamic's direction unless skip is set and the registry holds
/// an equal dynamic at this onset and staff; whenever it writes, it records
/// the dynamic there.
void writeDynamicOnce(const Dynamic& dynamic, Fraction onset, std::int64_t staff, bool skip, DynamicRegistry& registry,
                      std::string& out);

}  // namespace brellin::musicxml
