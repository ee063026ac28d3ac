#pragma once
// The host's pull-input callback: the plug-in asks it for `frameCount` frames
// of input bus `busIndex` into `buffers`, which the host may fill in place or
// point at its own samples. A non-owning reference to a callable, so that
// passing one on the render thread neither copies nor allocates; the callable
// must outlive every call through it.
#include "BrellinSynth/PlugIn/HostBuffer.h"
#include "BrellinSynth/PlugIn/HostTimeStamp.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace brellin::plugin {

class PullInput {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, PullInput>)
    PullInput(F& callable) noexcept  // NOLINT: a reference, like a function pointer
        : _object(std::addressof(callable)),
          _call([](void* object, std::uint32_t* actionFlags, const HostTimeStamp& timeStamp,
                   std::uint32_t frameCount, std::int64_t busIndex, HostBufferList& buffers) -> std::int32_t {
              return (*static_cast<F*>(object))(actionFlags, timeStamp, frameCount, busIndex, buffers);
          }) {}

    std::int32_t operator()(std::uint32_t* actionFlags, const HostTimeStamp& timeStamp, std::uint32_t frameCount,
                            std::int64_t busIndex, HostBufferList& buffers) const {
        return _call(_object, actionFlags, timeStamp, frameCount, busIndex, buffers);
    }

private:
    void* _object;
    std::int32_t (*_call)(void*, std::uint32_t*, const HostTimeStamp&, std::uint32_t, std::int64_t, HostBufferList&);
};

}  // namespace brellin::plugin
