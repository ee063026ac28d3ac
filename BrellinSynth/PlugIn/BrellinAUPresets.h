#pragma once
// Saveable parameter sources and factory presets of a plug-in unit. A
// generator that can be saved as a parameter's source also implements
// BrellinAUPresetCodable, and its type registers a factory under its type id
// in the process-wide BrellinAUPresetSourceRegistry, from which saved sources
// are made again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brellin {

class Generator;

/// One saved source: its type's registry key and its settings.
struct BrellinAUPresetSourceDescriptor {
    std::string typeID;
    std::map<std::string, float> parameters;
};

/// One factory preset of a unit class.
struct BrellinAUFactoryPreset {
    std::string name;
    std::map<std::string, float> scalarValues;                             // by parameter name
    std::map<std::string, BrellinAUPresetSourceDescriptor> sourceSlots;  // by parameter name
};

/// Implemented, beside Generator, by generators that can be saved as a source.
class BrellinAUPresetCodable {
public:
    virtual ~BrellinAUPresetCodable() = default;
    /// The key the type registers under.
    virtual std::string presetTypeID() const = 0;
    /// The current settings, as saved.
    virtual std::map<std::string, float> presetParameters() const = 0;
};

/// Makes a generator of one type from saved settings, or declines with null.
using BrellinAUPresetFactory = std::function<std::shared_ptr<Generator>(const std::map<std::string, float>&)>;

struct BrellinAUPresetRegistration {
    std::string presetTypeID;
    BrellinAUPresetFactory makeFromPreset;
};

/// The process-wide table of saveable source types; callable from any thread.
namespace BrellinAUPresetSourceRegistry {

/// Replaces an earlier registration under the same id.
void registerType(BrellinAUPresetRegistration registration);
void unregister(const std::string& typeID);
/// The factory's generator, or null when the id is not registered or the
/// factory declines. The factory runs outside the table's lock, so it may use
/// the registry itself.
std::shared_ptr<Generator> makeGenerator(const BrellinAUPresetSourceDescriptor& descriptor);
/// Ascending.
std::vector<std::string> registeredTypeIDs();

}  // namespace BrellinAUPresetSourceRegistry

}  // namespace brellin
