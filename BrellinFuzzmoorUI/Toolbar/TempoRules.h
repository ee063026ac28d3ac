#pragma once
// The tempo strip's rules, apart from any widget: what the BPM field keeps
// of what is typed, what a committed text sets, how a tempo reads, and where
// the beat marker stands and how bright it flashes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzmoor::ui {

inline constexpr double lowestBpm = 30.0;
inline constexpr double highestBpm = 300.0;

/// The tempo the strip may send: held to 30...300.
double clampedBpm(double bpm);

/// What the field keeps of `text` (UTF-8): its first three numeric
/// characters (any the Unicode standard counts as numeric, digits of every
/// script and vulgar fractions among them), nothing else.
std::string filteredBpmText(std::string_view text);

/// The tempo a committed field sets: the field's numeric characters when all
/// of them are ASCII digits reading as one integer; nothing otherwise (the
/// field then snaps back to the shown tempo).
std::optional<std::int64_t> committedBpm(std::string_view text);

/// `bpm` rounded to a whole number, halves away from zero: 120.5 -> "121".
std::string roundedTempoText(double bpm);

/// Where the beat marker stands along its track, 0 (left) to 1 (right): at
/// the left on even beats and the right on odd ones, eased between.
double beatMarkerPosition(double beat);

/// How bright the marker flashes at `position`: 1 on a beat, 0 halfway between.
double beatFlash(double position);

}  // namespace fuzzmoor::ui
