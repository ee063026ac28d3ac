#pragma once
// Live pedals to saved records and back. A record holds control values by
// position in the kind's control lists, so it fits only the kind that wrote
// it; values are applied as stored, without clamping or rounding, because
// stored values may sit between a switch's options on purpose.
//
//   PedalState saved = captureState(*pedal);
//   auto copy = makePedal(saved);        // its kind, with the saved values and identity
//   applyState(*other, saved);           // values into a pedal that already exists
//
// Main thread only. None of this builds or rebuilds a graph: whoever applies
// a record decides whether the pedal's graph must be made anew.
#include "BrellinFuzzmoor/State/PedalState.h"

#include <memory>
#include <vector>

namespace fuzzmoor {

class Pedal;

/// The pedal as a record: its knobs (the kind's, then Mix, then Level, also
/// when the face hides Mix), switches, sliders, selectors and advanced knobs
/// in list order, the live bypass value, its identity, its display name as
/// the type, its resource path, and its tempo-sync map (absent when empty).
PedalState captureState(const Pedal& pedal);

/// captureState written into `record`, whose lists keep their buffers where
/// they are large enough: a capture builds its records in place.
void captureStateInto(const Pedal& pedal, PedalState& record);

/// captureState of each pedal, in order.
std::vector<PedalState> captureStates(const std::vector<std::shared_ptr<Pedal>>& pedals);

/// Writes the record into the pedal: its identity, each value list
/// by position up to the shorter of list and controls (controls without a
/// value keep theirs, surplus values are ignored), bypass, the tempo-sync map
/// (an absent one clears it, and the sync revision goes up by one) and the
/// resource path (absent clears it). Applies no tempo and rebuilds nothing.
/// An older "Modern High-Gain" record (eleven knob values and no advanced
/// values) is applied with its ninth knob value as the first advanced value,
/// where that amplifier keeps it now.
void applyState(Pedal& pedal, const PedalState& record);

/// What making a pedal of an unknown type says about it.
enum class UnknownPedalTypeReport {
    /// One line: "[Fuzzmoor] preset: skipping unknown pedal type " and the stored type.
    logged,
    /// Nothing: the rig-wide chains skip such records quietly.
    silent,
};

/// A new pedal of the record's kind (an older kind name resolved through the
/// registry's aliases) with the record applied, or null when no kind of that
/// name is registered.
std::shared_ptr<Pedal> makePedal(const PedalState& record,
                                 UnknownPedalTypeReport report = UnknownPedalTypeReport::logged);

/// Applies the record only when the pedal's display name is its type, and
/// tells whether a control that shapes the graph (a rebuild switch or
/// selector) changed, so the caller must rebuild. A pedal of another type is
/// left untouched and needs nothing.
bool applyStateInPlace(Pedal& pedal, const PedalState& record);

/// applyStateInPlace for each record and the pedal at its position, up to the
/// shorter list; true when any of them needs a rebuild.
bool applyPedalStatesInPlace(const std::vector<PedalState>& records, const std::vector<std::shared_ptr<Pedal>>& pedals);

/// The same, for callers that never rebuild (the routers' chains).
void applyPedalValues(const std::vector<PedalState>& records, const std::vector<std::shared_ptr<Pedal>>& pedals);

}  // namespace fuzzmoor
