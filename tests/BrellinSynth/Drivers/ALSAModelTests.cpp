// The ALSA failure model as data: what a render loop does after a transfer.
#include "BrellinSynth/Drivers/ALSAModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Pins down, without opening a device, which action each transfer result selects and when two
// ALSAError values are equal. Results from zero up carry their count along, while negative ones
// select an action by their exact value.
TEST(ALSARecoveryActionTest, ClassifiesTransferResults) {
    struct Case {
        std::int64_t result;
        ALSARecoveryAction expected;
    };
    // Zero counts as a transfer, not a failure. The smallest 64-bit value has no positive
    // counterpart, so classifying must not rely on negating the result.
    const Case cases[] = {
        {5, ALSARecoveryAction::transferred(5)},
        {0, ALSARecoveryAction::transferred(0)},
        {-4, ALSARecoveryAction::interrupted()},
        {-11, ALSARecoveryAction::wouldBlock()},
        {-32, ALSARecoveryAction::recover()},
        {-86, ALSARecoveryAction::recover()},
        {-22, ALSARecoveryAction::fail()},
        {-1, ALSARecoveryAction::fail()},
        {std::numeric_limits<std::int64_t>::min(), ALSARecoveryAction::fail()},
    };
    for (const Case& c : cases) {
        const ALSARecoveryAction action = ALSARecoveryAction::classify(c.result);
        EXPECT_EQ(action, c.expected) << c.result << " gave " << toString(action);
    }
    // The count takes part in equality; otherwise the table above would accept a wrong one.
    EXPECT_NE(ALSARecoveryAction::transferred(5), ALSARecoveryAction::transferred(4));
}

TEST(ALSAErrorTest, EqualWhenCaseAndPayloadsAre) {
    EXPECT_EQ(ALSAError::transferFailed("playback", -32), ALSAError::transferFailed("playback", -32));
    // The next three lines each change one thing: the subject, the code, then the kind of error.
    EXPECT_NE(ALSAError::transferFailed("playback", -32), ALSAError::transferFailed("capture", -32));
    EXPECT_NE(ALSAError::transferFailed("playback", -32), ALSAError::transferFailed("playback", -5));
    EXPECT_NE(ALSAError::transferFailed("playback", -32), ALSAError::prepareFailed("playback", -32));
    EXPECT_NE(ALSAError::playbackDeviceOpenFailed("hw:0", -2), ALSAError::captureDeviceOpenFailed("hw:0", -2));
    EXPECT_EQ(ALSAError::notConfigured(), ALSAError::notConfigured());
    EXPECT_NE(ALSAError::renderThreadDidNotExit(), ALSAError::renderLoopPreconditionFailed());
    EXPECT_EQ(ALSAError::captureDeviceOpenFailed("hw:1", -16).subject(), "hw:1");
}

}  // namespace
}  // namespace fuzzmoor::test
