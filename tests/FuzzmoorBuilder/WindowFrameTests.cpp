// The main window's frame on a screen's free area.
#include "FuzzmoorBuilder/WindowFrame.h"

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

TEST(WindowFrameTest, FitsTheFreeAreaNearItsTopLeft) {
    struct Case {
        WindowRect available;
        WindowRect frame;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {100, 0, 1300, 792}},
        {{0, 27, 1440, 873}, {100, 27, 1300, 768}},       // a panel above: the top stays at the area's top
        {{0, 0, 2560, 1440}, {100, 0, 1400, 1267}},       // never wider than made
        {{1920, 0, 1920, 1080}, {2020, 0, 1400, 950}},    // a second screen to the right
        {{0, 0, 900, 700}, {100, 0, 936, 616}},           // never narrower than the content's minimum
        {{0, 0, 1076, 768}, {100, 0, 936, 676}},          // where the inset and the minimum meet
        {{0, 0, 1077, 768}, {100, 0, 937, 676}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedWindowFrame(c.available), c.frame)
            << c.available.x << "," << c.available.y << " " << c.available.width << "x" << c.available.height;
}

}  // namespace
}  // namespace fuzzmoor::test
