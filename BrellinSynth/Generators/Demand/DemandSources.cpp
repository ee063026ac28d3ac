/*
 * Implements the sources that keep their own position: two pick from a value list and three draw
 * on other sources. A request moves the position and gives none at the end; the sources that draw
 * on others ask them only at that moment. Their reset() passes down, so a source shared with
 * another generator is rewound for that one too.
 */
#include "BrellinSynth/Generators/Demand/DemandSources.h"

#include "BrellinSynth/Patterns/PatternEngine.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <utility>

namespace brellin {

DemandSequence::DemandSequence(std::vector<double> values, std::int64_t repeats)
    : _values(std::move(values)), _repeats(repeats) {}

std::optional<double> DemandSequence::nextValue() {
    // An empty list gives nothing even when the repeats are endless and isExhausted() stays false.
    if (isExhausted() || _values.empty()) return std::nullopt;
    const double value = _values[static_cast<std::size_t>(_index)];
    // With two values and 2 repeats, the fourth request brings _cycleCount to 2 and the fifth
    // gives none.
    if (++_index == static_cast<std::int64_t>(_values.size())) {
        _index = 0;
        ++_cycleCount;
    }
    return value;
}

void DemandSequence::reset() {
    _index = 0;
    _cycleCount = 0;
}

// With 0 repeats the source is exhausted before its first value.
bool DemandSequence::isExhausted() const { return _repeats >= 0 && _cycleCount >= _repeats; }

DemandRandom::DemandRandom(std::vector<double> values, std::int64_t repeats, std::optional<std::uint64_t> seed)
    : _values(std::move(values)), _repeats(repeats), _random(patternSeed(seed)) {}

std::optional<double> DemandRandom::nextValue() {
    if (isExhausted() || _values.empty()) return std::nullopt;
    // Called to move the random state on; its result is unused, and the position is the state's
    // remainder. With five values, a state of 13 picks position 3.
    _random.unit();
    ++_responseCount;
    return _values[static_cast<std::size_t>(_random.state() % _values.size())];
}

namespace {

void checkSources(const std::vector<std::shared_ptr<DemandGenerator>>& demands, const char* message) {
    for (const auto& demand : demands) platform::precondition(demand != nullptr, message);
}

}  // namespace

DemandConcatenate::DemandConcatenate(std::vector<std::shared_ptr<DemandGenerator>> demands)
    : _demands(std::move(demands)) {
    checkSources(_demands, "DemandConcatenate: null source");
}

// A source that gives none is passed over within the same request, so an empty one in the middle
// leaves no hole in the output.
std::optional<double> DemandConcatenate::nextValue() {
    while (!isExhausted()) {
        if (const std::optional<double> value = _demands[static_cast<std::size_t>(_activeIndex)]->nextValue())
            return value;
        ++_activeIndex;
    }
    return std::nullopt;
}

void DemandConcatenate::reset() {
    for (const auto& demand : _demands) demand->reset();
    _activeIndex = 0;
}

DemandStutter::DemandStutter(std::shared_ptr<DemandGenerator> demand, std::int64_t count)
    : _demand(std::move(demand)), _count(count) {
    platform::precondition(_demand != nullptr, "DemandStutter: null source");
    platform::precondition(_count >= 1, "DemandStutter: count must be at least 1");
}

std::optional<double> DemandStutter::nextValue() {
    if (_exhaustedLatch) return std::nullopt;
    if (_remainingRepeats > 0) {
        --_remainingRepeats;
        return _currentValue;
    }
    const std::optional<double> value = _demand->nextValue();
    if (!value) {
        // The latch keeps the end final until reset(), even if the shared source is rewound
        // elsewhere in the meantime.
        _exhaustedLatch = true;
        return std::nullopt;
    }
    _currentValue = *value;
    // With a count of 3, one request fetches the value, the next two repeat it and the fourth
    // fetches again.
    _remainingRepeats = _count - 1;
    return value;
}

void DemandStutter::reset() {
    _demand->reset();
    _currentValue = 0.0;
    // Drops repeats still owed, so the first request after a reset asks the rewound source.
    _remainingRepeats = 0;
    _exhaustedLatch = false;
}

DemandSwitch::DemandSwitch(std::vector<std::shared_ptr<DemandGenerator>> demands, std::shared_ptr<DemandGenerator> index)
    : _demands(std::move(demands)), _indexSource(std::move(index)) {
    checkSources(_demands, "DemandSwitch: null source");
    platform::precondition(_indexSource != nullptr, "DemandSwitch: null index source");
}

std::optional<double> DemandSwitch::nextValue() {
    if (_exhaustedLatch) return std::nullopt;
    const std::optional<double> index = _indexSource->nextValue();
    // Compared as a double, so NaN, infinities and values beyond any integer
    // fall outside without a conversion.
    const double position = index ? std::floor(*index) : -1.0;
    // With two sources, an index of 1.9 picks source 1, while -0.5 floors to -1 and ends the
    // switch, as a missing index does.
    if (!(position >= 0.0 && position < static_cast<double>(_demands.size()))) {
        _exhaustedLatch = true;
        return std::nullopt;
    }
    // Only the chosen source advances; the others keep their place until an index picks them.
    const std::optional<double> value = _demands[static_cast<std::size_t>(position)]->nextValue();
    if (!value) _exhaustedLatch = true;
    return value;
}

void DemandSwitch::reset() {
    for (const auto& demand : _demands) demand->reset();
    _indexSource->reset();
    _exhaustedLatch = false;
}

}  // namespace brellin
