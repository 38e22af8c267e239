// fdz speaks the user's language: every message in Chinese under a Chinese locale, in English
// under any other; the catalog is found by the uninstalled build. The locales are made for the
// test (localedef into a folder of its own, LOCPATH), so the machine needs none installed.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <qb3fdz/text.h>

#include "support/run_fdz.h"
#include "support/sample_copies.h"

namespace {

using qb3fdz_test::FdzRun;
using qb3fdz_test::RunFdz;
using qb3fdz_test::WriteAll;

class FdzLanguage : public qb3fdz_test::SampleCopies {
protected:
    void SetUp() override {
        SampleCopies::SetUp();
        locales = dir / "locales";
        std::filesystem::create_directory(locales);
        for (const char* l : {"zh_CN UTF-8 zh_CN.UTF-8", "zh_TW UTF-8 zh_TW.UTF-8", "zh_CN GBK zh_CN.GBK",
                              "en_US UTF-8 en_US.UTF-8"}) {
            const std::string words = l;
            const std::size_t a = words.find(' '), b = words.rfind(' ');
            const std::string make = "localedef -i " + words.substr(0, a) + " -f " + words.substr(a + 1, b - a - 1) +
                                     " " + locales + "/" + words.substr(b + 1) + " >/dev/null 2>&1";
            if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make " << words.substr(b + 1);
        }
    }
    FdzRun In(const std::string& locale, const std::string& args) {
        return RunFdz(args, "LOCPATH='" + locales + "' LANGUAGE= LC_ALL= LC_MESSAGES= LANG=" + locale);
    }
    std::string locales;
};

TEST_F(FdzLanguage, ChineseUnderAChineseLocaleEnglishUnderAnyOther) {
    const std::string missing = dir / "missing.scff";
    const struct {
        std::string args;
        int status;
        std::string english, chinese;   // standard output, then standard error
    } cases[] = {
        {"info " + missing, 1, "fdz info: " + missing + ": No such file or directory\n",
         "fdz info：" + missing + "：文件或文件夹不存在\n"},
        {"compare a.fdz", 2, "fdz compare: too few arguments\n", "fdz compare：参数太少\n"},
        {"nonsense", 2, "fdz: unknown command 'nonsense'\n", "fdz：没有命令“nonsense”\n"},
        {"history a.fdz --verify --at 2026-01-01", 2, "fdz history: the options '--verify' and '--at' exclude each other\n",
         "fdz history：选项“--verify”和“--at”不能同时使用\n"},
    };
    for (const auto& c : cases) {
        for (const char* locale : {"C", "en_US.UTF-8", "C.UTF-8"}) {
            const FdzRun r = In(locale, c.args);
            EXPECT_EQ(r.status, c.status) << c.args;
            EXPECT_EQ(r.err.substr(0, c.english.size()), c.english) << locale << ": " << r.err;
        }
        for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8"}) {
            const FdzRun r = In(locale, c.args);
            EXPECT_EQ(r.status, c.status) << c.args;
            EXPECT_EQ(r.err.substr(0, c.chinese.size()), c.chinese) << locale << ": " << r.err;
        }
        // In a GBK terminal the same Chinese, in GBK.
        const FdzRun gbk = In("zh_CN.GBK", c.args);
        EXPECT_EQ(gbk.err.substr(0, qb3fdz::Utf8ToGbk(c.chinese).size()), qb3fdz::Utf8ToGbk(c.chinese)) << c.args;
    }

    // Verdicts and what a save says.
    Write("s", sampleFdz);
    EXPECT_EQ(In("zh_CN.UTF-8", "check " + P("s")).out, P("s") + "：有效的定值文件\n");
    EXPECT_EQ(In("C", "check " + P("s")).out, P("s") + ": valid settings file\n");
    const FdzRun enable = In("zh_CN.UTF-8", "enable " + P("s"));
    EXPECT_EQ(enable.status, 0) << enable.err;
    EXPECT_EQ(enable.out.rfind(P("s") + "：所有可用判据已投入，已写入\n", 0), 0u) << enable.out;
    // Import's refusals, which the settings window shows in Chinese in every locale.
    const std::string table = dir / "t.csv";
    ASSERT_EQ(In("C", "export " + P("s") + " -o " + table).status, 0);
    std::string csv = qb3fdz_test::ReadAll(table);
    const std::size_t row = csv.find("AC,1,change,");
    ASSERT_NE(row, std::string::npos);
    const std::size_t end = csv.find('\r', row), value = csv.rfind(',', csv.rfind(',', end) - 1);
    csv.replace(value + 1, csv.rfind(',', end) - value - 1, "-1");
    WriteAll(table, csv);
    EXPECT_NE(In("zh_CN.UTF-8", "import " + P("s") + " " + table).err.find("Ⅰ母Ua 的 突变量 定值 -1.0000 不能小于 0.5774。"),
              std::string::npos);
    EXPECT_NE(In("C", "import " + P("s") + " " + table).err.find("Ⅰ母Ua: the 突变量 threshold -1.0000 may not be below"),
              std::string::npos);
    EXPECT_NE(In("zh_CN.UTF-8", "import " + P("s") + " " + (dir / "none.csv")).err.find("none.csv: 不能打开：文件或文件夹不存在"),
              std::string::npos);
    // Data stays as it is: channel names and criteria are the files' own in every locale.
    EXPECT_EQ(In("C", "list " + P("s")).out, In("zh_CN.UTF-8", "list " + P("s")).out);
    // Help and the manual stay English.
    EXPECT_EQ(In("zh_CN.UTF-8", "compare --help").out, In("C", "compare --help").out);
}

}  // namespace
