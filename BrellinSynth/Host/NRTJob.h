#pragma once
// One file to render offline, by an engine of its own: where and how to write
// it, how long, the engine's block size, rate and channel counts, an optional
// input file, and what to build in the fresh engine before it renders.
//
//   NRTJob job{.outputURL = "take.wav", .format = AudioFileFormat::wavInt24, .duration = 2.5,
//              .blockSize = 512, .sampleRate = 48000.0, .numOutputChannels = 2, .numInputChannels = 0,
//              .build = [](SynthesisEngine& engine) { engine.add(std::make_shared<Tone>()); }};
//
// `build` runs on whichever thread renders the job, which holds the engine's
// offline marker: it adds synthesizers there as the main thread would. It may
// throw; the job then fails with that error.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace brellin {

class SynthesisEngine;

struct NRTJob {
    /// Replaced once the render is complete; untouched when it fails.
    std::filesystem::path outputURL;
    AudioFileFormat format;
    /// Seconds, rounded up to whole blocks.
    double duration;
    /// 1 ... 512.
    int blockSize;
    /// The engine's rate and the file's.
    double sampleRate;
    /// The engine's outputs and the file's channels.
    int numOutputChannels;
    /// The engine's inputs; the input file feeds at most this many.
    int numInputChannels;
    std::optional<std::filesystem::path> inputURL;
    /// Seconds of the input file skipped at its start.
    double inputStartOffset;
    std::function<void(SynthesisEngine&)> build;
};

}  // namespace brellin
