#pragma once
// What every bus-taking generator accepts: an audio bus, a control bus or a
// plain bus index. A plain index has no width of its own; it reports the
// largest count, which the bus generators read as "as many buses as the
// signal has channels".
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Buses/ControlBus.h"

#include <cstdint>
#include <limits>

namespace brellin {

class ValidBus {
public:
    enum class Kind { audio, control, plainIndex };

    ValidBus(AudioBus bus) : _kind(Kind::audio), _index(bus.index), _channelCount(bus.channelCount) {}
    ValidBus(ControlBus bus) : _kind(Kind::control), _index(bus.index), _channelCount(bus.channelCount) {}
    ValidBus(std::int64_t index)
        : _kind(Kind::plainIndex), _index(index), _channelCount(std::numeric_limits<std::int64_t>::max()) {}

    Kind kind() const { return _kind; }
    std::int64_t index() const { return _index; }
    std::int64_t channelCount() const { return _channelCount; }

    friend bool operator==(const ValidBus&, const ValidBus&) = default;

private:
    Kind _kind;
    std::int64_t _index;
    std::int64_t _channelCount;
};

}  // namespace brellin
