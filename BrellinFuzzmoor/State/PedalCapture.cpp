#include "BrellinFuzzmoor/State/PedalCapture.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace fuzzmoor {
namespace {

void assertMainThread() { assert(platform::isMainThread() && "pedals are captured and applied on the main thread only"); }

using Nodes = std::vector<std::shared_ptr<brellin::UIParamNode>>;

// Through the pedal's kept node lists: capture runs on every edit, undo step
// and autosave, and the control lists themselves are rebuilt, labels and
// options included, on every call.
// Into the record's own list, sized once: the record is built in place
// rather than moved together from temporaries.
void readValues(const Nodes& nodes, std::vector<double>& values) {
    values.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) values[i] = nodes[i]->value();
}

// The list is copied: a value written may change what the pedal lists (a
// switch that shows a selector), and with it the table the list came from.
void applyByPosition(Nodes nodes, const std::vector<double>& values) {
    const std::size_t count = std::min(nodes.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) nodes[i]->update(values[i]);
}

// The amplifier once kept its first advanced control as a ninth face knob:
// records of that time hold 11 knob values (8 knobs, that control, Mix and
// Level) and no advanced values.
constexpr std::size_t legacyHighGainKnobCount = 11;
constexpr std::size_t legacyHighGainMovedKnob = 8;

PedalState migrated(PedalState record) {
    if (record.type != PedalType::modernHighGain.rawValue() || !record.advancedValues.empty() ||
        record.knobValues.size() != legacyHighGainKnobCount)
        return record;
    const auto moved = record.knobValues.begin() + static_cast<std::ptrdiff_t>(legacyHighGainMovedKnob);
    record.advancedValues = {*moved};
    record.knobValues.erase(moved);
    return record;
}

bool sameKind(const Pedal& pedal, const PedalState& record) { return pedal.displayName() == record.type; }

}  // namespace

void captureStateInto(const Pedal& pedal, PedalState& record) {
    assertMainThread();
    record.id = pedal.id();
    record.type = pedal.displayName();
    const Pedal::ControlNodes& nodes = pedal.controlNodes();
    readValues(nodes.knobs, record.knobValues);
    readValues(nodes.switches, record.switchValues);
    readValues(nodes.sliders, record.sliderValues);
    readValues(nodes.selectors, record.selectorValues);
    readValues(nodes.advancedKnobs, record.advancedValues);
    record.bypass = pedal.bypass();
    if (!pedal.tempoSync().empty()) record.tempoSync = pedal.tempoSync();
    else record.tempoSync.reset();
    record.resourcePath = pedal.resourcePath();
}

PedalState captureState(const Pedal& pedal) {
    PedalState record;
    captureStateInto(pedal, record);
    return record;
}

void applyState(Pedal& pedal, const PedalState& stored) {
    assertMainThread();
    const PedalState record = migrated(stored);
    pedal.setId(record.id);
    // Each list is read when its turn comes: the switches, applied first, may
    // change which selectors the pedal has.
    applyByPosition(pedal.controlNodes().knobs, record.knobValues);
    applyByPosition(pedal.controlNodes().switches, record.switchValues);
    applyByPosition(pedal.controlNodes().sliders, record.sliderValues);
    applyByPosition(pedal.controlNodes().selectors, record.selectorValues);
    applyByPosition(pedal.controlNodes().advancedKnobs, record.advancedValues);
    pedal.setBypass(record.bypass);
    pedal.setTempoSync(record.tempoSync.value_or(std::map<std::string, TempoSync>{}));
    pedal.tempoSyncRevision().increment();
    pedal.setResourcePath(record.resourcePath);
}

std::shared_ptr<Pedal> makePedal(const PedalState& record, UnknownPedalTypeReport report) {
    assertMainThread();
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(record.type);
    if (!pedal) {
        if (report == UnknownPedalTypeReport::logged)
            platform::logLine("[Fuzzmoor] preset: skipping unknown pedal type " + record.type);
        return nullptr;
    }
    // Before the pedal joins any graph, so the controls that shape its graph
    // already hold the saved values when it is built.
    applyState(*pedal, record);
    return pedal;
}

std::vector<PedalState> captureStates(const std::vector<std::shared_ptr<Pedal>>& pedals) {
    std::vector<PedalState> records;
    records.reserve(pedals.size());
    for (const std::shared_ptr<Pedal>& pedal : pedals) captureStateInto(*pedal, records.emplace_back());
    return records;
}

bool applyStateInPlace(Pedal& pedal, const PedalState& record) {
    assertMainThread();
    if (!sameKind(pedal, record)) return false;
    const std::vector<double> before = pedal.rebuildTopologyValues();
    applyState(pedal, record);
    return pedal.rebuildTopologyValues() != before;
}

bool applyPedalStatesInPlace(const std::vector<PedalState>& records, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    bool needsRebuild = false;
    const std::size_t count = std::min(records.size(), pedals.size());
    for (std::size_t i = 0; i < count; ++i)
        if (applyStateInPlace(*pedals[i], records[i])) needsRebuild = true;
    return needsRebuild;
}

void applyPedalValues(const std::vector<PedalState>& records, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    assertMainThread();
    const std::size_t count = std::min(records.size(), pedals.size());
    for (std::size_t i = 0; i < count; ++i)
        if (sameKind(*pedals[i], records[i])) applyState(*pedals[i], records[i]);
}

}  // namespace fuzzmoor
