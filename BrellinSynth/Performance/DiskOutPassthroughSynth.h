#pragma once
// Runs a stem recorder inside a process group: its one root is the recorder,
// which reads the route bus, hands the frames to its writer and passes them
// on to nobody. build() makes the recorder (and so opens the file); the
// process keeps it to close it after the group has been freed.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace brellin {

namespace DiskOut {
class Audio;
}

class DiskOutPassthroughSynth final : public SynthesizerBase {
public:
    struct Stem {
        std::int64_t routeBus = 0;
        std::int64_t numChannels = 1;
        std::filesystem::path file;
        double sampleRate = 48000.0;
        AudioFileFormat format = AudioFileFormat::wavFloat32;
    };

    explicit DiskOutPassthroughSynth(Stem stem);

    /// Throws what DiskOut::Audio::make throws.
    void build() override;

    /// The recorder of the last build; none when it failed or never ran.
    const std::shared_ptr<DiskOut::Audio>& recorder() const { return _diskOut; }

private:
    Stem _stem;
    std::shared_ptr<DiskOut::Audio> _diskOut;
};

}  // namespace brellin
