#include <gtest/gtest.h>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "support/station_builder.h"

TEST(ScfStorage, EmptyHasTheDefaultHead) {
    CSCFFile cfg;
    const QB2FSCF_HEAD* h = cfg.GetHead();
    EXPECT_EQ(qb3fdz::FieldText(h->szFlag), "$QB2FSCF$");
    EXPECT_EQ(qb3fdz::FieldText(h->szVersion), "1.00");
    EXPECT_EQ(qb3fdz::FieldText(h->szStation), GBK("1#电站"));
    EXPECT_EQ(cfg.GetSize(), 352u);
}

TEST(ScfStorage, LargestBuilds) {
    CSCFFile cfg;
    qb3fdz::test::BuildLargest(cfg);
    EXPECT_EQ(cfg.GetCount(1), 150);
    EXPECT_EQ(cfg.GetCount(2), 300);
    EXPECT_EQ(cfg.GetCount(12), 400);
    EXPECT_EQ(cfg.CleanU1U2CHMap(), 400);
}
