#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

#include "BrellinFuzzmoor/Pedals/Amps/AmpPedals.h"
#include "BrellinFuzzmoor/Pedals/Cabinet/CabinetPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayPedals.h"
#include "BrellinFuzzmoor/Pedals/Drive/DrivePedals.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/DynamicsPedals.h"
#include "BrellinFuzzmoor/Pedals/Filter/FilterPedals.h"
#include "BrellinFuzzmoor/Pedals/Freeze/FreezePedals.h"
#include "BrellinFuzzmoor/Pedals/Granular/GranularPedals.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedals.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedals.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PitchPedals.h"
#include "BrellinFuzzmoor/Pedals/Resonator/KarplusResonatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbPedals.h"

#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace fuzzmoor {

namespace {

PedalTable buildTable() {
    PedalTable table;
    // One line per pedal family, such as registerDrivePedals; each function
    // is declared in its family's header and adds one row per kind.
    const std::initializer_list<void (*)(PedalTable&)> families = {
        registerDrivePedals,
        registerCabinetPedals,
        registerAmpPedals,
        registerDynamicsPedals,
        registerFilterPedals,
        registerModulationPedals,
        registerDelayPedals,
        registerPitchPedals,
        registerReverbPedals,
        registerFreezePedals,
        registerLooperPedals,
        registerGranularPedals,
        registerResonatorPedals,
    };
    for (auto registerFamily : families)
        registerFamily(table);
    return table;
}

// The one table the registry and the test registrations share. Built on first
// use: a function-local static, so concurrent first calls build it once.
PedalTable& table() {
    static PedalTable built = buildTable();
    return built;
}

using Summaries = std::unordered_map<std::string, std::string, detail::TransparentStringHash, std::equal_to<>>;

// The summaries are built lazily and, unlike the constructor table, can be
// invalidated (by the test registrations), so they sit behind a mutex and a
// built flag rather than a once-only initialiser. The same mutex orders the
// test registrations' edits of the table against a build reading it.
struct SummaryState {
    std::mutex mutex;
    bool built = false;
    Summaries byName;
    std::vector<const ScopedPedalRegistration*> liveRegistrations;  // oldest first
};

SummaryState& summaryState() {
    static SummaryState state;
    return state;
}

}  // namespace

void PedalTable::add(const PedalType& type, PedalKind kind) {
    platform::precondition(static_cast<bool>(kind.make), "PedalTable::add: a kind without a constructor");
    platform::precondition(!contains(type.rawValue()), "PedalTable::add: a kind name is registered twice");
    platform::precondition(!PedalRegistry::legacyAliases().contains(type.rawValue()),
                           "PedalTable::add: an older kind name is registered as a kind");
    _entries.emplace(type.rawValue(), std::move(kind));
}

const PedalKind* PedalTable::find(std::string_view name) const {
    const auto found = _entries.find(name);
    return found == _entries.end() ? nullptr : &found->second;
}

std::vector<std::string> PedalTable::names() const {
    std::vector<std::string> names;
    names.reserve(_entries.size());
    for (const auto& entry : _entries)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<Pedal> PedalRegistry::makePedal(std::string_view type) {
    assert(platform::isMainThread());
    const auto& aliases = legacyAliases();
    if (const auto alias = aliases.find(std::string(type)); alias != aliases.end())
        type = alias->second;
    const PedalKind* kind = table().find(type);
    return kind ? kind->make() : nullptr;
}

std::string PedalRegistry::summary(std::string_view type) {
    auto& state = summaryState();
    const std::lock_guard lock(state.mutex);
    if (!state.built) {
        // Built aside and swapped in, so a summary that throws leaves the
        // table unbuilt for the next request rather than half full.
        Summaries byName;
        for (const auto& [name, kind] : table().entries())
            byName.emplace(name, kind.summary ? kind.summary() : std::string());
        state.byName = std::move(byName);
        state.built = true;
    }
    const auto found = state.byName.find(type);
    return found == state.byName.end() ? std::string() : found->second;
}

const PedalTable& PedalRegistry::builtIn() {
    return table();
}

const std::unordered_map<std::string, std::string>& PedalRegistry::legacyAliases() {
    static const std::unordered_map<std::string, std::string> aliases{
        {"Fullerton Princeton", PedalType::fullertonPrinceton.rawValue()},
    };
    return aliases;
}

ScopedPedalRegistration::ScopedPedalRegistration(PedalType type, PedalKind kind) : _type(std::move(type)) {
    assert(platform::isMainThread());
    platform::precondition(static_cast<bool>(kind.make), "ScopedPedalRegistration: a kind without a constructor");
    auto& entries = table()._entries;  // the family rows first, so this can stand in for one
    auto& state = summaryState();
    const std::lock_guard lock(state.mutex);
    if (const auto present = entries.find(_type.rawValue()); present != entries.end()) {
        _replaced = std::make_unique<PedalKind>(std::move(present->second));
        present->second = std::move(kind);
    } else {
        entries.emplace(_type.rawValue(), std::move(kind));
    }
    state.liveRegistrations.push_back(this);
    state.built = false;
}

ScopedPedalRegistration::~ScopedPedalRegistration() {
    assert(platform::isMainThread());
    auto& entries = table()._entries;
    auto& state = summaryState();
    const std::lock_guard lock(state.mutex);
    auto& live = state.liveRegistrations;
    const auto self = std::find(live.begin(), live.end(), this);
    // Ending an outer registration while an inner one of the same name lives
    // would put the wrong kind back.
    platform::precondition(
        std::none_of(self + 1, live.end(), [this](const auto* later) { return later->type() == _type; }),
        "ScopedPedalRegistration: registrations of one name must end in reverse order");
    live.erase(self);
    if (_replaced)
        entries.find(_type.rawValue())->second = std::move(*_replaced);
    else
        entries.erase(_type.rawValue());
    state.built = false;
}

}  // namespace fuzzmoor
