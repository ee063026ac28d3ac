/*
 * Checks the two value types through which the engine reports trouble, a configuration error and
 * an engine state, each made by a named factory that fixes its kind.
 */
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(SynthesisEngineConfigErrorTest, KindsAndMessages) {
    const auto invalid = SynthesisEngineConfigError::invalidValue("numInputChannels must be >= 0, got -1");
    EXPECT_EQ(invalid.kind(), SynthesisEngineConfigError::Kind::invalidValue);
    EXPECT_EQ(invalid.message(), "numInputChannels must be >= 0, got -1");
    EXPECT_STREQ(invalid.what(), "numInputChannels must be >= 0, got -1");
    const auto running = SynthesisEngineConfigError::engineIsRunning();
    EXPECT_EQ(running.kind(), SynthesisEngineConfigError::Kind::engineIsRunning);
    EXPECT_TRUE(running.message().empty());
    // This kind carries no message, yet what() still has to give some text, so a handler that
    // prints only what() is not left with a blank line.
    EXPECT_NE(std::string(running.what()), "");
}

TEST(SynthesisEngineStateTest, OnlyAFailedStartCarriesTheDriversError) {
    const auto driverError = std::make_exception_ptr(std::runtime_error("device gone"));
    const auto failed = SynthesisEngineState::startFailed(driverError);
    EXPECT_EQ(failed.kind(), SynthesisEngineState::Kind::startFailed);
    EXPECT_EQ(failed.error(), driverError);
    EXPECT_EQ(failed, SynthesisEngineState::startFailed(driverError));
    // Equality compares the exception pointers as well as the kind, so two failed starts with
    // different exception objects are different states.
    EXPECT_NE(failed, SynthesisEngineState::startFailed(std::make_exception_ptr(std::runtime_error("other"))));
    EXPECT_EQ(SynthesisEngineState::idle().error(), nullptr);
    EXPECT_NE(SynthesisEngineState::idle(), SynthesisEngineState::stopped());
    EXPECT_EQ(toString(SynthesisEngineState::tearingDown().kind()), "tearingDown");
}

}  // namespace
}  // namespace fuzzmoor::test
