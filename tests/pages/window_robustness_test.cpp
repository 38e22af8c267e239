// The whole window over unusual stations and records: the largest configuration, a station
// without analog channels, and records whose differential groups name no transformer or
// channels the station does not have.
#include <QTabBar>
#include <cstring>
#include <gtest/gtest.h>

#include <qb3fdz/qb3fdz.h>

#include "pages/FVAnalog.h"
#include "pages/FVTrmId.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "support/gui_support.h"
#include "support/station_builder.h"

using namespace qb3fdz;
using namespace qb3fdz::grid;

namespace {

// Visits every tab, switches every toggle column on and off, and saves every page.
void ExerciseEveryPage(CDZFrame* frame) {
    for (int i = frame->PageCount() - 1; i >= 0; --i) {
        frame->SwitchToPage(i);
        ASSERT_EQ(frame->CurrentPage(), i);
        frame->Action(shell::ID_SECOND_TABLE)->trigger();
        frame->Document()->OnSetAll();
        frame->Document()->OnClearAll();
        frame->Document()->OnPageDefaults();
        EXPECT_TRUE(frame->Page(i)->Save());
        EXPECT_GE(frame->Page(i)->BuildPrintRows(), 0);
        frame->Page(i)->FreePrintRows();
    }
}

}  // namespace

TEST(WindowRobustness, LargestStationWith96Channels) {
    CSCFFile cfg;
    test::BuildLargest(cfg);
    CQB3FDZFile file;
    ASSERT_TRUE(test::BindSettings(file, cfg, test::MakeRecord(cfg)));
    test::ScriptedMessageBoxes boxes;
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    auto* analog = dynamic_cast<CFVAnalog*>(w.frame->ActivePage());
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(analog->Grid()->GetRowCount(), 97);
    EXPECT_EQ(analog->BuildPrintRows(), 96);
    analog->FreePrintRows();
    ExerciseEveryPage(w.frame);
    EXPECT_EQ(boxes.Count(), 0);
    test::CloseAnyWindow();
}

TEST(WindowRobustness, StationWithoutAnalogChannels) {
    CSCFFile cfg;
    test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    b.Transformer("1#主变");
    b.Counts(0, 32);
    cfg.Update();
    QB3_FDZ rec = test::MakeRecord(cfg);
    for (auto& ac : rec.AC) ac.MSKA = 0x0F0F;   // entries beyond the channels offer nothing
    CQB3FDZFile file;
    ASSERT_TRUE(test::BindSettings(file, cfg, rec));
    test::ScriptedMessageBoxes boxes;
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_EQ(w.frame->TabBar()->count(), 1);
    ExerciseEveryPage(w.frame);
    EXPECT_EQ(boxes.Count(), 0);
    test::CloseAnyWindow();
}

// Group 1 names the transformer with channel numbers the station does not have, group 2 a
// line of the station.
TEST(WindowRobustness, DifferentialGroupsNamingNoTransformerOrMissingChannels) {
    CQB3FDZFile sample;
    ASSERT_TRUE(test::LoadSample(sample));
    CSCFFile& cfg = *sample.SCFFile();
    DWORD line = 0, trm = 0;
    const auto* units = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int u = 0; units && u < cfg.GetCount(1); ++u) {
        if (units[u].type1 == 2 && !line) line = units[u].ID;
        if (units[u].type1 == 3 && !trm) trm = units[u].ID;
    }
    ASSERT_NE(line, 0u);
    ASSERT_NE(trm, 0u);
    QB3_FDZ rec = *sample.FDZFile();
    rec.CR_Para[3] += rec.CR_Para[2];   // back to the stored form
    rec.Trm_Id[0].UID = trm;
    rec.Trm_Id[0].MSKA = rec.Trm_Id[0].MSKB = 1;
    for (TRM_BRANCH& k : rec.Trm_Id[0].K) {
        k.IA_Chnl = 200;
        k.IB_Chnl = 254;
        k.IC_Chnl = 255;
        k.Flag = 0xF7;
    }
    rec.Trm_Id[1].UID = line;
    rec.Trm_Id[1].MSKA = rec.Trm_Id[1].MSKB = 1;
    CQB3FDZFile file;
    ASSERT_TRUE(test::BindSettings(file, cfg, rec));
    for (bool viewOnly : {false, true}) {
        SCOPED_TRACE(viewOnly);
        test::ScriptedMessageBoxes boxes;
        auto w = test::OpenWindow(file, viewOnly);
        ASSERT_NE(w.frame, nullptr);
        ASSERT_EQ(w.frame->PageCount(), 3);
        auto* page = dynamic_cast<CFVTrmId*>(w.frame->Page(2));
        ASSERT_NE(page, nullptr);
        w.frame->SwitchToPage(2);
        ASSERT_EQ(w.frame->CurrentPage(), 2);
        EXPECT_EQ(page->SecondGrid()->GetRowCount(), 8);   // seven branches that claim all phases
        EXPECT_EQ(qb3fdz::GbkToUtf8(page->SecondGrid()->GetItemText(1, 1)), "201:");
        ExerciseEveryPage(w.frame);
        EXPECT_EQ(boxes.Count(), 0);
        test::CloseAnyWindow();
    }
}
