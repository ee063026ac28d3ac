#pragma once
// Control-bus writes made by a parallel branch, staged so that only the render
// thread touches the engine's control buses. Sized once on the control side;
// the render thread never allocates: writes beyond the room are counted and lost.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace brellin {

class ControlBusWrites {
public:
    enum class Mode : std::uint8_t { add, replace };
    struct Write {
        std::int64_t bus;
        float value;
        Mode mode;
    };

    explicit ControlBusWrites(std::size_t capacity)
        : _writes(std::make_unique<Write[]>(capacity)), _capacity(capacity) {}

    /// Render side. False (and counted) when the room is used up.
    bool push(std::int64_t bus, float value, Mode mode) noexcept {
        if (_count == _capacity) {
            ++_overflowCount;
            return false;
        }
        _writes[_count++] = Write{bus, value, mode};
        return true;
    }

    /// Applies the staged writes in order to `buses` (indices outside
    /// [0, busCount) are skipped) and empties the list.
    void applyTo(float* buses, std::int64_t busCount) noexcept {
        for (std::size_t i = 0; i < _count; ++i) {
            const Write& w = _writes[i];
            if (w.bus < 0 || w.bus >= busCount) continue;
            if (w.mode == Mode::add)
                buses[w.bus] += w.value;
            else
                buses[w.bus] = w.value;
        }
        _count = 0;
    }

    std::size_t size() const noexcept { return _count; }
    std::size_t capacity() const noexcept { return _capacity; }
    /// Writes lost because the room was used up, ever.
    std::uint64_t overflowCount() const noexcept { return _overflowCount; }

private:
    std::unique_ptr<Write[]> _writes;
    std::size_t _capacity;
    std::size_t _count = 0;
    std::uint64_t _overflowCount = 0;
};

}  // namespace brellin
