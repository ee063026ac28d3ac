#pragma once
// Signals the board and pedal tests play as files:
//
//   TempFolder folder;
//   auto plucks = renderPluckedString(folder, {.frames = 96000});        // the test loop, two seconds
//   auto tone = folder / "tone.wav";
//   writeSineWav(tone, {.frequency = 441.0, .level = 0.5, .frames = 48000});
//
// Both are mono 32-bit float WAV files holding exactly the frames asked for.
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor {
class Pedal;
class PedalBoard;
}  // namespace fuzzmoor

namespace fuzzmoor::test {

struct PluckedStringRender {
    std::int64_t frames = 48000;
    double sampleRate = 48000.0;
    std::string fileName = "plucked-string.wav";
    /// When set, runs the test loop through what it builds: it gets the engine
    /// and the bus the loop writes, adds its nodes at the tail of the main
    /// group in signal order, and returns the bus that goes to the file. What
    /// it makes beyond the engine's nodes (a board) must outlive the call.
    std::function<int(const std::shared_ptr<brellin::SynthesisEngine>& engine, int loopBus)> chain;
};

/// Renders the test loop offline (NRTDriver, block 512, control block 64)
/// into `folder`, trimmed to `render.frames` frames. Returns the file's path.
std::filesystem::path renderPluckedString(const TempFolder& folder, const PluckedStringRender& render = {});

/// A second of the plucked string played round for `blocks` blocks of 512
/// frames, so the plucks go on for a whole render: what a board rig's input
/// plays (BoardRig::setInput).
std::vector<float> loopedPluckedString(const TempFolder& folder, int blocks);

struct SineWav {
    double frequency = 441.0;
    /// Peak amplitude, linear (1 is full scale).
    double level = 0.5;
    std::int64_t frames = 48000;
    double sampleRate = 48000.0;
};

/// Makes each kind by its registry name at its defaults and adds it to
/// `board`, in order; returns the pedals made (a name the registry does not
/// know fails the test and is left out).
std::vector<std::shared_ptr<Pedal>> addRegisteredPedals(PedalBoard& board, const std::vector<std::string>& types);

/// Two seconds of the plucked string rendered offline through a board of
/// `types` at their defaults (addRegisteredPedals), `frames` frames of it
/// read back from the float file into `samples`, outputs 0 and 1
/// interleaved. Wrap the call in ASSERT_NO_FATAL_FAILURE.
void renderRegisteredBoardOverPlucks(const TempFolder& folder, const std::vector<std::string>& types,
                                     std::int64_t frames, std::vector<float>& samples);

/// level x sin(2 pi frequency n / sampleRate) for n = 0 ... frames - 1,
/// written as a mono 32-bit float WAV file.
void writeSineWav(const std::filesystem::path& path, const SineWav& sine);

}  // namespace fuzzmoor::test
