#pragma once
// The one parameterised test over the generator catalogue. The catalogue is
// filled by the rows each test executable links, so every module that
// registers rows instantiates the suite once, in a file of its own:
//
//   #include "tests/support/ConformanceSuite.h"
//   FUZZMOOR_CONFORMANCE_SUITE()
//
// The body lives in the shared support library; only the registration (which
// must sit in the executable, or the linker could drop it) is in the macro.
#include "tests/support/ConformanceCatalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace fuzzmoor::test {

class Conformance : public testing::TestWithParam<ConformanceRow> {};

/// The six input operations of `row` against the defaults of its rate class
/// or the row's stated departure; failures land in the running test.
void expectSixOperationsConform(const ConformanceRow& row);

/// The row's name with everything but letters and digits left out.
std::string conformanceTestName(const testing::TestParamInfo<ConformanceRow>& info);

}  // namespace fuzzmoor::test

#define FUZZMOOR_CONFORMANCE_SUITE()                                                                  \
    namespace fuzzmoor::test {                                                                        \
    TEST_P(Conformance, SixOperationsFollowTheRateClassOrTheStatedDeparture) {                        \
        expectSixOperationsConform(GetParam());                                                       \
    }                                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Catalogue, Conformance, testing::ValuesIn(conformanceCatalogue()),       \
                             conformanceTestName);                                                    \
    }
