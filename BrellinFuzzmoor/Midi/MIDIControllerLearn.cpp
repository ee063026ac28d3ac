// The controller's editing side: learn of control changes, program changes
// and keys, key dispatch, and the lookups and edits of the mapping views.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include <cassert>

namespace fuzzmoor {

void MIDIController::armCCLearn(const MIDIMap::CCTarget& target) { beginLearn(LearnTarget::cc(target)); }
void MIDIController::armSwitchLearn(const MIDIMap::Action& action) { beginLearn(LearnTarget::action(action)); }
void MIDIController::armKeyLearn(const MIDIMap::Action& action) { beginLearn(LearnTarget::key(action)); }
void MIDIController::cancelLearn() { learnTarget.set(std::nullopt); }
void MIDIController::beginLearn(LearnTarget target) { learnTarget.set(std::move(target)); }

void MIDIController::learnCC(std::uint8_t, std::uint8_t, const MIDIMap::CCTarget&) { learnTarget.set(std::nullopt); }
void MIDIController::learnSwitch(std::uint8_t, std::uint8_t, const MIDIMap::Action&) {
    learnTarget.set(std::nullopt);
}
void MIDIController::learnKey(const std::string&, MIDIMap::KeyModifiers, const MIDIMap::Action&) {
    learnTarget.set(std::nullopt);
}

bool MIDIController::ingestKey(std::string_view, MIDIMap::KeyModifiers) { return false; }
bool MIDIController::dispatchKey(const std::string&, MIDIMap::KeyModifiers) { return false; }
std::optional<std::string> MIDIController::normalizedKey(std::string_view) { return std::nullopt; }

std::optional<std::string> MIDIController::displayNameHint(const MIDIMap::Action&) const { return std::nullopt; }
std::optional<MIDIMap::CCBinding> MIDIController::ccBinding(const MIDIMap::CCTarget&) const { return std::nullopt; }
bool MIDIController::isCCInverted(const MIDIMap::CCTarget&) const { return false; }
void MIDIController::setCCInverted(const MIDIMap::CCTarget&, bool) {}
std::optional<MIDIMap::SwitchBinding> MIDIController::switchBinding(const MIDIMap::Action&) const {
    return std::nullopt;
}
std::optional<MIDIMap::KeyBinding> MIDIController::keyBinding(const MIDIMap::Action&) const { return std::nullopt; }
void MIDIController::clearCCBinding(const MIDIMap::CCTarget&) {}
void MIDIController::clearSwitchBinding(const MIDIMap::Action&) {}
void MIDIController::clearKeyBinding(const MIDIMap::Action&) {}

void MIDIController::writeMap(Fuzzmoor& fuzzmoor, MIDIMap map) {
    fuzzmoor.assignMidiMap(std::move(map));
    if (onMapChanged) onMapChanged();
}

}  // namespace fuzzmoor
