#include "BrellinFuzzmoor/Pedals/Drive/FuzzPedal.h"

#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Fuzz) {
    PedalRow row;
    row.type = "Fuzz";
    return row;
}

// The resamplers and the low-pass pass a constant unchanged, so what is left
// is the trimmed curve: a drive swapped with the signal would give another
// number.
TEST(FuzzPedalTest, AConstantInputSettlesAtTheTrimmedCurveOfItsDrive) {
    FuzzPedal pedal(0, 0);
    const std::vector<double> wet = renderWet(pedal, TestSource::constant(0.1), 8);
    const double want = 0.6 * std::tanh(2.0);
    for (std::size_t n = wet.size() - 512; n < wet.size(); ++n) ASSERT_NEAR(wet[n], want, 1e-9) << n;
}

}  // namespace
}  // namespace fuzzmoor::test
