#pragma once
// Scratch memory for the render thread: a fixed run of elements made on the
// control side and handed to the render by move. Moving it never allocates,
// and it can never be copied, so no render-side copy can allocate behind the
// caller's back. Element access is unchecked: the caller keeps the index in
// 0 ..< count().
#include "Platform/LargeBlock.h"
#include "Platform/Precondition.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace brellin {

template <typename T>
class RTScratchBuffer {
public:
    /// `count` at least 1; every element starts as `value`.
    RTScratchBuffer(std::int64_t count, const T& value) : _count(count) {
        platform::precondition(count >= 1, "RTScratchBuffer: count must be at least 1");
        _base = allocate(count);
        std::int64_t made = 0;
        try {
            for (; made < count; ++made) std::construct_at(_base + made, value);
        } catch (...) {
            std::destroy(_base, _base + made);
            platform::freeBlock(_base, bytes(count), alignof(T));
            throw;
        }
    }

    /// `count` at least 1; every element starts at zero.
    explicit RTScratchBuffer(std::int64_t count)
        requires std::is_arithmetic_v<T>
        : RTScratchBuffer(count, T{}) {}

    struct Unset {};
    /// `count` at least 1; the elements hold whatever the memory held, for a
    /// maker that writes every one of them before anyone reads.
    RTScratchBuffer(std::int64_t count, Unset)
        requires std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>
        : _count(count) {
        platform::precondition(count >= 1, "RTScratchBuffer: count must be at least 1");
        _base = allocate(count);
    }

    ~RTScratchBuffer() { release(); }

    RTScratchBuffer(const RTScratchBuffer&) = delete;
    RTScratchBuffer& operator=(const RTScratchBuffer&) = delete;

    /// The source is left empty (count 0) and frees nothing when it dies.
    RTScratchBuffer(RTScratchBuffer&& other) noexcept
        : _base(std::exchange(other._base, nullptr)), _count(std::exchange(other._count, 0)) {}
    RTScratchBuffer& operator=(RTScratchBuffer&& other) noexcept {
        if (this != &other) {
            release();
            _base = std::exchange(other._base, nullptr);
            _count = std::exchange(other._count, 0);
        }
        return *this;
    }

    std::int64_t count() const noexcept { return _count; }
    T* data() noexcept { return _base; }
    const T* data() const noexcept { return _base; }

    T& operator[](std::int64_t index) noexcept { return _base[index]; }
    const T& operator[](std::int64_t index) const noexcept { return _base[index]; }

private:
    static std::size_t bytes(std::int64_t count) noexcept { return static_cast<std::size_t>(count) * sizeof(T); }
    static T* allocate(std::int64_t count) {
        if (static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(platform::allocateBlock(bytes(count), alignof(T)));
    }

    void release() noexcept {
        if (_base == nullptr) return;
        std::destroy(_base, _base + _count);
        platform::freeBlock(_base, bytes(_count), alignof(T));
        _base = nullptr;
        _count = 0;
    }

    T* _base = nullptr;
    std::int64_t _count = 0;
};

}  // namespace brellin
