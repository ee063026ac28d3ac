// The generator catalogue's rows registered from this module's tests (the
// test-only generators the pedal tests build with), on the shared suite.
#include "tests/support/ConformanceSuite.h"

FUZZMOOR_CONFORMANCE_SUITE()

namespace fuzzmoor::test {
// Until this module's tests register a generator of their own, the suite has
// no row here; that is not a fault.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);
}  // namespace fuzzmoor::test
