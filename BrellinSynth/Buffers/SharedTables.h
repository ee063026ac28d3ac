#pragma once
// Three read-only wavetables every engine makes once, so that table-reading
// generators need not each compute their own: one periodic cycle of a sine, a
// periodic Hann window and a triangle. Nothing writes them after construction.
#include <cstdint>
#include <memory>

namespace brellin {

class BrellinBuffer;

class SharedTables {
public:
    /// Frames per table: 2 to the 15th.
    static constexpr std::int64_t tableSize = 32768;

    /// Makes and fills the three mono tables (control side: it allocates).
    SharedTables();
    ~SharedTables();
    SharedTables(const SharedTables&) = delete;
    SharedTables& operator=(const SharedTables&) = delete;

    /// sin(2 pi i / tableSize).
    const std::shared_ptr<BrellinBuffer>& sineTable() const { return _sineTable; }
    /// (1 - cos(2 pi i / tableSize)) / 2.
    const std::shared_ptr<BrellinBuffer>& hanningTable() const { return _hanningTable; }
    /// 0 at the start, 1 in the middle, falling back towards 0.
    const std::shared_ptr<BrellinBuffer>& triangleTable() const { return _triangleTable; }

private:
    std::shared_ptr<BrellinBuffer> _sineTable;
    std::shared_ptr<BrellinBuffer> _hanningTable;
    std::shared_ptr<BrellinBuffer> _triangleTable;
};

}  // namespace brellin
