#pragma once
// The engine's multichannel sample buffer: one fixed block of doubles,
// interleaved (frame f, channel c at f * channelCount + c), made zeroed once and
// never reallocated, so the render thread reads it with plain loads.
//
// Control-side writers that may race each other go through the locked
// setters; the table fills do not lock (they run before any generator sees the
// buffer). An invalidated buffer keeps its storage but ignores locked writes.
//
// A buffer may be bound exclusively to one engine, or shared read-only by any
// number. The exclusive binding names its engine by the engine's serial, which
// no later engine reuses, so a new engine that happens to sit at a dead
// engine's address is never taken for the holder.
#include "BrellinSynth/Binding/EngineBinding.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace brellin {

class BrellinBuffer final {
public:
    /// f(i, count) for a frame index i of a mono buffer.
    using IndexFunction = std::function<double(std::int64_t index, std::int64_t count)>;

    static constexpr int maxChannelCount = 8;

    /// `count` at least 1, `channelCount` 1 to 8, and a sample total whose byte
    /// size fits a signed 64-bit count. Storage starts zeroed.
    BrellinBuffer(std::int64_t count, int channelCount);
    ~BrellinBuffer();
    BrellinBuffer(const BrellinBuffer&) = delete;
    BrellinBuffer& operator=(const BrellinBuffer&) = delete;

    std::int64_t count() const { return _count; }
    int channelCount() const { return _channelCount; }
    std::int64_t totalSampleCount() const { return _count * _channelCount; }

    /// The rate of the content; none for a fresh buffer.
    std::optional<double> sampleRate() const;
    /// Under the write lock; none (or NaN) clears it.
    void setSampleRate(std::optional<double> rate);
    /// Seconds; none without a sample rate.
    std::optional<double> duration() const;
    /// The rate at which one pass through the whole buffer repeats; none
    /// without a sample rate.
    std::optional<double> phasorFrequency() const;
    /// Content rate over `engineSampleRate`; 1.0 without a sample rate.
    double nativeRateScale(double engineSampleRate) const;

    std::int64_t loopLength() const { return _loopLength.load(std::memory_order_acquire); }
    /// Clamps to 1 ... count. Lock-free: loopers move it while playback runs.
    void setLoopLength(std::int64_t frames);

    bool isValid() const { return _isValid.load(std::memory_order_acquire); }
    /// One-way: from here on the locked writes change nothing.
    void invalidate();

    /// Unchecked, unlocked reads for generators and views.
    double operator[](std::int64_t flatIndex) const { return _storage[flatIndex]; }
    double operator()(std::int64_t frame, int channel) const { return _storage[frame * _channelCount + channel]; }
    const double* data() const { return _storage.get(); }
    /// Unlocked writes, for the render's recorders: while they record into a
    /// buffer they are its writers, and they never take the lock. Everyone
    /// else writes through the locked setters.
    double* recordingData() { return _storage.get(); }

    /// Locked writes, ignored once the buffer is invalid. The index must lie in
    /// 0 ..< totalSampleCount, the frame and channel in their ranges, and a
    /// range must fit from its start.
    void setValue(double value, std::int64_t flatIndex);
    void setValue(double value, std::int64_t frame, int channel);
    void setRangeValues(std::span<const double> values, std::int64_t startingAt);
    void clear();

    // Table fills: for a valid mono buffer only, unlocked, all `count` frames.
    void fill(double value);
    void fill(const IndexFunction& function);
    /// One periodic cycle: sin(2 pi i / N).
    void fillSine();
    /// The periodic Hann window: (1 - cos(2 pi i / N)) / 2.
    void fillHanning();
    /// 1 - |2 i / N - 1|: 0 at the start, 1 in the middle.
    void fillTriangle();

    // Windows for the spectral chain; `size` at least 1.
    /// The periodic Hann window, unnormalised: 0.5 (1 - cos(2 pi i / size)).
    static std::vector<float> hanningWindow(int size);
    static std::vector<float> rectangularWindow(int size);
    /// sin(pi i / size), from a single-precision ramp i * (pi / size) whose pi
    /// is rounded toward zero (3.1415925f); the last bits are part of the
    /// window's definition.
    static std::vector<float> sineWindow(int size);

    /// Throws EngineAddError: boundToOtherEngine while read-only bindings exist
    /// or another live engine holds it, doubleAdd when `engine` already does. A
    /// holder that died without unbinding is replaced.
    void bindExclusive(const EngineIdentity& engine);
    /// Releases the binding only if `engine` holds it.
    void unbindExclusive(const EngineIdentity& engine);
    /// Throws EngineAddError boundToOtherEngine while an exclusive binding
    /// exists, even a dead one's. The check and the count are two steps: two
    /// threads binding exclusively and read-only at once may both succeed, and
    /// the engines never bind from more than one control thread.
    void bindReadOnly(const EngineIdentity& engine);
    /// Never takes the count below 0.
    void unbindReadOnly(const EngineIdentity& engine);
    int readOnlyBindingCount() const { return _readOnlyRefcount.load(std::memory_order_acquire); }
    /// The serial of the exclusively bound engine, 0 when none.
    std::uint64_t exclusiveEngineSerial() const { return _engineBinding.boundSerial(); }

private:
    void requireMonoAndValid() const;

    std::unique_ptr<double[]> _storage;
    const std::int64_t _count;
    const int _channelCount;
    /// NaN while the buffer has no rate, so audio-side readers need no lock.
    std::atomic<double> _sampleRate;
    std::atomic<std::int64_t> _loopLength;
    std::atomic<bool> _isValid{true};
    mutable std::mutex _writeLock;
    EngineBinding _engineBinding;
    std::atomic<int> _readOnlyRefcount{0};
};

}  // namespace brellin
