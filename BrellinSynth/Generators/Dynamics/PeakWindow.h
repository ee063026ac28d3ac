#pragma once
// The look-ahead shared by the limiter and the normaliser: a delay of L
// samples and the running maximum of |x| over the window that starts at the
// delayed sample and ends at the newest input (L + 1 samples), kept in a
// monotonic deque at amortised O(1) per sample: each sample is pushed once and
// dropped at most once. Everything is made at construction.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace brellin::dynamics {

class PeakWindow {
public:
    /// L = lookAhead * sampleRate truncated toward zero. A negative or NaN
    /// look-ahead, or a product that is negative, not finite or not below
    /// 2^63, stops the program with a message naming `generator` and the value.
    PeakWindow(const char* generator, double lookAhead, double sampleRate);

    std::int64_t lookAheadSamples() const { return _lookAheadSamples; }
    /// L + 513: room for a whole block beyond the delay.
    std::int64_t ringSize() const { return _ringSize; }
    /// L + 2; the deque never holds more than L + 1 entries.
    std::int64_t dequeCapacity() const { return _dequeCapacity; }

    /// For each of `count` samples (x[i] below `held`, 0 after it, so a short
    /// or missing input goes through as silence) with L > 0: takes the sample
    /// in, then writes out[i] = the input of L samples earlier times
    /// `gainFor(peak)`, where peak is the window maximum including the sample
    /// just taken. `gainFor` runs the caller's gain law and returns its gain.
    template <class GainFor>
    void process(const double* x, int held, int count, double* out, GainFor&& gainFor) {
        processAbove(-std::numeric_limits<double>::infinity(), x, held, count, out, gainFor);
    }

    /// The same for a gain law that treats every peak at or below `floor` as
    /// no peak at all: magnitudes there are never queued, and where the window
    /// holds nothing above the floor, `gainFor` gets 0. Every other peak is
    /// the window maximum, and a NaN takes its place in the queue as it
    /// does in process(), so the law's gains are those process() gives. A
    /// limiter whose ceiling is the floor queues next to nothing for a signal
    /// under it. A floor other than the last one rebuilds the queue from the
    /// window's samples (L pushes).
    template <class GainFor>
    void processAbove(double floor, const double* x, int held, int count, double* out, GainFor&& gainFor);

private:
    /// The queue as pushing the window's samples with `floor` would leave it.
    void refilter(double floor);
    /// The queue's two steps, on state held in locals.
    struct Queue;
    struct DequeEntry {
        double peak;
        /// The write position from which the entry has left the window.
        std::int64_t expireAtPos;
    };

    std::int64_t _lookAheadSamples;
    std::int64_t _ringSize;
    std::vector<double> _delayRing;
    std::int64_t _writeIdx = 0;
    std::int64_t _readIdx;
    std::int64_t _dequeCapacity;
    std::vector<DequeEntry> _deque;
    std::int64_t _dequeHeadIdx = 0;
    std::int64_t _dequeTailIdx = 0;
    std::int64_t _dequeCount = 0;
    /// Samples that have passed through so far; only grows.
    std::int64_t _writePos = 0;
    /// The floor the queue holds the magnitudes above.
    double _floor = -std::numeric_limits<double>::infinity();
};

/// The monotonic queue's steps, on the state a process() call keeps in locals.
struct PeakWindow::Queue {
    DequeEntry* deque;
    std::int64_t capacity;
    std::int64_t lookAhead;
    std::int64_t head;
    std::int64_t tail;
    std::int64_t entries;

    void push(double magnitude, std::int64_t position) {
        // Entries no larger than the newest sample can never be the maximum
        // again: dropping equal ones too keeps the peaks strictly decreasing.
        // A NaN stops the dropping: it stays queued, and what comes after it
        // queues behind it, as long as it is in the window.
        while (entries > 0) {
            const std::int64_t newest = (tail == 0 ? capacity : tail) - 1;
            if (!(magnitude >= deque[newest].peak)) break;
            tail = newest;
            --entries;
        }
        deque[tail] = DequeEntry{magnitude, position + lookAhead};
        if (++tail == capacity) tail = 0;
        ++entries;
    }
    /// The oldest queued peak still in the window at `position`; 0 for none.
    double peakAt(std::int64_t position) {
        while (entries > 0 && deque[head].expireAtPos < position) {
            if (++head == capacity) head = 0;
            --entries;
        }
        return entries > 0 ? deque[head].peak : 0.0;
    }
};

template <class GainFor>
void PeakWindow::processAbove(double floor, const double* x, int held, int count, double* out, GainFor&& gainFor) {
    if (!(floor == _floor)) refilter(floor);
    // The state lives in locals for the loop: stores into the ring and the deque
    // could otherwise alias the members and force a reload on every sample.
    double* const ring = _delayRing.data();
    const std::int64_t ringSize = _ringSize;
    std::int64_t writeIdx = _writeIdx;
    std::int64_t readIdx = _readIdx;
    std::int64_t position = _writePos;
    Queue queue{_deque.data(), _dequeCapacity, _lookAheadSamples, _dequeHeadIdx, _dequeTailIdx, _dequeCount};

    for (int i = 0; i < count; ++i) {
        const double sample = i < held ? x[i] : 0.0;
        ring[writeIdx] = sample;
        if (++writeIdx == ringSize) writeIdx = 0;
        const double magnitude = std::fabs(sample);
        if (!(magnitude <= floor)) queue.push(magnitude, position);
        const double gain = gainFor(queue.peakAt(position));
        out[i] = ring[readIdx] * gain;
        if (++readIdx == ringSize) readIdx = 0;
        ++position;
    }

    _writeIdx = writeIdx;
    _readIdx = readIdx;
    _dequeHeadIdx = queue.head;
    _dequeTailIdx = queue.tail;
    _dequeCount = queue.entries;
    _writePos = position;
}

}  // namespace brellin::dynamics
