#pragma once
// The rate a generator computes at. Only `audio` and `control` are ever a
// generator's rate; the other two name inputs of later families.
#include <cstdint>
#include <string_view>

namespace brellin {

enum class ProcessingRate : std::uint8_t { audio, control, spectral, demand };

constexpr std::string_view toString(ProcessingRate rate) {
    switch (rate) {
        case ProcessingRate::audio: return "audio";
        case ProcessingRate::control: return "control";
        case ProcessingRate::spectral: return "spectral";
        case ProcessingRate::demand: return "demand";
    }
    return "audio";
}

}  // namespace brellin
