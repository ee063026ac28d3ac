#include <gtest/gtest.h>

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fuzzmoor::test {

// Talks to the private server the test command starts (jackd on the dummy
// backend); a bare ctest without it skips.
TEST(JackSmokeTest, ListsTheServerSystemPorts) {
    const char* server = std::getenv("FUZZMOOR_JACK_SERVER");
    if (server == nullptr || *server == '\0') GTEST_SKIP() << "FUZZMOOR_JACK_SERVER is not set";
    ::setenv("JACK_DEFAULT_SERVER", server, 1);

    RtAudio audio(RtAudio::UNIX_JACK);
    audio.showWarnings(false);
    ASSERT_EQ(audio.getCurrentApi(), RtAudio::UNIX_JACK) << "RtAudio was built without JACK";

    unsigned int count = 0;
    ASSERT_NO_THROW(count = audio.getDeviceCount());
    ASSERT_GE(count, 1u) << "no ports on JACK server " << server;

    bool foundSystem = false;
    for (unsigned int i = 0; i < count; ++i) {
        RtAudio::DeviceInfo info;
        ASSERT_NO_THROW(info = audio.getDeviceInfo(i));
        if (info.name.rfind("system", 0) != 0) continue;
        foundSystem = true;
        EXPECT_TRUE(info.probed);
        // The dummy backend's capture and playback ports.
        EXPECT_GE(info.inputChannels, 1u);
        EXPECT_GE(info.outputChannels, 1u);
        ASSERT_FALSE(info.sampleRates.empty());
        EXPECT_NE(std::find(info.sampleRates.begin(), info.sampleRates.end(), info.preferredSampleRate),
                  info.sampleRates.end());
    }
    EXPECT_TRUE(foundSystem) << "no \"system\" device among " << count;
}

}  // namespace fuzzmoor::test
