// The generator catalogue's rows registered from this module's tests (the
// test-only generators the pedal tests build with), on the shared suite.
#include "tests/support/ConformanceSuite.h"

FUZZMOOR_CONFORMANCE_SUITE()
