/*
 * Builds ordered lists of equal-length mono tables in three ways: blending two tables, rotating
 * one, or summing harmonics from amplitude lists. Each factory checks its arguments first, fills
 * newly made buffers, and hands the list to the constructor. The constructor checks the whole list
 * again, so a set passed in by a caller and one from a factory obey the same rules. tableSize()
 * relies on those rules and asks the first table only.
 */
#include "BrellinSynth/Generators/Tables/WavetableSet.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Tables/WavetableFills.h"
#include "Platform/Precondition.h"

#include <numeric>

namespace brellin {

namespace {

void requireMono(const BrellinBuffer& buffer, const char* message) {
    platform::precondition(buffer.channelCount() == 1, message);
}

}  // namespace

WavetableSet::WavetableSet(std::vector<std::shared_ptr<BrellinBuffer>> buffers) : _buffers(std::move(buffers)) {
    platform::precondition(!_buffers.empty(), "a wavetable set needs at least one table");
    // The null test comes before the mono test, which dereferences the buffer. The first pass also
    // proves front() non-null, which the length comparison of later passes needs.
    for (const auto& buffer : _buffers) {
        platform::precondition(buffer != nullptr, "a wavetable set holds no empty table");
        requireMono(*buffer, "a wavetable set needs mono tables");
        platform::precondition(buffer->count() == _buffers.front()->count(),
                               "a wavetable set needs tables of one length");
    }
}

std::int64_t WavetableSet::tableSize() const { return _buffers.front()->count(); }

WavetableSet WavetableSet::interpolating(const BrellinBuffer& a, const BrellinBuffer& b, std::int64_t steps) {
    requireMono(a, "interpolating needs mono tables");
    requireMono(b, "interpolating needs mono tables");
    platform::precondition(a.count() == b.count(), "interpolating needs tables of one length");
    platform::precondition(steps >= 2, "interpolating needs at least 2 steps");
    const std::int64_t n = a.count();
    std::vector<std::shared_ptr<BrellinBuffer>> tables;
    tables.reserve(static_cast<std::size_t>(steps));
    for (std::int64_t k = 0; k < steps; ++k) {
        // At least 2 steps keeps the divisor above 0. With steps = 5, w runs 0, 0.25, 0.5, 0.75,
        // 1, so both end tables are included.
        const double w = static_cast<double>(k) / static_cast<double>(steps - 1);
        auto table = std::make_shared<BrellinBuffer>(n, 1);
        double* out = table->recordingData();
        for (std::int64_t i = 0; i < n; ++i) out[i] = a[i] * (1.0 - w) + b[i] * w;
        tables.push_back(std::move(table));
    }
    return WavetableSet(std::move(tables));
}

WavetableSet WavetableSet::rotatingPhases(const BrellinBuffer& source, std::int64_t count) {
    requireMono(source, "rotatingPhases needs a mono table");
    platform::precondition(count >= 1, "rotatingPhases needs at least one table");
    const std::int64_t n = source.count();
    std::vector<std::shared_ptr<BrellinBuffer>> tables;
    tables.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        // In 128 bits: N k overflows 64 for long tables in many steps.
        const auto start = static_cast<std::int64_t>(static_cast<__int128>(n) * k / count % n);
        auto table = std::make_shared<BrellinBuffer>(n, 1);
        double* out = table->recordingData();
        // The read position wraps at the end of the source, so each table holds one full cycle.
        // With n = 8 and count = 3 the starts are 0, 2 and 5, and table 2 reads frames 5, 6, 7,
        // then 0 to 4.
        for (std::int64_t j = 0; j < n; ++j) out[j] = source[(start + j) % n];
        tables.push_back(std::move(table));
    }
    return WavetableSet(std::move(tables));
}

WavetableSet WavetableSet::fromPartialMatrix(std::span<const std::vector<double>> partials, std::int64_t tableSize) {
    platform::precondition(!partials.empty(), "fromPartialMatrix needs at least one amplitude list");
    platform::precondition(tableSize >= 1, "fromPartialMatrix needs a table size of at least 1");
    const std::size_t m = partials.front().size();
    for (const auto& amplitudes : partials)
        platform::precondition(!amplitudes.empty() && amplitudes.size() == m,
                               "fromPartialMatrix needs amplitude lists of one length, none empty");
    std::vector<std::int64_t> harmonics(m);
    std::iota(harmonics.begin(), harmonics.end(), std::int64_t{1});
    std::vector<std::shared_ptr<BrellinBuffer>> tables;
    tables.reserve(partials.size());
    for (const auto& amplitudes : partials) {
        auto table = std::make_shared<BrellinBuffer>(tableSize, 1);
        // Each table is normalised on its own, so level differences between lists are lost: {1.0}
        // and {0.5} draw the same table.
        fillHarmonics(*table, harmonics, amplitudes);
        tables.push_back(std::move(table));
    }
    return WavetableSet(std::move(tables));
}

}  // namespace brellin
