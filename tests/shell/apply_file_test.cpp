// Apply and the file on disk: another program's change, a name with Chinese folders, a
// file-size limit, thresholds that are not numbers.
#include <QPointer>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

#include "shell_fixtures.h"
#include "support/temp_dir.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {


class ApplyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(SmallSettings(host));
    }
    void TearDown() override { test::CloseAnyWindow(); }
    // Saves the settings below folder (created) and reads them back, so that Apply has a file.
    std::string SaveIn(const std::string& folder) {
        const std::string stem = dir.path().toStdString() + "/" + folder;
        std::filesystem::create_directories(stem);
        EXPECT_TRUE(host.SCFFile()->Save(stem + "/r1.scff"));
        EXPECT_TRUE(host.WriteFile(stem + "/r1.fdz"));
        EXPECT_TRUE(host.ReadSCF(stem + "/r1.scff") && host.ReadFile(stem + "/r1.fdz"));
        return stem + "/r1.fdz";
    }
    void EditIa(CDZFrame* frame, const char* text) {
        frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), text);
    }
    QTemporaryDir dir;
    CQB3FDZFile host;
};

}  // namespace

TEST_F(ApplyFileTest, AFileChangedByAnotherProgramIsOverwrittenOnlyWhenTheUserSaysSo) {
    const std::string path = SaveIn("站");
    auto w = test::OpenWindow(host, false, nullptr, "");
    ASSERT_NE(w.frame, nullptr);
    EditIa(w.frame, "0.7");
    // Another program writes the file while the window is open.
    CQB3FDZFile other;
    ASSERT_TRUE(other.ReadSCF(ConfigPathFor(path)) && other.ReadFile(path));
    other.FDZFile()->AC[kIaChannel].fVal[0] = 0.9f;
    ASSERT_TRUE(other.WriteFile(path));
    const std::string theirs = qb3fdz_test::ReadAll(path);

    const std::string question = "定值文件 " + path + " 已被其他程序修改。是否覆盖？";
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), question);
    EXPECT_EQ(boxes.Calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    test::ProcessEvents();
    EXPECT_EQ(Module().frame, w.frame);
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    EXPECT_EQ(qb3fdz_test::ReadAll(path), theirs);

    boxes.Clear();
    boxes.Answer({IDYES, IDYES});
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Text(0), question);
    EXPECT_EQ(boxes.Text(1), kApplyQuestion);
    EXPECT_TRUE(w.frame->Document()->IsApplied());
    CQB3FDZFile reread;
    ASSERT_TRUE(reread.ReadSCF(ConfigPathFor(path)) && reread.ReadFile(path));
    EXPECT_FLOAT_EQ(reread.FDZFile()->AC[kIaChannel].fVal[0], 0.7f);
}

// Under ulimit -f 4 the write fails with its reason; the window, the file and the folder
// stay as they were. The folder's Chinese name reaches the message whole.
TEST_F(ApplyFileTest, AFileSizeLimitGivesAMessageNotASignal) {
    const std::string path = SaveIn("江南站");
    const std::string before = qb3fdz_test::ReadAll(path);
    auto w = test::OpenWindow(host, false, nullptr, "");
    ASSERT_NE(w.frame, nullptr);
    EditIa(w.frame, "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    w.frame->Document()->OnApply();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Text(1), "无法写入定值文件 " + path + "！\n文件超过文件大小限制");
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    EXPECT_EQ(qb3fdz_test::ReadAll(path), before);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 2u);   // r1.scff and r1.fdz, no temporary
}

// A threshold that is not a number: its cell is shown invalid and Apply refuses it with the
// bad-entry message until a number replaces it; one that no page shows is refused by the
// record check.
TEST_F(ApplyFileTest, ThresholdsThatAreNotNumbersAreRefused) {
    host.FDZFile()->AC[kIaChannel].fVal[0] = std::numeric_limits<float>::quiet_NaN();
    const std::string path = SaveIn("nan");
    auto w = test::OpenWindow(host, false, nullptr, "");
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    const int column = CFVAnalog::ValueColumn(0);
    EXPECT_EQ(grid->GetItemBkColour(kIaRow, column), qb3fdz::grid::RGBColour(255, 160, 160));
    EXPECT_NE(grid->GetItemBkColour(kIaRow + 1, column), qb3fdz::grid::RGBColour(255, 160, 160));

    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0).rfind(qb3fdz::Format("第 %d 行的第 %d 项数据错误。", kIaRow + 1, column), 0), 0u)
        << boxes.Text(0);
    EXPECT_FALSE(w.frame->Document()->IsApplied());

    // Hidden from the pages: the frequency criteria.
    EditIa(w.frame, "0.7");
    w.frame->Document()->WorkingFile()->FDZFile()->FQ_MSKA = 7;
    w.frame->Document()->WorkingFile()->FDZFile()->FQ_High = std::numeric_limits<float>::infinity();
    boxes.Clear();
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "当前定值不能写入定值文件：频率高越限的定值不是有效数字。");
    EXPECT_FALSE(w.frame->Document()->IsApplied());

    // Hidden from the pages too: the analog criteria of bits 4 to 7, named with their channel.
    w.frame->Document()->WorkingFile()->FDZFile()->FQ_High = 50.5f;
    FDZ_AC_STRUCT& ia = w.frame->Document()->WorkingFile()->FDZFile()->AC[kIaChannel];
    const WORD masks = ia.MSKA;
    const float kept = ia.fVal[4];
    ia.MSKA = WORD(masks | 1u << 4);
    ia.fVal[4] = std::numeric_limits<float>::quiet_NaN();
    boxes.Clear();
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), qb3fdz::Format("当前定值不能写入定值文件：第 %d 个模拟量通道的%s定值不是有效数字。", kIaChannel + 1,
                                            qb3fdz::GbkToUtf8(qb3fdz::AcCriterion(4)->pageText).c_str()));
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    ia.MSKA = masks;
    ia.fVal[4] = kept;

    boxes.Clear();
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    EXPECT_TRUE(w.frame->Document()->IsApplied());
    EXPECT_EQ(boxes.LastText(), kApplyQuestion);
}

// The settings file has a second name (a hard link): Apply writes the file itself, so both
// names give the applied settings.
TEST_F(ApplyFileTest, ApplyKeepsHardLinks) {
    const std::string path = SaveIn("linked");
    const std::string other = dir.path().toStdString() + "/for-the-recorder.fdz";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    auto w = test::OpenWindow(host, false, nullptr, "");
    ASSERT_NE(w.frame, nullptr);
    EditIa(w.frame, "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    ASSERT_TRUE(w.frame->Document()->IsApplied());
    EXPECT_EQ(qb3fdz_test::ReadAll(other), qb3fdz_test::ReadAll(path));
    QB3_FDZ rec;
    const std::string bytes = qb3fdz_test::ReadAll(other);
    ASSERT_EQ(bytes.size(), sizeof rec);
    std::memcpy(&rec, bytes.data(), sizeof rec);
    EXPECT_FLOAT_EQ(rec.AC[kIaChannel].fVal[0], 0.7f);
}

// Another program changes the file after the user has agreed to write over what the window
// knows (here while the Apply question is open): the write is refused, their file stays, and
// the window stays open. Apply's write holds the file's save lock, so no save of this module
// can come between the last look and the write.
TEST_F(ApplyFileTest, AFileChangedAfterTheLastLookIsNotOverwritten) {
    const std::string path = SaveIn("late");
    auto w = test::OpenWindow(host, false, nullptr, "");
    ASSERT_NE(w.frame, nullptr);
    EditIa(w.frame, "0.7");
    const float hostHad = host.FDZFile()->AC[kIaChannel].fVal[0];
    std::string theirs;
    std::vector<std::string> texts;
    ui::SetMessageBoxAnswerer([&](const ui::MessageBoxCall& call) {
        texts.push_back(GbkToUtf8(call.text));
        if (texts.size() > 1) return IDOK;
        CQB3FDZFile other;
        if (other.ReadSCF(ConfigPathFor(path)) && other.ReadFile(path)) {
            other.FDZFile()->AC[kIaChannel].fVal[0] = 0.9f;
            other.WriteFile(path);
        }
        theirs = qb3fdz_test::ReadAll(path);
        return IDYES;
    });
    w.frame->Document()->OnApply();
    ui::SetMessageBoxAnswerer(nullptr);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kApplyQuestion);
    EXPECT_EQ(texts[1], "无法写入定值文件 " + path + "！\n读取后已被其他程序修改");
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    EXPECT_EQ(qb3fdz_test::ReadAll(path), theirs);
    EXPECT_EQ(host.FDZFile()->AC[kIaChannel].fVal[0], hostHad);   // the host's object as the file was
}
