#pragma once
// The modifier keys held with a bound computer key, as a set of flag bits over
// one signed 64-bit raw value. Saved maps store the raw value, so any value is
// kept as it is: bits this build has no flag for travel through every set
// operation unchanged, and such a set simply never equals a real key press.
//
//   KeyModifiers held{KeyModifiers::shift, KeyModifiers::option};  // raw value 5
//   held.contains(KeyModifiers::shift);                            // true
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

namespace fuzzmoor {

struct KeyModifiersInsertion;

class KeyModifiers {
public:
    using RawValue = std::int64_t;

    static const KeyModifiers shift;
    static const KeyModifiers control;
    static const KeyModifiers option;

    /// The empty set.
    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(RawValue rawValue) : _rawValue(rawValue) {}
    /// The OR of the flags' bits; an empty list gives the empty set.
    constexpr KeyModifiers(std::initializer_list<KeyModifiers> flags) {
        for (const KeyModifiers flag : flags) _rawValue |= flag._rawValue;
    }

    constexpr RawValue rawValue() const { return _rawValue; }
    constexpr bool isEmpty() const { return _rawValue == 0; }

    // New sets, bitwise on the raw values.
    constexpr KeyModifiers unionWith(KeyModifiers other) const { return KeyModifiers(_rawValue | other._rawValue); }
    constexpr KeyModifiers intersection(KeyModifiers other) const { return KeyModifiers(_rawValue & other._rawValue); }
    constexpr KeyModifiers symmetricDifference(KeyModifiers other) const {
        return KeyModifiers(_rawValue ^ other._rawValue);
    }
    constexpr KeyModifiers subtracting(KeyModifiers other) const { return KeyModifiers(_rawValue & ~other._rawValue); }

    // Comparisons between sets.
    /// Every bit of `member` is in this set (true for the empty set).
    constexpr bool contains(KeyModifiers member) const { return (_rawValue & member._rawValue) == member._rawValue; }
    constexpr bool isSubset(KeyModifiers of) const { return of.contains(*this); }
    constexpr bool isSuperset(KeyModifiers of) const { return contains(of); }
    constexpr bool isDisjoint(KeyModifiers with) const { return (_rawValue & with._rawValue) == 0; }

    // Changing this set in place.
    /// Adds the member's bits; see KeyModifiersInsertion for what it returns.
    constexpr KeyModifiersInsertion insert(KeyModifiers member);
    /// Removes the member's bits; returns the bits that were there, none when there were none.
    constexpr std::optional<KeyModifiers> remove(KeyModifiers member) {
        const KeyModifiers removed = intersection(member);
        if (removed.isEmpty()) return std::nullopt;
        _rawValue &= ~member._rawValue;
        return removed;
    }
    /// Adds the member's bits; returns the bits that were already there, none when there were none.
    constexpr std::optional<KeyModifiers> update(KeyModifiers member) {
        const KeyModifiers before = intersection(member);
        _rawValue |= member._rawValue;
        if (before.isEmpty()) return std::nullopt;
        return before;
    }
    constexpr void formUnion(KeyModifiers other) { *this = unionWith(other); }
    constexpr void formIntersection(KeyModifiers other) { *this = intersection(other); }
    constexpr void formSymmetricDifference(KeyModifiers other) { *this = symmetricDifference(other); }
    constexpr void subtract(KeyModifiers other) { *this = subtracting(other); }

    /// Equal exactly when the raw values are.
    friend constexpr bool operator==(KeyModifiers, KeyModifiers) = default;

private:
    RawValue _rawValue = 0;
};

inline constexpr KeyModifiers KeyModifiers::shift(RawValue{1});
inline constexpr KeyModifiers KeyModifiers::control(RawValue{2});
inline constexpr KeyModifiers KeyModifiers::option(RawValue{4});

struct KeyModifiersInsertion {
    /// False when every bit of the member was already there.
    bool inserted;
    /// The member when inserted, otherwise the part of the set it matched.
    KeyModifiers memberAfterInsert;

    friend constexpr bool operator==(const KeyModifiersInsertion&, const KeyModifiersInsertion&) = default;
};

constexpr KeyModifiersInsertion KeyModifiers::insert(KeyModifiers member) {
    const KeyModifiers old = intersection(member);
    if (old == member) return {false, old};
    _rawValue |= member._rawValue;
    return {true, member};
}

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::KeyModifiers> {
    std::size_t operator()(fuzzmoor::KeyModifiers modifiers) const noexcept {
        return std::hash<fuzzmoor::KeyModifiers::RawValue>()(modifiers.rawValue());
    }
};
