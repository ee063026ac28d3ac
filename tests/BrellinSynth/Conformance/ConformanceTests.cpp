// Every generator type this module catalogues, against the defaults of its
// rate class; the defaults themselves are in RateClassDefaultTests.cpp.
#include "tests/support/ConformanceSuite.h"

FUZZMOOR_CONFORMANCE_SUITE()
