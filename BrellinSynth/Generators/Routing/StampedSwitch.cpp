#include "BrellinSynth/Generators/Routing/StampedSwitch.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>

namespace brellin {

namespace {

std::size_t checkedCapacity(int capacity) {
    platform::precondition(capacity >= 1 && std::has_single_bit(static_cast<unsigned>(capacity)),
                           "StampedSwitch: the capacity must be a power of two, at least 1");
    return static_cast<std::size_t>(capacity);
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

StampedSwitch::StampedSwitch() : StampedSwitch(Parameters{}) {}

StampedSwitch::StampedSwitch(Parameters parameters)
    : AudioGenerator(1),
      _cells(std::make_unique<Cell[]>(checkedCapacity(parameters.capacity))),
      _mask(static_cast<std::uint64_t>(parameters.capacity) - 1),
      _value(parameters.initial),
      _filledValue(parameters.initial),
      _renderedValue(parameters.initial) {}

StampedSwitch::~StampedSwitch() = default;

// ---- Producer --------------------------------------------------------------------

bool StampedSwitch::post(double value, std::int64_t sampleTime) { return enqueue(value, sampleTime, false); }

bool StampedSwitch::pulse(double value, std::int64_t sampleTime) { return enqueue(value, sampleTime, true); }

bool StampedSwitch::enqueue(double value, std::int64_t sampleTime, bool pulse) {
    const std::uint64_t w = _writeIndex.load(std::memory_order_relaxed);
    if (w - _readIndex.load(std::memory_order_acquire) > _mask) return false;
    Cell& cell = _cells[w & _mask];
    cell.value = value;
    cell.sampleTime = sampleTime;
    cell.ticket = ++_posted;
    cell.pulse = pulse;
    cell.appliedAt.store(notApplied, std::memory_order_relaxed);
    _writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

void StampedSwitch::set(double value) {
    withdrawPending();
    _setValue.store(value, std::memory_order_relaxed);
    _setCount.store(++_sets, std::memory_order_release);
}

void StampedSwitch::withdrawPending() { _withdrawnThrough.store(_posted, std::memory_order_release); }

bool StampedSwitch::withdraw(Ticket ticket) {
    if (ticket == 0 || ticket > _posted || _posted - ticket > _mask) return false;
    // The render applies a stamp by the same exchange, so exactly one of the two wins.
    std::int64_t expected = notApplied;
    return _cells[(ticket - 1) & _mask].appliedAt.compare_exchange_strong(expected, withdrawnMark,
                                                                          std::memory_order_acq_rel) ||
           expected == withdrawnMark;
}

StampedSwitch::Outcome StampedSwitch::outcome(Ticket ticket) const {
    // Ticket n went into cell n - 1, which post n + capacity reuses.
    if (ticket == 0 || ticket > _posted || _posted - ticket > _mask) return {};
    const std::int64_t at = _cells[(ticket - 1) & _mask].appliedAt.load(std::memory_order_acquire);
    if (at == withdrawnMark) return {Outcome::State::withdrawn, 0};
    if (at != notApplied) return {Outcome::State::applied, at};
    const bool withdrawn = ticket <= _withdrawnThrough.load(std::memory_order_relaxed);
    return {withdrawn ? Outcome::State::withdrawn : Outcome::State::pending, 0};
}

std::int64_t StampedSwitch::pendingCount() const {
    return static_cast<std::int64_t>(_writeIndex.load(std::memory_order_relaxed) -
                                     _readIndex.load(std::memory_order_acquire));
}

// ---- Render ----------------------------------------------------------------------

StampedSwitch::Cell* StampedSwitch::nextDue(std::uint64_t from, std::uint64_t to, std::int64_t start, int count,
                                            Ticket withdrawn, int& frame) {
    Cell* next = nullptr;
    std::uint64_t nextOffset = static_cast<std::uint64_t>(count);
    for (std::uint64_t i = from; i < to; ++i) {
        Cell& cell = _cells[i & _mask];
        if (cell.appliedAt.load(std::memory_order_relaxed) != notApplied) continue;
        if (cell.ticket <= withdrawn) {
            cell.appliedAt.store(withdrawnMark, std::memory_order_release);
            continue;
        }
        // Frames from the segment's start, 0 for a stamp already due; the
        // difference is exact in unsigned arithmetic once known positive.
        std::uint64_t offset = 0;
        if (cell.sampleTime > start)
            offset = static_cast<std::uint64_t>(cell.sampleTime) - static_cast<std::uint64_t>(start);
        // Strictly earlier: among equal frames the first posted goes first.
        if (offset < nextOffset) {
            next = &cell;
            nextOffset = offset;
        }
    }
    frame = static_cast<int>(nextOffset);
    return next;
}

BlockResult StampedSwitch::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    double* out = _result.channel(0);
    const std::int64_t start = graph.segmentSampleTime;
    double value = _value;
    const std::uint64_t sets = _setCount.load(std::memory_order_acquire);
    if (sets != _setsTaken) {
        value = _setValue.load(std::memory_order_relaxed);
        _setsTaken = sets;
    }
    const std::uint64_t written = _writeIndex.load(std::memory_order_acquire);
    std::uint64_t r = _readIndex.load(std::memory_order_relaxed);
    int cursor = 0;
    if (r != written) {
        const Ticket withdrawn = _withdrawnThrough.load(std::memory_order_acquire);
        int frame = 0;
        while (Cell* cell = nextDue(r, written, start, count, withdrawn, frame)) {
            // Withdrawn by the producer since nextDue looked: it never applies.
            std::int64_t expected = notApplied;
            if (!cell->appliedAt.compare_exchange_strong(expected, start + frame, std::memory_order_acq_rel)) continue;
            // A frame below the cursor is the frame of a pulse just written:
            // a stamp posted after it on that frame holds there instead.
            if (frame > cursor) std::fill(out + cursor, out + frame, value);
            if (cell->pulse) {
                out[frame] = cell->value;
                cursor = frame + 1;
            } else {
                value = cell->value;
                cursor = frame;
            }
        }
        // Cells go back in ring order, once every earlier one is done with.
        while (r != written && _cells[r & _mask].appliedAt.load(std::memory_order_relaxed) != notApplied) ++r;
        _readIndex.store(r, std::memory_order_release);
    }
    // A switch at rest is asked for the same held block again and again: the
    // buffer holds it already unless a stamp split it or the pull is longer.
    if (cursor > 0 || !sameBits(value, _filledValue) || count > _filledCount) {
        std::fill(out + cursor, out + count, value);
        _filledValue = value;
        _filledCount = cursor == 0 ? count : 0;
    }
    _value = value;
    _renderedValue.store(value, std::memory_order_relaxed);
    return finish(graph, count);
}

}  // namespace brellin
