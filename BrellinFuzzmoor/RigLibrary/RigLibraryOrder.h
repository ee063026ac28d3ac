#pragma once
// The library's order: the user's own places first (0, 1, 2 ...), then the
// rigs never placed; within one place by name in the locale's collation
// (case ignored, accents kept), then newest first, then by id.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor {

class RigLibraryOrder {
public:
    /// Collates for `locale` (an ICU locale name such as "en_US"); empty for
    /// the process's own locale.
    explicit RigLibraryOrder(std::string_view locale = {});
    ~RigLibraryOrder();
    RigLibraryOrder(const RigLibraryOrder&) = delete;
    RigLibraryOrder& operator=(const RigLibraryOrder&) = delete;

    /// Whether `a` comes before `b`.
    bool operator()(const RigEntry& a, const RigEntry& b) const;
    /// Sorts stably. Each name's collation key is kept from one sort to the
    /// next, so a library of rigs that keep their names sorts without
    /// collating them again. One thread at a time.
    void sort(std::vector<RigEntry>& entries) const;

private:
    struct Collation;
    /// -1, 0 or 1 as `a` collates before, with or after `b`.
    int compareNames(const std::string& a, const std::string& b) const;
    const std::string& keyOf(const std::string& name) const;
    void makeRoomForKeys(std::size_t count) const;

    std::unique_ptr<Collation> _collation;
};

}  // namespace fuzzmoor
