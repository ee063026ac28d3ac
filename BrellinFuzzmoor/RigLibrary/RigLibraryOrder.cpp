#include "BrellinFuzzmoor/RigLibrary/RigLibraryOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace fuzzmoor {

struct RigLibraryOrder::Collation {
    std::unique_ptr<icu::Collator> collator;  // none when ICU has no data: plain byte order
    // A library holds a few hundred names; the cache is dropped whole when
    // renames have piled up far past that.
    std::unordered_map<std::string, std::string> keys;
};

namespace {

constexpr std::size_t keyCacheLimit = 4096;

std::int64_t placeOf(const RigEntry& entry) {
    return entry.sortIndex().value_or(std::numeric_limits<std::int64_t>::max());
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

RigLibraryOrder::RigLibraryOrder(std::string_view locale) : _collation(std::make_unique<Collation>()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale chosen = locale.empty() ? icu::Locale::getDefault()
                                        : icu::Locale::createFromName(std::string(locale).c_str());
    // The C and POSIX locales reach ICU as en_US_POSIX, whose collation sorts
    // every capital before every small letter even at the primary level, so
    // "Eclair" would always precede "eclair". The root collation ignores case
    // as the library order wants.
    if (std::string_view(chosen.getVariant()) == "POSIX") chosen = icu::Locale::getRoot();
    _collation->collator.reset(icu::Collator::createInstance(chosen, status));
    if (U_FAILURE(status)) {
        _collation->collator.reset();
        return;
    }
    _collation->collator->setStrength(icu::Collator::SECONDARY);
}

RigLibraryOrder::~RigLibraryOrder() = default;

const std::string& RigLibraryOrder::keyOf(const std::string& name) const {
    auto& keys = _collation->keys;
    if (const auto found = keys.find(name); found != keys.end()) return found->second;
    std::string key;
    if (_collation->collator) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
        const std::int32_t length = _collation->collator->getSortKey(text, nullptr, 0);
        key.resize(static_cast<std::size_t>(length));
        _collation->collator->getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), length);
        if (!key.empty() && key.back() == '\0') key.pop_back();
    } else {
        key = name;
    }
    return keys.emplace(name, std::move(key)).first->second;
}

void RigLibraryOrder::makeRoomForKeys(std::size_t count) const {
    // Keys are handed out by reference (the map's nodes never move), so the
    // cache is only ever dropped before a comparison or a sort begins.
    if (_collation->keys.size() + count > keyCacheLimit) _collation->keys.clear();
}

int RigLibraryOrder::compareNames(const std::string& a, const std::string& b) const {
    if (a == b) return 0;
    makeRoomForKeys(2);
    return sign(keyOf(a).compare(keyOf(b)));
}

namespace {

template <typename CompareNames>
bool inLibraryOrder(const RigEntry& a, const RigEntry& b, CompareNames&& compareNames) {
    const std::int64_t placeA = placeOf(a);
    const std::int64_t placeB = placeOf(b);
    if (placeA != placeB) return placeA < placeB;
    if (const int names = compareNames(); names != 0) return names < 0;
    if (a.savedAt() != b.savedAt()) return a.savedAt() > b.savedAt();
    // Byte order of the identifiers is the order of their upper-case texts.
    return a.id() < b.id();
}

}  // namespace

bool RigLibraryOrder::operator()(const RigEntry& a, const RigEntry& b) const {
    return inLibraryOrder(a, b, [&] { return compareNames(a.name(), b.name()); });
}

void RigLibraryOrder::sort(std::vector<RigEntry>& entries) const {
    makeRoomForKeys(entries.size());
    std::vector<const std::string*> keys;
    keys.reserve(entries.size());
    for (const RigEntry& entry : entries) keys.push_back(&keyOf(entry.name()));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        return inLibraryOrder(entries[i], entries[j], [&] { return sign(keys[i]->compare(*keys[j])); });
    });
    if (std::is_sorted(order.begin(), order.end())) return;
    std::vector<RigEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

}  // namespace fuzzmoor
