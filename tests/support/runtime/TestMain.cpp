#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The engine and the platform start threads; the fork-then-exec death test
    // style is the one that stays correct with threads alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
