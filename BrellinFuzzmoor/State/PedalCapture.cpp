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
std::vector<double> valuesOf(const Nodes& nodes) {
    std::vector<double> values;
    values.reserve(nodes.size());
    for (const auto& node : nodes) values.push_back(node->value());
    return values;
}

void applyByPosition(const Nodes& nodes, const std::vector<double>& values) {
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

PedalState captureState(const Pedal& pedal) {
    assertMainThread();
    PedalState record;
    record.id = pedal.id();
    record.type = pedal.displayName();
    const Pedal::ControlNodes& nodes = pedal.controlNodes();
    record.knobValues = valuesOf(nodes.knobs);
    record.switchValues = valuesOf(nodes.switches);
    record.sliderValues = valuesOf(nodes.sliders);
    record.selectorValues = valuesOf(nodes.selectors);
    record.advancedValues = valuesOf(nodes.advancedKnobs);
    record.bypass = pedal.bypass();
    if (!pedal.tempoSync().empty()) record.tempoSync = pedal.tempoSync();
    record.resourcePath = pedal.resourcePath();
    return record;
}

void applyState(Pedal& pedal, const PedalState& stored) {
    assertMainThread();
    const PedalState record = migrated(stored);
    pedal.setId(record.id);
    const Pedal::ControlNodes& nodes = pedal.controlNodes();
    applyByPosition(nodes.knobs, record.knobValues);
    applyByPosition(nodes.switches, record.switchValues);
    applyByPosition(nodes.sliders, record.sliderValues);
    applyByPosition(nodes.selectors, record.selectorValues);
    applyByPosition(nodes.advancedKnobs, record.advancedValues);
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
    for (const std::shared_ptr<Pedal>& pedal : pedals) records.push_back(captureState(*pedal));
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
