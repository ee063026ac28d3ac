/*
 * Records a run of audio buses by joining a bus reader to a disk recorder. The constructor only
 * stores the parameters; the file comes into being in build, which runs when the engine adds the
 * node. An open failure does not leave build as an exception: it is turned into a log line and an
 * empty diskOut(), so a caller has to check diskOut() after the add.
 */
#include "BrellinFuzzmoor/Session/RecordTap.h"

#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor {

namespace {

/// The recorder's own error names only its kind; the line should say what went wrong.
std::string describeOpenError(const std::exception_ptr& error) {
    using brellin::DiskOutError;
    // Rethrowing is how the stored exception gets its type back. Any other exception, or a kind
    // not listed, falls through to the platform's description. The pointer must not be null; build
    // passes the one it is handling.
    try {
        std::rethrow_exception(error);
    } catch (const DiskOutError& e) {
        switch (e.kind()) {
        case DiskOutError::Kind::cannotCreateFile:
            return "the file could not be created (status " + std::to_string(e.status()) + ")";
        case DiskOutError::Kind::cannotSetFormat:
            return "the file format could not be set (status " + std::to_string(e.status()) + ")";
        case DiskOutError::Kind::compressedFormatNotSupported:
        case DiskOutError::Kind::unsupportedFormatOnPlatform:
            return "the file format is not supported";
        }
    } catch (...) {
    }
    return platform::describeError(error);
}

}  // namespace

RecordTap::RecordTap(Parameters parameters)
    : _firstBusIndex(parameters.firstBusIndex),
      _channelCount(parameters.channelCount),
      _fileURL(std::move(parameters.fileURL)),
      _recordSampleRate(parameters.recordSampleRate) {
    assert(platform::isMainThread() && "recording taps are made on the main thread");
}

RecordTap::~RecordTap() = default;

// With first bus 4 and two channels, a single reader covers buses 4 and 5; one channel takes the
// plain input.
void RecordTap::build() {
    // One reader for the whole run of buses: an array of one reader per bus
    // would copy every channel once more on its way to the recorder.
    brellin::ValidGeneratorInput source =
        _channelCount < 2 ? input(brellin::ValidBus(std::int64_t{_firstBusIndex}))
                          : std::make_shared<brellin::In::Audio>(std::int64_t{_firstBusIndex}, std::int64_t{_channelCount});
    try {
        // At 48000 Hz the 8192-frame ring holds about 0.17 seconds, which is how long the disk may
        // stall before frames are at risk.
        _diskOut = brellin::DiskOut::Audio::make({.source = std::move(source),
                                                  .channelCount = _channelCount,
                                                  .url = _fileURL,
                                                  .format = brellin::AudioFileFormat::wavFloat32,
                                                  .ringFrames = ringFrames,
                                                  .sampleRate = _recordSampleRate,
                                                  .mul = 1.0,
                                                  .add = 0.0});
    } catch (...) {
        // A throwing make assigns nothing, so without the reset a repeated build would still show
        // the writer of the previous one.
        _diskOut.reset();
        platform::logLine("[Fuzzmoor] RecordTap could not open " + _fileURL.filename().string() + ": " +
                          describeOpenError(std::current_exception()));
    }
}

}  // namespace fuzzmoor
