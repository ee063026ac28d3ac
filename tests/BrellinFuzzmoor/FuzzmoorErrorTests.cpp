/*
 * Fixes what a FuzzmoorError carries and how it compares. The first test builds each kind through
 * its factory function and checks the message together with the values kept beside it. The second
 * throws one and recovers it through the standard exception base. The third compares a list of
 * differing errors pairwise, so equality has to look at the kind, the numbers, the type name and
 * the full path.
 */
#include "BrellinFuzzmoor/FuzzmoorError.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Kind = FuzzmoorError::Kind;

TEST(FuzzmoorErrorTest, DescribesEveryCaseWithItsValues) {
    // Values a kind doesn't carry are expected as 0 or empty, so a row also proves that nothing
    // stray is stored.
    struct Row {
        FuzzmoorError error;
        Kind kind;
        std::string text;
        std::int64_t first;   // requested or index
        std::int64_t second;  // available or count
        std::string typeName;
        std::filesystem::path file;
    };
    // A recording path shows only its last component in the message, while file() keeps the whole
    // path. With a trailing slash that component is the folder's name, which takes extra care
    // because std::filesystem's filename() is empty for such a path. Indices of -1 must stay
    // signed in both the text and the value.
    const Row rows[] = {
        {FuzzmoorError::inputChannelOutOfRange(3, 2), Kind::inputChannelOutOfRange,
         "Fuzzmoor: .liveInput channel 3 is out of range; engine has 2 input channel(s).", 3, 2, "", {}},
        {FuzzmoorError::inputChannelOutOfRange(-1, 0), Kind::inputChannelOutOfRange,
         "Fuzzmoor: .liveInput channel -1 is out of range; engine has 0 input channel(s).", -1, 0, "", {}},
        {FuzzmoorError::recordTapFailedToOpen("/home/ana/Takes/2024-05-01 Output.wav"), Kind::recordTapFailedToOpen,
         "Fuzzmoor: could not open recording file '2024-05-01 Output.wav'.", 0, 0, "",
         "/home/ana/Takes/2024-05-01 Output.wav"},
        {FuzzmoorError::recordTapFailedToOpen("/home/ana/Takes/"), Kind::recordTapFailedToOpen,
         "Fuzzmoor: could not open recording file 'Takes'.", 0, 0, "", "/home/ana/Takes/"},
        {FuzzmoorError::unknownPedalType("Neural Amp"), Kind::unknownPedalType,
         "Fuzzmoor: 'Neural Amp' is not a known pedal type; cannot add it to the board.", 0, 0, "Neural Amp", {}},
        {FuzzmoorError::unknownPedalType(""), Kind::unknownPedalType,
         "Fuzzmoor: '' is not a known pedal type; cannot add it to the board.", 0, 0, "", {}},
        {FuzzmoorError::pedalIndexOutOfRange(-1, 0), Kind::pedalIndexOutOfRange,
         "Fuzzmoor: pedal index -1 is out of range; the board has 0 linear pedal(s).", -1, 0, "", {}},
        {FuzzmoorError::pedalIndexOutOfRange(7, 3), Kind::pedalIndexOutOfRange,
         "Fuzzmoor: pedal index 7 is out of range; the board has 3 linear pedal(s).", 7, 3, "", {}},
        {FuzzmoorError::notABranchRegion(2), Kind::notABranchRegion,
         "Fuzzmoor: segment 2 is not a branch region (stereo split or parallel section).", 2, 0, "", {}},
        {FuzzmoorError::liveInputRequiresInputChannels(), Kind::liveInputRequiresInputChannels,
         "Fuzzmoor: .liveInput requires the engine to be created with numInputChannels > 0.", 0, 0, "", {}},
        {FuzzmoorError::routerAlreadyFinalized(), Kind::routerAlreadyFinalized,
         "ChainRouter: cannot add pedals after finalize() has been called.", 0, 0, "", {}},
        {FuzzmoorError::recordingFolderNotSet(), Kind::recordingFolderNotSet,
         "Fuzzmoor: set recordingFolder before calling startRecording().", 0, 0, "", {}},
        {FuzzmoorError::stereoWidthExceeded(), Kind::stereoWidthExceeded,
         "PedalBoard: chain is already stereo (width 2); cannot add another widener. Use mergeToMono() first.", 0, 0,
         "", {}},
        {FuzzmoorError::cannotSplitStereoChain(), Kind::cannotSplitStereoChain,
         "Fuzzmoor: cannot add a stereo split; the chain is already stereo. Merge to mono first.", 0, 0, "", {}},
        {FuzzmoorError::cannotMergeMonoChain(), Kind::cannotMergeMonoChain,
         "Fuzzmoor: the chain is already mono; there is no stereo signal to merge.", 0, 0, "", {}},
        {FuzzmoorError::cannotUnzipMonoChain(), Kind::cannotUnzipMonoChain,
         "Fuzzmoor: the chain is mono; there is no stereo signal to split into L/R lanes.", 0, 0, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(std::string(row.error.what()), row.text);
        // requested and index must return the same number, and so must available and count;
        // callers may use whichever name suits the kind.
        EXPECT_EQ(row.error.requested(), row.first);
        EXPECT_EQ(row.error.index(), row.first);
        EXPECT_EQ(row.error.available(), row.second);
        EXPECT_EQ(row.error.count(), row.second);
        EXPECT_EQ(row.error.typeName(), row.typeName);
        EXPECT_EQ(row.error.file(), row.file);
    }
}

TEST(FuzzmoorErrorTest, IsCaughtAsAnyErrorOfTheSystem) {
    try {
        throw FuzzmoorError::notABranchRegion(4);
    } catch (const std::exception& caught) {
        // Catching by reference keeps the thrown object's full type, so the cast succeeds; a catch
        // by value would slice it down to std::exception and give null.
        const auto* error = dynamic_cast<const FuzzmoorError*>(&caught);
        // Must stop the test on null, as the next line dereferences the pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(*error, FuzzmoorError::notABranchRegion(4));
    }
}

// Every value below differs from every other one: a case against another case
// with the same numbers, the same case with one value changed, the same file
// name in another folder, type names that differ only in case.
TEST(FuzzmoorErrorTest, EqualsOnlyTheSameCaseWithEqualValues) {
    // Functions are stored instead of errors so that each side of a comparison is built afresh,
    // and equality can't come from comparing an object with itself. Pedal index (2, 3) and input
    // channel (2, 3) carry the same numbers and differ only in kind. The two out.wav paths give
    // the same message, since it shows only the file name, so comparing what() would wrongly call
    // them equal.
    const std::vector<std::function<FuzzmoorError()>> makers = {
        [] { return FuzzmoorError::pedalIndexOutOfRange(2, 3); },
        [] { return FuzzmoorError::pedalIndexOutOfRange(2, 4); },
        [] { return FuzzmoorError::pedalIndexOutOfRange(3, 3); },
        [] { return FuzzmoorError::notABranchRegion(2); },
        [] { return FuzzmoorError::notABranchRegion(3); },
        [] { return FuzzmoorError::inputChannelOutOfRange(2, 3); },
        [] { return FuzzmoorError::inputChannelOutOfRange(2, 4); },
        [] { return FuzzmoorError::unknownPedalType("Fuzz"); },
        [] { return FuzzmoorError::unknownPedalType("fuzz"); },
        [] { return FuzzmoorError::unknownPedalType(""); },
        [] { return FuzzmoorError::recordTapFailedToOpen("/takes/a/out.wav"); },
        [] { return FuzzmoorError::recordTapFailedToOpen("/takes/b/out.wav"); },
        [] { return FuzzmoorError::liveInputRequiresInputChannels(); },
        [] { return FuzzmoorError::routerAlreadyFinalized(); },
        [] { return FuzzmoorError::recordingFolderNotSet(); },
        [] { return FuzzmoorError::stereoWidthExceeded(); },
        [] { return FuzzmoorError::cannotSplitStereoChain(); },
        [] { return FuzzmoorError::cannotMergeMonoChain(); },
        [] { return FuzzmoorError::cannotUnzipMonoChain(); },
    };
    for (std::size_t i = 0; i < makers.size(); ++i) {
        // All 19 × 19 = 361 ordered pairs are visited, so each unequal pair is tried both ways
        // round and equality must be symmetric.
        for (std::size_t j = 0; j < makers.size(); ++j) {
            const FuzzmoorError a = makers[i]();
            const FuzzmoorError b = makers[j]();
            SCOPED_TRACE(std::string(a.what()) + " against " + b.what());
            EXPECT_EQ(a == b, i == j);
            // Checked apart from ==, so that the two operators can't disagree unnoticed.
            EXPECT_EQ(a != b, i != j);
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
