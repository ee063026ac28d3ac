#pragma once
// The application delegate on a device driver over the stepping device, with
// the test thread as its main thread, the log read through a capture and an
// autosave of its own (none until the delegate saves one). The test plays the
// device one period at a time on its own thread.
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/Audio/ScriptedAudioDeviceDirectory.h"
#include "Platform/Audio/SteppingAudioBackend.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "Platform/StandardFolders.h"
#include "tests/BrellinFuzzmoor/Support/AutosaveDataFolder.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/LogCapture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

/// Folders whose data and configuration live under `root` ("data" and
/// "config"), so a delegate's library and preferences stay in the test's own.
inline std::shared_ptr<const platform::StandardFolders> foldersUnder(const std::filesystem::path& root) {
    return std::make_shared<const platform::StandardFolders>([root](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME") return (root / "data").string();
        if (name == "XDG_CONFIG_HOME") return (root / "config").string();
        return std::nullopt;
    });
}

struct AppRig {
    explicit AppRig(
        platform::ScriptedAudioDeviceDirectory::Script script = platform::SteppingAudioBackend::defaultScript())
        : directory(std::make_shared<platform::ScriptedAudioDeviceDirectory>(std::move(script))),
          backend(std::make_shared<platform::SteppingAudioBackend>(directory)) {}

    /// Makes the delegate (and with it the engine, the coordinator, the MIDI
    /// controller, on the rig's loopback MIDI unless the options name another
    /// backend, and the autosaved rig or the seed board).
    AppDelegate& makeDelegate(AppDelegate::Options options = {}) {
        if (!options.midiBackend) options.midiBackend = midi;
        delegate = std::make_unique<AppDelegate>(
            std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(backend)),
            std::move(options));
        return *delegate;
    }

    /// One device period of `frames`, the input channel reading `input`;
    /// what the two outputs played.
    std::vector<std::vector<float>> step(std::uint32_t frames, std::span<const float> input) {
        std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
        backend->step(frames, {input.data()}, {out[0].data(), out[1].data()});
        return out;
    }

    DrainedMainExecutor main;
    LogCapture log;
    AutosaveDataFolder autosave;
    std::shared_ptr<platform::ScriptedAudioDeviceDirectory> directory;
    std::shared_ptr<platform::SteppingAudioBackend> backend;
    std::shared_ptr<platform::LoopbackMidiBackend> midi = std::make_shared<platform::LoopbackMidiBackend>();
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace fuzzmoor::test
