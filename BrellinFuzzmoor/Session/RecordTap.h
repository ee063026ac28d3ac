#pragma once
// A recording node: streams a run of consecutive audio buses into a 32-bit
// float WAV file through the engine's disk recorder. The session adds it right
// after the engine's main group, outside the rig, so that it hears everything
// the rig wrote in the same block.
//
//   auto tap = std::make_shared<RecordTap>(RecordTap::Parameters{
//       .firstBusIndex = 0, .channelCount = 2, .fileURL = file, .recordSampleRate = 48000.0});
//   engine->add(tap, brellin::NodePosition::after(engine->mainGroup()));   // builds: creates the file
//   if (!tap->diskOut()) ...                                              // it could not be opened
//   engine->remove(tap);
//   tap->diskOut()->close();                                              // waits for the ring to reach the file
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace brellin::DiskOut {
class Audio;
}

namespace fuzzmoor {

class RecordTap final : public brellin::SynthesizerBase {
public:
    struct Parameters {
        int firstBusIndex = 0;
        /// Consecutive buses from firstBusIndex on, at least 1.
        int channelCount = 1;
        std::filesystem::path fileURL;
        /// Written into the file.
        double recordSampleRate = 48000.0;
    };

    /// Ring of the disk recorder, in frames: sixteen blocks of 512.
    static constexpr std::int64_t ringFrames = 8192;

    /// Main thread; the caller adds it to the engine, which builds it.
    explicit RecordTap(Parameters parameters);
    ~RecordTap() override;

    int firstBusIndex() const { return _firstBusIndex; }
    int channelCount() const { return _channelCount; }
    const std::filesystem::path& fileURL() const { return _fileURL; }
    double recordSampleRate() const { return _recordSampleRate; }
    /// The writer of the last build; null before a build and when the file
    /// could not be opened.
    const std::shared_ptr<brellin::DiskOut::Audio>& diskOut() const { return _diskOut; }

    /// Creates the file and the writer on the buses. A file that cannot be
    /// opened is printed ("[Fuzzmoor] RecordTap could not open " and the
    /// file's name) and leaves diskOut() empty; the build itself succeeds.
    void build() override;

private:
    const int _firstBusIndex;
    const int _channelCount;
    const std::filesystem::path _fileURL;
    const double _recordSampleRate;
    std::shared_ptr<brellin::DiskOut::Audio> _diskOut;
};

}  // namespace fuzzmoor
