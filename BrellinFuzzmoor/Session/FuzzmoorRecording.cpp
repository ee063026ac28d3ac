// Recording: the output and the dry input to two time-stamped 32-bit float
// WAV files, written by taps behind the rig. While a recording runs, the main
// thread looks at its writers every half second, so a full disk or a file at
// the WAV size cap ends the recording and says so instead of leaving it
// "recording" with nothing more reaching the file.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/Board/LiveInputChannel.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Session/RecordTap.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "recording is driven from the main thread only"); }

/// "yyyyMMdd-HHmmss" of the time at its own UTC offset, in plain ASCII digits.
std::string recordingStamp(const platform::WallTime& time) {
    using namespace std::chrono;
    const double local = time.secondsSince1970 + time.utcOffsetSeconds;
    const sys_seconds instant{seconds{std::isfinite(local) ? static_cast<std::int64_t>(std::floor(local)) : 0}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss clock{instant - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

struct RecordingFiles {
    std::filesystem::path output;
    std::filesystem::path input;
};

/// The first pair of names with the stamp, then "-2", "-3"..., of which
/// neither exists (links followed), so a second recording in the same second
/// never replaces the first.
RecordingFiles freeRecordingFiles(const std::filesystem::path& folder, const std::string& stamp) {
    for (int n = 1;; ++n) {
        std::string name = stamp;
        if (n > 1) name.append("-").append(std::to_string(n));
        name.append(".wav");
        RecordingFiles files{folder / std::string("output-").append(name), folder / std::string("input-").append(name)};
        std::error_code outputError;
        std::error_code inputError;
        if (!std::filesystem::exists(files.output, outputError) && !std::filesystem::exists(files.input, inputError))
            return files;
    }
}

brellin::NodePosition behindTheRig(const brellin::SynthesisEngine& engine) {
    return brellin::NodePosition::after(engine.mainGroup());
}

void closeWriter(const RecordTap& tap) {
    if (const auto& writer = tap.diskOut()) writer->close();
}

/// A line on the log and a warning in the message centre, for what the user must hear of.
void reportRecordingTrouble(const std::string& text) {
    platform::logLine("[Fuzzmoor] " + text);
    brellin::BrellinMessageCenter::shared().warning(text, "Fuzzmoor.recording");
}

}  // namespace

std::optional<int> Fuzzmoor::resolveInputTapBus() const {
    assertMainThread();
    const InputSource source = inputSource.get();
    if (source.isTestLoop()) {
        const auto list = boards.get();
        if (list.empty()) {
            platform::logLine(
                "[Fuzzmoor] startRecording: no boards available for .testLoop input tap — recording output only.");
            return std::nullopt;
        }
        return static_cast<int>(list.front()->headBus().index);
    }
    try {
        return liveInputBusIndex(*_engine, source.channel().value_or(0));
    } catch (...) {
        platform::logLine("[Fuzzmoor] startRecording: invalid .liveInput channel — skipping input tap. (" +
                          platform::describeError(std::current_exception()) + ")");
        return std::nullopt;
    }
}

void Fuzzmoor::startRecording() {
    assertMainThread();
    const std::optional<std::filesystem::path> folder = recordingFolder.get();
    if (!folder) throw FuzzmoorError::recordingFolderNotSet();
    if (isRecording.get()) return;
    std::filesystem::create_directories(*folder);
    const std::string stamp = recordingStamp(_wallClock->now());

    const int outputs = _engine->numOutputChannels();
    if (outputs < 1) {
        platform::logLine("[Fuzzmoor] startRecording: engine has no output channels — skipping output tap.");
        return;
    }
    const RecordingFiles files = freeRecordingFiles(*folder, stamp);
    const double sampleRate = _engine->sampleRate();

    auto output = std::make_shared<RecordTap>(RecordTap::Parameters{.firstBusIndex = 0,
                                                                    .channelCount = std::min(outputs, 2),
                                                                    .fileURL = files.output,
                                                                    .recordSampleRate = sampleRate});
    try {
        _engine->add(output, behindTheRig(*_engine));
    } catch (...) {
        // A refused add still built the tap, and so created its file.
        closeWriter(*output);
        throw;
    }
    if (!output->diskOut()) {
        _engine->remove(output);
        throw FuzzmoorError::recordTapFailedToOpen(files.output);
    }
    std::vector<std::shared_ptr<RecordTap>> taps{output};

    if (const std::optional<int> bus = resolveInputTapBus()) {
        auto input = std::make_shared<RecordTap>(RecordTap::Parameters{
            .firstBusIndex = *bus, .channelCount = 1, .fileURL = files.input, .recordSampleRate = sampleRate});
        auto takeBackOutput = [&] {
            _engine->remove(output);
            closeWriter(*output);
        };
        try {
            _engine->add(input, behindTheRig(*_engine));
        } catch (...) {
            closeWriter(*input);
            takeBackOutput();
            throw;
        }
        if (!input->diskOut()) {
            _engine->remove(input);
            takeBackOutput();
            throw FuzzmoorError::recordTapFailedToOpen(files.input);
        }
        taps.push_back(std::move(input));
    }

    recordTaps.set(std::move(taps));
    isRecording.set(true);
    _recordingPoll = platform::MainExecutor::current().scheduleRepeating(recordingPollInterval, recordingPollInterval,
                                                                        [this] { pollRecording(); });
}

void Fuzzmoor::stopRecording() {
    assertMainThread();
    if (!isRecording.get()) return;
    _recordingPoll.cancel();
    _recordingPoll = {};
    const std::vector<std::shared_ptr<RecordTap>> taps = recordTaps.get();
    // The tap may render once more after its writer closed; the writer ignores that block.
    for (const auto& tap : taps) {
        _engine->remove(tap);
        closeWriter(*tap);
    }
    for (const auto& tap : taps) {
        const auto& writer = tap->diskOut();
        const std::int64_t dropped = writer ? writer->droppedFrames() : 0;
        if (dropped > 0)
            reportRecordingTrouble("recording dropped " + std::to_string(dropped) + " frame(s) of " +
                                   tap->fileURL().filename().string() + ": the disk could not keep up.");
    }
    recordTaps.set({});
    isRecording.set(false);
}

void Fuzzmoor::pollRecording() {
    assertMainThread();
    if (!isRecording.get()) return;
    for (const auto& tap : recordTaps.get()) {
        const auto& writer = tap->diskOut();
        if (!writer) continue;
        const char* reason = nullptr;
        if (writer->writeError())
            reason = "a write to the file failed (is the disk full?)";
        else if (writer->fileTooLarge())
            reason = "the file reached the WAV size limit";
        if (reason == nullptr) continue;
        reportRecordingTrouble("recording stopped: " + tap->fileURL().filename().string() + ": " + reason + ".");
        stopRecording();
        return;
    }
}

}  // namespace fuzzmoor
