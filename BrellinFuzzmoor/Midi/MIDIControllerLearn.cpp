// The controller's editing side: learn of control changes, program changes
// and keys, key dispatch, and the lookups and edits of the mapping views.
//
// Learn ends at its first step whatever follows, so a target that can no
// longer be bound never leaves the sheet waiting. A learnt binding replaces the
// bindings of the same control or action, and leaves the other bindings of the
// same controller, program or key alone: one input may drive several things.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/KeyPress.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace fuzzmoor {

namespace {

/// The coordinator's map, none when the coordinator or its map is gone.
std::optional<MIDIMap> currentMap(const MIDIController& controller) {
    const auto fuzzmoor = controller.fuzzmoor();
    if (!fuzzmoor) return std::nullopt;
    return fuzzmoor->midiMap.get();
}

/// The first binding the predicate picks, none without a map.
template <class Binding, class Pick>
std::optional<Binding> firstBinding(const std::optional<MIDIMap>& map, std::vector<Binding> MIDIMap::*list,
                                    Pick pick) {
    if (!map) return std::nullopt;
    const std::vector<Binding>& bindings = (*map).*list;
    const auto found = std::find_if(bindings.begin(), bindings.end(), pick);
    if (found == bindings.end()) return std::nullopt;
    return *found;
}

auto sameControl(const MIDIMap::CCTarget& target) {
    return [&target](const MIDIMap::CCBinding& binding) { return addresses(binding.target, target); };
}

template <class Binding>
auto sameAction(const MIDIMap::Action& action) {
    return [&action](const Binding& binding) { return binding.action == action; };
}

/// The coordinator's map, or the empty one, with `binding` at the end of its
/// list in place of every binding the predicate picks.
template <class Binding, class Pick>
MIDIMap replacing(const Fuzzmoor& fuzzmoor, std::vector<Binding> MIDIMap::*list, Pick pick, Binding binding) {
    MIDIMap map = fuzzmoor.midiMap.get().value_or(MIDIMap::empty);
    std::erase_if(map.*list, pick);
    (map.*list).push_back(std::move(binding));
    return map;
}

}  // namespace

// ---- Learn -------------------------------------------------------------------------------

void MIDIController::armCCLearn(const MIDIMap::CCTarget& target) { beginLearn(LearnTarget::cc(target)); }
void MIDIController::armSwitchLearn(const MIDIMap::Action& action) { beginLearn(LearnTarget::action(action)); }
void MIDIController::armKeyLearn(const MIDIMap::Action& action) { beginLearn(LearnTarget::key(action)); }

void MIDIController::cancelLearn() {
    assert(platform::isMainThread());
    learnTarget.set(std::nullopt);
}

void MIDIController::beginLearn(LearnTarget target) {
    assert(platform::isMainThread());
    learnTarget.set(std::move(target));
}

void MIDIController::learnCC(std::uint8_t controller, std::uint8_t channel, const MIDIMap::CCTarget& target) {
    assert(platform::isMainThread());
    learnTarget.set(std::nullopt);
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    // The rig volume has no node to resolve; every other target is bound only
    // while its board or pedal is in the rig, with the names it has now.
    MIDIMap::CCTarget bound = target;
    if (!std::holds_alternative<MIDIMap::RigVolume>(target)) {
        std::optional<ResolvedCC> resolved = resolveCC(target);
        if (!resolved) return;
        bound = std::move(resolved->hinted);
    }
    // A learnt binding listens to the channel it was learnt on, and a relearnt
    // control starts over: its inversion goes with its old binding.
    writeMap(*fuzzmoor,
             replacing(*fuzzmoor, &MIDIMap::ccs, sameControl(bound), MIDIMap::CCBinding{controller, channel, bound, false}));
}

void MIDIController::learnSwitch(std::uint8_t program, std::uint8_t channel, const MIDIMap::Action& action) {
    assert(platform::isMainThread());
    learnTarget.set(std::nullopt);
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    writeMap(*fuzzmoor, replacing(*fuzzmoor, &MIDIMap::switches, sameAction<MIDIMap::SwitchBinding>(action),
                                  MIDIMap::SwitchBinding{program, channel, action, displayNameHint(action)}));
}

void MIDIController::learnKey(const std::string& key, MIDIMap::KeyModifiers modifiers, const MIDIMap::Action& action) {
    assert(platform::isMainThread());
    learnTarget.set(std::nullopt);
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    writeMap(*fuzzmoor, replacing(*fuzzmoor, &MIDIMap::keys, sameAction<MIDIMap::KeyBinding>(action),
                                  MIDIMap::KeyBinding{key, modifiers, action, displayNameHint(action)}));
}

// ---- Keys --------------------------------------------------------------------------------

bool MIDIController::ingestKey(std::string_view key, MIDIMap::KeyModifiers modifiers) {
    assert(platform::isMainThread());
    const std::optional<std::string> normalized = normalizedKey(key);
    if (!normalized) return false;
    if (const std::optional<LearnTarget> learning = learnTarget.get()) {
        if (const auto* waiting = std::get_if<LearnTarget::Key>(&learning->value)) {
            learnKey(*normalized, modifiers, waiting->action);
            return true;
        }
    }
    // Learn waiting for a controller or a program change leaves keys working.
    return dispatchKey(*normalized, modifiers);
}

bool MIDIController::dispatchKey(const std::string& key, MIDIMap::KeyModifiers modifiers) {
    // The map as it was when the key came: an action that edits the map does
    // not change which bindings this press runs.
    const std::optional<MIDIMap> map = currentMap(*this);
    if (!map) return false;
    bool matched = false;
    for (const MIDIMap::KeyBinding& binding : map->keys) {
        // Modifiers match exactly: shift-A never fires a binding of plain A.
        if (binding.key != key || binding.modifiers != modifiers) continue;
        matched = true;
        performAction(binding.action);
    }
    return matched;
}

std::optional<std::string> MIDIController::normalizedKey(std::string_view key) {
    return fuzzmoor::normalizedKey(key);
}

// ---- Lookups and edits -------------------------------------------------------------------

std::optional<std::string> MIDIController::displayNameHint(const MIDIMap::Action& action) const {
    assert(platform::isMainThread());
    const auto boardLabel = [this](const platform::Uuid& id) -> std::optional<std::string> {
        if (const auto board = findBoard(id)) return board->label();
        return std::nullopt;
    };
    const auto pedalName = [this](const platform::Uuid& id) -> std::optional<std::string> {
        if (const auto pedal = findPedal(id)) return pedal->displayName();
        return std::nullopt;
    };
    if (const auto* a = std::get_if<MIDIMap::BoardSolo>(&action)) return boardLabel(a->boardID);
    if (const auto* a = std::get_if<MIDIMap::BoardAudible>(&action)) return boardLabel(a->boardID);
    if (const auto* a = std::get_if<MIDIMap::BoardBypass>(&action)) return boardLabel(a->boardID);
    if (const auto* a = std::get_if<MIDIMap::PedalBypass>(&action)) return pedalName(a->pedalID);
    if (const auto* a = std::get_if<MIDIMap::PedalAction>(&action)) return pedalName(a->pedalID);
    // Rig-wide actions need no label.
    return std::nullopt;
}

std::optional<MIDIMap::CCBinding> MIDIController::ccBinding(const MIDIMap::CCTarget& target) const {
    assert(platform::isMainThread());
    return firstBinding(currentMap(*this), &MIDIMap::ccs, sameControl(target));
}

bool MIDIController::isCCInverted(const MIDIMap::CCTarget& target) const {
    const std::optional<MIDIMap::CCBinding> binding = ccBinding(target);
    return binding && binding->inverted;
}

void MIDIController::setCCInverted(const MIDIMap::CCTarget& target, bool inverted) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    std::optional<MIDIMap> map = fuzzmoor->midiMap.get();
    if (!map) return;
    const auto binding = std::find_if(map->ccs.begin(), map->ccs.end(), sameControl(target));
    if (binding == map->ccs.end() || binding->inverted == inverted) return;
    binding->inverted = inverted;
    writeMap(*fuzzmoor, std::move(*map));
}

std::optional<MIDIMap::SwitchBinding> MIDIController::switchBinding(const MIDIMap::Action& action) const {
    assert(platform::isMainThread());
    return firstBinding(currentMap(*this), &MIDIMap::switches, sameAction<MIDIMap::SwitchBinding>(action));
}

std::optional<MIDIMap::KeyBinding> MIDIController::keyBinding(const MIDIMap::Action& action) const {
    assert(platform::isMainThread());
    return firstBinding(currentMap(*this), &MIDIMap::keys, sameAction<MIDIMap::KeyBinding>(action));
}

namespace {

/// Removes what the predicate picks from one list of the coordinator's map and
/// stores the map back, only when something was removed.
template <class Binding, class Pick>
std::optional<MIDIMap> withoutBindings(const Fuzzmoor& fuzzmoor, std::vector<Binding> MIDIMap::*list, Pick pick) {
    std::optional<MIDIMap> map = fuzzmoor.midiMap.get();
    if (!map || std::erase_if((*map).*list, pick) == 0) return std::nullopt;
    return map;
}

}  // namespace

void MIDIController::clearCCBinding(const MIDIMap::CCTarget& target) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    if (auto map = withoutBindings(*fuzzmoor, &MIDIMap::ccs, sameControl(target))) writeMap(*fuzzmoor, std::move(*map));
}

void MIDIController::clearSwitchBinding(const MIDIMap::Action& action) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    if (auto map = withoutBindings(*fuzzmoor, &MIDIMap::switches, sameAction<MIDIMap::SwitchBinding>(action)))
        writeMap(*fuzzmoor, std::move(*map));
}

void MIDIController::clearKeyBinding(const MIDIMap::Action& action) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    if (auto map = withoutBindings(*fuzzmoor, &MIDIMap::keys, sameAction<MIDIMap::KeyBinding>(action)))
        writeMap(*fuzzmoor, std::move(*map));
}

void MIDIController::writeMap(Fuzzmoor& fuzzmoor, MIDIMap map) {
    // Storing the map it already has is no change: nothing to save.
    if (fuzzmoor.midiMap.get() == map) return;
    fuzzmoor.assignMidiMap(std::move(map));
    // A copy, so a callback that replaces itself finishes on the one it began with.
    if (const std::function<void()> changed = onMapChanged) changed();
}

}  // namespace fuzzmoor
