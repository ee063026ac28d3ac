// The live-input check every reader of an input channel shares: which
// channels pass, which error the rest give, and the bus a channel reads.
#include "BrellinFuzzmoor/Board/LiveInputChannel.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

TEST(LiveInputChannelTest, OnlyChannelsFromZeroBelowTheInputCountPass) {
    struct Case {
        int channel;
        int inputs;
        std::optional<FuzzmoorError> error;  // none: the channel passes
    };
    const std::vector<Case> cases{
        {0, 1, std::nullopt},
        {1, 2, std::nullopt},
        {1, 1, FuzzmoorError::inputChannelOutOfRange(1, 1)},
        {5, 2, FuzzmoorError::inputChannelOutOfRange(5, 2)},
        // Would read the last output bus: feedback.
        {-1, 2, FuzzmoorError::inputChannelOutOfRange(-1, 2)},
        {-3, 2, FuzzmoorError::inputChannelOutOfRange(-3, 2)},
        // Without inputs the engine cannot serve any channel, negative ones included.
        {0, 0, FuzzmoorError::liveInputRequiresInputChannels()},
        {-1, 0, FuzzmoorError::liveInputRequiresInputChannels()},
        {3, 0, FuzzmoorError::liveInputRequiresInputChannels()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " of " + std::to_string(c.inputs));
        if (!c.error) {
            EXPECT_NO_THROW(checkLiveInputChannel(c.channel, c.inputs));
            continue;
        }
        try {
            checkLiveInputChannel(c.channel, c.inputs);
            ADD_FAILURE() << "passed";
        } catch (const FuzzmoorError& error) {
            EXPECT_EQ(error, *c.error);
            EXPECT_STREQ(error.what(), c.error->what());
        }
    }
}

TEST(LiveInputChannelTest, AChannelReadsTheEnginesBusAfterItsOutputs) {
    EngineRig rig([](brellin::SynthesisEngineConfig& config) {
        config.numOutputChannels = 4;
        config.numInputChannels = 2;
    });
    EXPECT_EQ(liveInputBusIndex(*rig.engine, 0), 4);
    EXPECT_EQ(liveInputBusIndex(*rig.engine, 1), 5);
    EXPECT_THROW(liveInputBusIndex(*rig.engine, 2), FuzzmoorError);
    EXPECT_THROW(liveInputBusIndex(*rig.engine, -1), FuzzmoorError);
}

}  // namespace
}  // namespace fuzzmoor::test
