#pragma once
// What a finished render job gives back: its file, its place in the batch,
// and the seconds its engine's start took (the driver's setup and the whole
// render, not the engine's construction or the job's build).
#include <filesystem>

namespace brellin {

struct NRTResult {
    std::filesystem::path outputURL;
    /// The job's position in the list it was handed in with.
    int jobIndex = 0;
    double elapsed = 0.0;

    friend bool operator==(const NRTResult&, const NRTResult&) = default;
};

}  // namespace brellin
