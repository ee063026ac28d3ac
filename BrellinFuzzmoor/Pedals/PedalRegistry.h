#pragma once
// Makes a pedal from its kind's display name (the text a saved pedal stores as
// its type) and serves each kind's summary for the palette.
//
// The constructor table is built on first use from one explicit list of family
// registration functions in PedalRegistry.cpp. Pedal kinds never register
// themselves from static initialisers: the linker drops objects of a static
// library that nothing references, and their kinds would silently vanish.
#include "BrellinFuzzmoor/Pedals/PedalType.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fuzzmoor {

class Pedal;

/// How the registry makes one kind of pedal, and reads that kind's summary.
struct PedalKind {
    /// A new pedal on input bus 0 and output bus 0, with the kind's defaults.
    /// Main thread only, as every pedal constructor.
    std::function<std::shared_ptr<Pedal>()> make;
    /// The kind's summary, read from a freshly made pedal of the kind. May run
    /// on whichever thread first asks the registry for a summary.
    std::function<std::string()> summary;

    /// The kind that class `P` (a Pedal made with `P(inputBus, outputBus)`) is.
    template <class P>
    static PedalKind of() {
        return PedalKind{
            .make = [] { return std::shared_ptr<Pedal>(std::make_shared<P>(0, 0)); },
            .summary = [] { return std::string(std::make_shared<P>(0, 0)->summary()); },
        };
    }
};

namespace detail {
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
}  // namespace detail

/// The registry's constructor table: kind names, matched exactly, to kinds.
class PedalTable {
public:
    using Entries = std::unordered_map<std::string, PedalKind, detail::TransparentStringHash, std::equal_to<>>;

    /// One registry row. A name registered twice is a programming error and
    /// stops the program.
    void add(const PedalType& type, PedalKind kind);

    bool contains(std::string_view name) const { return _entries.find(name) != _entries.end(); }
    const PedalKind* find(std::string_view name) const;
    /// The registered names, in no particular order.
    std::vector<std::string> names() const;
    const Entries& entries() const { return _entries; }

private:
    friend class ScopedPedalRegistration;
    Entries _entries;
};

class PedalRegistry {
public:
    PedalRegistry() = delete;

    /// A new pedal of the named kind, or null when the name is neither
    /// registered nor an older name of a registered kind. Names are compared
    /// exactly: no case folding, no trimming. Main thread only.
    static std::shared_ptr<Pedal> makePedal(std::string_view type);
    static std::shared_ptr<Pedal> makePedal(const PedalType& type) { return makePedal(type.rawValue()); }

    /// The kind's summary, or "" for a name that is not registered (an older
    /// name included: summaries are keyed by current names only). The first
    /// call makes one pedal of every registered kind; any thread may make it.
    static std::string summary(std::string_view type);

    /// The constructor table, to test whether a kind is registered or list the
    /// registered kinds.
    static const PedalTable& builtIn();

    /// Older kind names, each mapped to the current name that replaced it.
    static const std::unordered_map<std::string, std::string>& legacyAliases();
};

/// Tests only; production code never makes one. Registers a kind under a name
/// for as long as the object lives. If the name is already registered (a
/// production kind or an enclosing scoped registration), this kind stands in
/// for it until destruction, which puts the earlier kind back. Registrations of
/// one name must end in reverse order of their start. Making or ending one
/// makes the registry rebuild its summaries on the next request. Main thread.
class ScopedPedalRegistration {
public:
    ScopedPedalRegistration(PedalType type, PedalKind kind);
    ~ScopedPedalRegistration();
    ScopedPedalRegistration(const ScopedPedalRegistration&) = delete;
    ScopedPedalRegistration& operator=(const ScopedPedalRegistration&) = delete;

    const PedalType& type() const { return _type; }

private:
    PedalType _type;
    std::unique_ptr<PedalKind> _replaced;  // the kind this one stands in for, if any
};

}  // namespace fuzzmoor
