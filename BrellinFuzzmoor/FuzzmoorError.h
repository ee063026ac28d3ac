#pragma once
// The error of the pedalboard model: what the coordinator, the boards, the
// routers, board editing and recording throw when a request does not fit the
// rig. what() is the text the alerts and log lines show; the kind and values
// are there for code that reacts to it.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fuzzmoor {

class FuzzmoorError : public std::runtime_error {
public:
    enum class Kind {
        inputChannelOutOfRange,
        recordTapFailedToOpen,
        unknownPedalType,
        pedalIndexOutOfRange,
        notABranchRegion,
        liveInputRequiresInputChannels,
        routerAlreadyFinalized,
        recordingFolderNotSet,
        stereoWidthExceeded,
        cannotSplitStereoChain,
        cannotMergeMonoChain,
        cannotUnzipMonoChain,
    };

    /// A live input channel that is negative or not below the engine's count.
    static FuzzmoorError inputChannelOutOfRange(std::int64_t requested, std::int64_t available);
    /// The text names the file only, never its folder.
    static FuzzmoorError recordTapFailedToOpen(std::filesystem::path file);
    static FuzzmoorError unknownPedalType(std::string typeName);
    /// `count` is the length of the list `index` addresses.
    static FuzzmoorError pedalIndexOutOfRange(std::int64_t index, std::int64_t count);
    static FuzzmoorError notABranchRegion(std::int64_t index);
    static FuzzmoorError liveInputRequiresInputChannels();
    static FuzzmoorError routerAlreadyFinalized();
    static FuzzmoorError recordingFolderNotSet();
    static FuzzmoorError stereoWidthExceeded();
    static FuzzmoorError cannotSplitStereoChain();
    static FuzzmoorError cannotMergeMonoChain();
    static FuzzmoorError cannotUnzipMonoChain();

    Kind kind() const { return _kind; }
    /// inputChannelOutOfRange: the channel asked for. 0 otherwise.
    std::int64_t requested() const { return _first; }
    /// inputChannelOutOfRange: the engine's input channels. 0 otherwise.
    std::int64_t available() const { return _second; }
    /// pedalIndexOutOfRange, notABranchRegion: the position asked for. 0 otherwise.
    std::int64_t index() const { return _first; }
    /// pedalIndexOutOfRange: the length of the list. 0 otherwise.
    std::int64_t count() const { return _second; }
    /// unknownPedalType: the name as it was asked for. Empty otherwise.
    const std::string& typeName() const { return _typeName; }
    /// recordTapFailedToOpen: the whole path. Empty otherwise.
    const std::filesystem::path& file() const { return _file; }

    /// The same case with equal values; the file compares as a whole path, so
    /// two folders holding the same file name differ.
    friend bool operator==(const FuzzmoorError& a, const FuzzmoorError& b);

private:
    FuzzmoorError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    std::int64_t _first = 0;
    std::int64_t _second = 0;
    std::string _typeName;
    std::filesystem::path _file;
};

}  // namespace fuzzmoor
