// main() of every core suite: a home of the run's own (support/own_home.h), then GoogleTest.
#include <gtest/gtest.h>

#include "support/own_home.h"

int main(int argc, char** argv) {
    const qb3fdz_test::OwnHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
