/*
 * Pins down the error raised when a synthesizer cannot be added to an engine: its kind, its full
 * message and the values it carries. One test runs a table over the factory functions and compares
 * whole texts, so a change of wording has to be made here too. The other reads the values back
 * through the accessors.
 */
#include "BrellinSynth/Binding/EngineAddError.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Parsed before main runs and dereferenced unchecked, so both literals must be well formed. They
// are lower case while the expected messages are upper case, which shows the text is formatted
// from the value.
const platform::Uuid current = *platform::Uuid::parse("0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b");
const platform::Uuid prior = *platform::Uuid::parse("a1b2c3d4-e5f6-4789-abcd-ef0123456789");

TEST(EngineAddErrorTest, DescribesEveryCase) {
    struct Row {
        EngineAddError error;
        EngineAddError::Kind kind;
        std::string text;
    };
    // Shared by the two rows for a bound resource, which differ just in how they name the prior
    // engine.
    const std::string boundTail =
        "; attempted bind to engine 0F8E2A4C-1B3D-4E5F-8A9B-0C1D2E3F4A5B. One Synthesizer / exclusive buffer may "
        "only be bound to one engine at a time. Build a fresh instance per engine, or use "
        "BrellinBuffer.bindReadOnly for cross-engine wavetable sharing.";
    // An exception that does not derive from std::exception, here the integer 42, has no text and
    // is described as an unknown error. The dash is spelled as UTF-8 bytes, and the space after it
    // ends the last escape before the "a" of "add", itself a hex digit.
    const Row rows[] = {
        {EngineAddError::boundToOtherEngine(current, prior), EngineAddError::Kind::boundToOtherEngine,
         "Resource is already bound to engine A1B2C3D4-E5F6-4789-ABCD-EF0123456789" + boundTail},
        {EngineAddError::boundToOtherEngine(current, std::nullopt), EngineAddError::Kind::boundToOtherEngine,
         "Resource is already bound to an unknown prior engine (deinited without unbind, or read-only refcount "
         "tier)" + boundTail},
        {EngineAddError::doubleAdd(prior), EngineAddError::Kind::doubleAdd,
         "Synthesizer is already active in engine A1B2C3D4-E5F6-4789-ABCD-EF0123456789. Call "
         "engine.remove(synth) and allow at least one processBlock before re-adding the same instance."},
        {EngineAddError::rebuildFailed(std::make_exception_ptr(std::runtime_error("graph has a cycle"))),
         EngineAddError::Kind::rebuildFailed, "Synthesizer.rebuildGraph() failed: graph has a cycle"},
        {EngineAddError::rebuildFailed(std::make_exception_ptr(42)), EngineAddError::Kind::rebuildFailed,
         "Synthesizer.rebuildGraph() failed: unknown error"},
        {EngineAddError::pendingQueueFull(), EngineAddError::Kind::pendingQueueFull,
         "Engine pendingQueue is full \xE2\x80\x94 add event dropped. Reduce add cadence or increase "
         "eventQueueCapacity at engine init."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(std::string(row.error.what()), row.text);
    }
}

TEST(EngineAddErrorTest, CarriesItsValues) {
    const auto bound = EngineAddError::boundToOtherEngine(current, prior);
    EXPECT_EQ(bound.engine(), current);
    EXPECT_EQ(bound.prior(), prior);
    EXPECT_EQ(EngineAddError::boundToOtherEngine(current, std::nullopt).prior(), std::nullopt);
    // Here the accessor gives the engine the synthesizer is already in, whereas for a bound
    // resource it gives the engine of the attempted bind.
    EXPECT_EQ(EngineAddError::doubleAdd(prior).engine(), prior);

    const auto cause = std::make_exception_ptr(std::logic_error("bad graph"));
    const auto rebuild = EngineAddError::rebuildFailed(cause);
    // Equal exception pointers refer to the same exception object, so the cause is passed through
    // and can be rethrown with its original type.
    EXPECT_EQ(rebuild.underlying(), cause);
    EXPECT_EQ(rebuild.underlyingDescription(), "bad graph");
    EXPECT_THROW(std::rethrow_exception(rebuild.underlying()), std::logic_error);
}

}  // namespace
}  // namespace fuzzmoor::test
