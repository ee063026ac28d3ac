/*
 * Guards one block of samples and the state around it. Rate, loop length and validity are atomics,
 * which readers load without the lock. Locked sample setters check their range first, then take
 * the write lock and test validity inside it, while table fills check shape and validity once and
 * write unlocked. An exclusive engine binding and a read-only count exclude each other: each kind
 * of bind first looks for the other.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"

#include "BrellinSynth/Binding/EngineAddError.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brellin {
namespace {

// NaN compares unequal even to itself, so readers must detect it with std::isnan.
constexpr double noRate = std::numeric_limits<double>::quiet_NaN();

}  // namespace

BrellinBuffer::BrellinBuffer(std::int64_t count, int channelCount)
    : _count(count), _channelCount(channelCount), _sampleRate(noRate), _loopLength(count) {
    platform::precondition(count >= 1, "BrellinBuffer needs at least one frame");
    platform::precondition(channelCount >= 1 && channelCount <= maxChannelCount,
                           "BrellinBuffer needs 1 to 8 channels");
    // The channel count is checked before it divides, and the byte limit before count *
    // channelCount is formed, so neither a division by zero nor an overflowing product can occur.
    platform::precondition(count <= std::numeric_limits<std::int64_t>::max() /
                                        static_cast<std::int64_t>(sizeof(double)) / channelCount,
                           "BrellinBuffer is too large");
    _storage.reset(new double[static_cast<std::size_t>(count * channelCount)]());
}

BrellinBuffer::~BrellinBuffer() = default;

std::optional<double> BrellinBuffer::sampleRate() const {
    const double rate = _sampleRate.load(std::memory_order_acquire);
    if (std::isnan(rate)) return std::nullopt;
    return rate;
}

void BrellinBuffer::setSampleRate(std::optional<double> rate) {
    std::lock_guard lock(_writeLock);
    _sampleRate.store(rate.value_or(noRate), std::memory_order_release);
}

std::optional<double> BrellinBuffer::duration() const {
    const auto rate = sampleRate();
    if (!rate) return std::nullopt;
    return static_cast<double>(_count) / *rate;
}

std::optional<double> BrellinBuffer::phasorFrequency() const {
    const auto rate = sampleRate();
    if (!rate) return std::nullopt;
    return *rate / static_cast<double>(_count);
}

// Content at 44100 Hz in a 48000 Hz engine gives 0.91875.
double BrellinBuffer::nativeRateScale(double engineSampleRate) const {
    const auto rate = sampleRate();
    if (!rate) return 1.0;
    return *rate / engineSampleRate;
}

void BrellinBuffer::setLoopLength(std::int64_t frames) {
    // The upper bound is applied last and _count is at least 1, so both limits hold: with 100
    // frames, 0 becomes 1 and 500 becomes 100.
    _loopLength.store(std::min(_count, std::max<std::int64_t>(frames, 1)), std::memory_order_release);
}

void BrellinBuffer::invalidate() {
    // The lock lets a setter that has already passed its validity check finish first, so no locked
    // write lands after this returns.
    std::lock_guard lock(_writeLock);
    _isValid.store(false, std::memory_order_release);
}

void BrellinBuffer::setValue(double value, std::int64_t flatIndex) {
    platform::precondition(flatIndex >= 0 && flatIndex < totalSampleCount(), "BrellinBuffer index out of range");
    std::lock_guard lock(_writeLock);
    if (!isValid()) return;
    _storage[flatIndex] = value;
}

void BrellinBuffer::setValue(double value, std::int64_t frame, int channel) {
    platform::precondition(frame >= 0 && frame < _count, "BrellinBuffer frame out of range");
    platform::precondition(channel >= 0 && channel < _channelCount, "BrellinBuffer channel out of range");
    std::lock_guard lock(_writeLock);
    if (!isValid()) return;
    _storage[frame * _channelCount + channel] = value;
}

void BrellinBuffer::setRangeValues(std::span<const double> values, std::int64_t startingAt) {
    platform::precondition(startingAt >= 0, "BrellinBuffer range starts before the first sample");
    // Subtracting from the total avoids the overflow that startingAt + size could hit. An empty
    // span starting exactly at the end passes; one starting beyond it fails.
    platform::precondition(static_cast<std::int64_t>(values.size()) <= totalSampleCount() - startingAt,
                           "BrellinBuffer range does not fit");
    std::lock_guard lock(_writeLock);
    if (!isValid()) return;
    std::copy(values.begin(), values.end(), _storage.get() + startingAt);
}

void BrellinBuffer::clear() {
    std::lock_guard lock(_writeLock);
    if (!isValid()) return;
    std::fill_n(_storage.get(), totalSampleCount(), 0.0);
}

void BrellinBuffer::requireMonoAndValid() const {
    platform::precondition(_channelCount == 1, "BrellinBuffer table fills need a mono buffer");
    platform::precondition(isValid(), "BrellinBuffer table fills need a valid buffer");
}

void BrellinBuffer::fill(double value) {
    requireMonoAndValid();
    std::fill_n(_storage.get(), _count, value);
}

void BrellinBuffer::fill(const IndexFunction& function) {
    requireMonoAndValid();
    for (std::int64_t i = 0; i < _count; ++i) _storage[i] = function(i, _count);
}

void BrellinBuffer::fillSine() {
    const double n = static_cast<double>(_count);
    fill([n](std::int64_t i, std::int64_t) { return std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / n); });
}

void BrellinBuffer::fillHanning() {
    const double n = static_cast<double>(_count);
    fill([n](std::int64_t i, std::int64_t) {
        // Dividing by n rather than n - 1 leaves out the repeated end point, so the table loops
        // without a doubled sample: four frames give 0, 0.5, 1, 0.5.
        return (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n)) / 2.0;
    });
}

void BrellinBuffer::fillTriangle() {
    const double n = static_cast<double>(_count);
    fill([n](std::int64_t i, std::int64_t) { return 1.0 - std::fabs(2.0 * static_cast<double>(i) / n - 1.0); });
}

std::vector<float> BrellinBuffer::hanningWindow(int size) {
    platform::precondition(size >= 1, "a window needs at least one point");
    std::vector<float> window(static_cast<std::size_t>(size));
    const double n = static_cast<double>(size);
    for (int i = 0; i < size; ++i)
        window[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n)));
    return window;
}

std::vector<float> BrellinBuffer::rectangularWindow(int size) {
    platform::precondition(size >= 1, "a window needs at least one point");
    return std::vector<float>(static_cast<std::size_t>(size), 1.0f);
}

std::vector<float> BrellinBuffer::sineWindow(int size) {
    platform::precondition(size >= 1, "a window needs at least one point");
    constexpr float piTowardZero = 3.1415925f;
    // The ramp stays in float throughout; computing it in double and rounding afterwards could
    // change the last bits. Size 4 gives about 0, 0.707, 1, 0.707.
    const float step = piTowardZero / static_cast<float>(size);
    std::vector<float> window(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        window[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i) * step);
    return window;
}

// A read-only binding by the same engine refuses this too. The count does not record who holds the
// bindings, so the error names no holder.
void BrellinBuffer::bindExclusive(const EngineIdentity& engine) {
    if (_readOnlyRefcount.load(std::memory_order_acquire) > 0)
        throw EngineAddError::boundToOtherEngine(engine.identifier(), std::nullopt);
    _engineBinding.bind(engine);
}

void BrellinBuffer::unbindExclusive(const EngineIdentity& engine) { (void)_engineBinding.unbind(engine.serial()); }

void BrellinBuffer::bindReadOnly(const EngineIdentity& engine) {
    // One load serves both the test and the error, so the error looks up the very holder that
    // caused the refusal, which may be this engine itself.
    const std::uint64_t holder = _engineBinding.boundSerial();
    if (holder == 0) {
        _readOnlyRefcount.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    throw EngineAddError::boundToOtherEngine(engine.identifier(), EngineBinding::liveIdentifier(holder));
}

void BrellinBuffer::unbindReadOnly(const EngineIdentity&) {
    int current = _readOnlyRefcount.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the loop tests it against 0 again before retrying; a
    // plain decrement could go below 0 when unbinds outnumber binds.
    while (current > 0 &&
           !_readOnlyRefcount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
    }
}

}  // namespace brellin
