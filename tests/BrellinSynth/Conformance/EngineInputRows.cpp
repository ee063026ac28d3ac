// Catalogue rows of the engine's own inputs: parameter nodes, arrays and the
// binary operator.
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "tests/support/ConformanceCatalogue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Each row pairs a factory for one generator with the traits expected of it: its rate class and,
// where a row sets them, its rate, channel count, scalar value and need for interpolation. Filling
// a row builds no generator; that happens when row.make is called with a harness, so the buses a
// generator reads are filled inside that same lambda. Fields a row leaves alone keep what
// ConformanceRow starts with. The plain test at the end checks UIParamNode directly, through its
// ControlGenerator base.
FUZZMOOR_CONFORMANCE_ROW(ParameterNode) {
    ConformanceRow row;
    row.name = "ParameterNode";
    row.make = [](GeneratorHarness&) {
        auto node = std::make_shared<brellin::ParameterNode>(0.25);
        node->writeAtomicValue(0.75);  // a target not yet reached: the scalar read is the target
        return node;
    };
    row.rateClass = RateClass::controlBlockControl;
    row.ownPull = true;
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.75; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(UIParamNode) {
    ConformanceRow row;
    row.name = "UIParamNode";
    row.make = [](GeneratorHarness&) {
        auto node = std::make_shared<brellin::UIParamNode>(0.25);
        // The target differs from the initial 0.25 in sign as well as size, so a scalar read that
        // returned the starting value could not pass for -1.5.
        node->writeAtomicValue(-1.5);
        return node;
    };
    row.rateClass = RateClass::controlBlockControl;
    row.ownPull = true;
    row.floatValue = [](GeneratorHarness&, Generator&) { return -1.5; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(GeneratorArray) {
    ConformanceRow row;
    row.name = "GeneratorArray";
    row.make = [](GeneratorHarness&) {
        // The last element and the sum are both 2.0, so a scalar read of 0.5 can only have come
        // from the first element.
        return brellin::GeneratorArray::make({std::make_shared<ConstantGeneratorInput>(0.5),
                                              std::make_shared<ConstantGeneratorInput>(-0.5),
                                              std::make_shared<ConstantGeneratorInput>(2.0)});
    };
    row.rateClass = RateClass::firstElement;
    row.rate = ProcessingRate::audio;
    row.outputChannels = 3;
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.5; };  // the first element's
    row.needsInterpolation = false;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(GeneratorArrayOfControl) {
    ConformanceRow row;
    row.name = "GeneratorArray (control first)";
    row.make = [](GeneratorHarness&) {
        // The order decides the outcome: with the ParameterNode first the array is expected at
        // control rate and in need of interpolation, while the row above, with a constant first,
        // expects neither.
        return brellin::GeneratorArray::make({std::make_shared<brellin::ParameterNode>(4.5),
                                              std::make_shared<ConstantGeneratorInput>(1.0)});
    };
    row.rateClass = RateClass::firstElement;
    row.rate = ProcessingRate::control;
    row.outputChannels = 2;
    row.floatValue = [](GeneratorHarness&, Generator&) { return 4.5; };
    row.needsInterpolation = true;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(GeneratorArrayEmpty) {
    ConformanceRow row;
    row.name = "GeneratorArray (empty)";
    row.make = [](GeneratorHarness&) { return brellin::GeneratorArray::make({}); };
    row.rateClass = RateClass::firstElement;
    // With no first element to follow, the expected answers are audio rate, no channels and a
    // scalar of 0.0.
    row.rate = ProcessingRate::audio;
    row.outputChannels = 0;
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    row.needsInterpolation = false;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(BinaryOpGenerator) {
    ConformanceRow row;
    row.name = "BinaryOpGenerator";
    row.make = [](GeneratorHarness& h) {
        // The input spans two channels from bus 50, so bus 51 is filled too. Times 3.0 the
        // channels give 1.5 and 0.75, which keeps them distinguishable.
        h.fillAudioBus(50, 0.5f);
        h.fillAudioBus(51, 0.25f);
        return brellin::BinaryOpGenerator::make(std::make_shared<In::Audio>(ValidBus(AudioBus{50, 2})), 3.0,
                                                BinaryOpKind::multiply);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(BinaryOpGeneratorCallerOperation) {
    ConformanceRow row;
    row.name = "BinaryOpGenerator (caller-supplied operation)";
    row.make = [](GeneratorHarness& h) {
        h.fillAudioBus(52, -0.5f);
        h.fillAudioBus(53, 0.75f);
        // The lambda returns the larger operand. Against 0.25, bus 52 at -0.5 yields the constant
        // and bus 53 at 0.75 yields the input, so each operand wins once.
        return brellin::BinaryOpGenerator::make(std::make_shared<In::Audio>(ValidBus(AudioBus{52, 2})), 0.25,
                                                [](double a, double b) { return a < b ? b : a; });
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

TEST(UIParamNodeConformanceTest, SeenAsAControlGeneratorItAnswersForItsBackingNode) {
    auto node = std::make_shared<brellin::UIParamNode>(0.25);
    ControlGenerator& asControl = *node;
    // The write goes through the base reference and must land in the backing node; if the wrapper
    // kept a previous output of its own, the two reads below would disagree. 0.625 is exact in
    // binary, so comparing with EXPECT_EQ is sound.
    asControl.setPreviousOutputValue(0.625);
    EXPECT_EQ(node->backingNode()->previousOutputValue(), 0.625);
    EXPECT_EQ(asControl.previousOutputValue(), 0.625);
}

}  // namespace
}  // namespace fuzzmoor::test
