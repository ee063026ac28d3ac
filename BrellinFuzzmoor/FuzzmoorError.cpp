/*
 * Builds the pedalboard's errors, one factory per kind. The message has to be complete before the
 * error exists, since the base class takes it at construction; a factory whose kind carries values
 * stores them afterwards. Two integer slots are shared between kinds, so the kind decides what
 * they mean. Equality compares the kind and the stored values, not the text.
 */
#include "BrellinFuzzmoor/FuzzmoorError.h"

#include <utility>

namespace fuzzmoor {
namespace {

// The last component the way a file URL names it: a trailing separator does
// not make it empty ("/takes/" is "takes"), and the root names itself.
std::string lastComponent(const std::filesystem::path& file) {
    std::filesystem::path name = file.filename();
    // For "/takes/" filename() is empty and the parent path "/takes" yields "takes". The
    // relative-path test keeps a bare root out of this step, as its parent is the root itself.
    if (name.empty() && file.has_relative_path()) {
        name = file.parent_path().filename();
    }
    // A bare root arrives here still empty and becomes "/". An empty path has no root either, so
    // it stays empty and the message shows a pair of quotes with nothing between.
    if (name.empty()) {
        name = file.root_path();
    }
    return name.string();
}

}  // namespace

FuzzmoorError FuzzmoorError::inputChannelOutOfRange(std::int64_t requested, std::int64_t available) {
    FuzzmoorError error(Kind::inputChannelOutOfRange,
                        "Fuzzmoor: .liveInput channel " + std::to_string(requested) +
                            " is out of range; engine has " + std::to_string(available) + " input channel(s).");
    // _first and _second also hold the index and count of pedalIndexOutOfRange, so check kind()
    // before reading them.
    error._first = requested;
    error._second = available;
    return error;
}

FuzzmoorError FuzzmoorError::recordTapFailedToOpen(std::filesystem::path file) {
    FuzzmoorError error(Kind::recordTapFailedToOpen,
                        "Fuzzmoor: could not open recording file '" + lastComponent(file) + "'.");
    // Moved after the message has been built from it; moving earlier would leave lastComponent a
    // path with unspecified content.
    error._file = std::move(file);
    return error;
}

FuzzmoorError FuzzmoorError::unknownPedalType(std::string typeName) {
    FuzzmoorError error(Kind::unknownPedalType,
                        "Fuzzmoor: '" + typeName + "' is not a known pedal type; cannot add it to the board.");
    // The parameter is moved last for the same reason: the message above still reads it.
    error._typeName = std::move(typeName);
    return error;
}

FuzzmoorError FuzzmoorError::pedalIndexOutOfRange(std::int64_t index, std::int64_t count) {
    FuzzmoorError error(Kind::pedalIndexOutOfRange,
                        "Fuzzmoor: pedal index " + std::to_string(index) + " is out of range; the board has " +
                            std::to_string(count) + " linear pedal(s).");
    error._first = index;
    error._second = count;
    return error;
}

FuzzmoorError FuzzmoorError::notABranchRegion(std::int64_t index) {
    FuzzmoorError error(Kind::notABranchRegion,
                        "Fuzzmoor: segment " + std::to_string(index) +
                            " is not a branch region (stereo split or parallel section).");
    // _second stays 0, because this kind carries no count.
    error._first = index;
    return error;
}

FuzzmoorError FuzzmoorError::liveInputRequiresInputChannels() {
    // The braced list calls the private constructor, which a static member may reach; this kind
    // has no values to store.
    return {Kind::liveInputRequiresInputChannels,
            "Fuzzmoor: .liveInput requires the engine to be created with numInputChannels > 0."};
}

FuzzmoorError FuzzmoorError::routerAlreadyFinalized() {
    return {Kind::routerAlreadyFinalized, "ChainRouter: cannot add pedals after finalize() has been called."};
}

FuzzmoorError FuzzmoorError::recordingFolderNotSet() {
    return {Kind::recordingFolderNotSet, "Fuzzmoor: set recordingFolder before calling startRecording()."};
}

FuzzmoorError FuzzmoorError::stereoWidthExceeded() {
    return {Kind::stereoWidthExceeded,
            "PedalBoard: chain is already stereo (width 2); cannot add another widener. Use mergeToMono() first."};
}

FuzzmoorError FuzzmoorError::cannotSplitStereoChain() {
    return {Kind::cannotSplitStereoChain,
            "Fuzzmoor: cannot add a stereo split; the chain is already stereo. Merge to mono first."};
}

FuzzmoorError FuzzmoorError::cannotMergeMonoChain() {
    return {Kind::cannotMergeMonoChain, "Fuzzmoor: the chain is already mono; there is no stereo signal to merge."};
}

// Raised for the same mono chain as cannotMergeMonoChain but under its own kind, so the two
// compare unequal.
FuzzmoorError FuzzmoorError::cannotUnzipMonoChain() {
    return {Kind::cannotUnzipMonoChain,
            "Fuzzmoor: the chain is mono; there is no stereo signal to split into L/R lanes."};
}

// Paths compare element by element as written, without looking at the disk: "takes/./a.wav" and
// "takes/a.wav" differ even though they name one file. A new field must join this comparison, or
// errors differing in it alone would count as equal.
bool operator==(const FuzzmoorError& a, const FuzzmoorError& b) {
    // Values a case does not carry stay at their defaults, so comparing them all is comparing the case's own.
    return a._kind == b._kind && a._first == b._first && a._second == b._second && a._typeName == b._typeName &&
           a._file == b._file;
}

}  // namespace fuzzmoor
