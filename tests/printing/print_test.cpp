// Printing through the pages: the table layout of a page, the print and preview commands with
// scripted dialogs, and real PDFs of the sample's printouts.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cstdio>
#include <string>
#include <vector>

#include <qb3fdz/qb3fdz.h>
#include <qb3fdz/settings_list.h>
#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "printing/PainterDC.h"
#include "printing/PrintJob.h"
#include "printing/Printer.h"
#include "printing/core/layout.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "support/gui_support.h"
#include "support/print_recorder.h"
#include "support/temp_dir.h"
#include "ui/Settings.h"

namespace {

using namespace qb3fdz::printing;
using qb3fdz::test::A4WithMargin;
using qb3fdz::test::RecordingDC;

// A page of n rows: "r<i>" and a value column.
class TablePage : public CDZForm {
public:
    explicit TablePage(int rows, std::string second = "1") : CDZForm(601), m_rows(rows), m_second(second) {
        SetPageTitle(GBK("测试表"));
        SetPrintColumns({GBK("整定项目"), GBK("整定值")});
    }
    // Returns the size of m_printRows and not m_rows, so rows left over from an earlier build
    // would show up in the page count.
    int BuildPrintRows() override {
        ++builds;
        ResetPrintWeights();
        for (int i = 0; i < m_rows; ++i) AddPrintRow({qb3fdz::Format("r%d", i), m_second});
        return int(m_printRows.size());
    }
    BOOL Save() override {
        ++saves;
        return saveResult;
    }
    int builds = 0, saves = 0;
    BOOL saveResult = TRUE;

private:
    int m_rows;
    std::string m_second;
};

// The page count as pdfinfo reports it. -1 means that no "Pages:" line could be read, which is
// also what a file that does not exist gives; the tests below use -1 as their sign that no PDF was
// written. The path goes to the shell in single quotes, so it must not contain one.
int PdfPages(const std::string& path) {
    const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    char line[512];
    int pages = -1;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    ::pclose(p);
    return pages;
}

// The text of one page: -f and -l both name it, so words from other sheets cannot satisfy a
// search. -layout keeps the cells of a row on one line, and "-" sends the text to the pipe. If the
// command cannot be started or prints nothing, the result is empty.
std::string PdfText(const std::string& path, int page) {
    const std::string command = "pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " '" + path + "' - 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

// -------------------------------------------------------------------- table layout

TEST(PageTable, FortyNineRowsOnA4GiveTwoSheets) {
    TablePage page(49);
    const PrintRect rect = PageRect(A4WithMargin(50));
    ASSERT_EQ(page.CountPrintPages(rect, false), 2);
    EXPECT_EQ(page.m_layout.rowsPerPage, 48);
    EXPECT_EQ(page.m_layout.rowCount, 49);
    // A second count (a preview asks again) builds the rows afresh, not twice over.
    ASSERT_EQ(page.CountPrintPages(rect, false), 2);
    EXPECT_EQ(page.m_printRows.size(), 49u);

    // The print calls below take only the DC and the sheet numbers; the rectangle reaches them
    // through the shared State(), so it has to be set before them.
    State().page = rect;
    RecordingDC dc;
    page.PrintTitle(dc, 2);
    page.PrintTable(dc, 2);
    page.PrintFooter(dc, 2, 2);
    // The mark counts continuations, not sheets: sheet 2 is continuation 1.
    EXPECT_EQ(dc.Texts("[续表1]").size(), 1u);
    EXPECT_EQ(dc.Texts("r48").size(), 1u);
    // Rows are numbered from 0, so sheet 1 holds r0 to r47 and sheet 2 only r48. Had rows of the
    // first sheet been drawn again, r4 and r40 to r47 would match this prefix too.
    EXPECT_EQ(dc.TextsWith("r4").size(), 1u);   // r48 only
    EXPECT_EQ(dc.Texts("第2页[共2页]").size(), 1u);
    EXPECT_EQ(dc.Texts(" - 测试表").size(), 1u);   // no configuration: empty station names
    // Ordinates fall down the page, so the drawn part of this sheet ends 100 units (10 mm) below
    // the top of the table: the frame follows the one row that is left, not the full height.
    EXPECT_EQ(page.m_layout.drawn.bottom, page.m_layout.table.top - 100);
}

// The limit from both sides: a height of 219 has no room for a row, and 220 has room for exactly
// one, so ten rows need ten sheets. When nothing fits, the count also leaves the layout at zero
// and the row list empty.
TEST(PageTable, APageTooShortForOneRowPrintsNothing) {
    TablePage page(10);
    EXPECT_EQ(page.CountPrintPages({0, 0, 1700, -219}, false), 0);
    EXPECT_EQ(page.m_layout.rowsPerPage, 0);
    EXPECT_EQ(page.m_layout.rowCount, 0);
    EXPECT_TRUE(page.m_printRows.empty());
    EXPECT_EQ(page.CountPrintPages({0, 0, 1700, -220}, false), 10);
}

TEST(PageTable, ColumnWidthsFollowTheLongestTextInBytes) {
    // Titles of 8 and 6 bytes; cells of 2 and 16 bytes: weights 8 and 16.
    TablePage page(3, "1234567890123456");
    ASSERT_EQ(page.CountPrintPages(PageRect(A4WithMargin(50)), false), 1);
    ASSERT_EQ(page.m_printColumns.size(), 2u);
    // After the count, weight no longer holds a length in bytes but the column's width in 0.1 mm.
    // 566.67 is rounded to 567 and 1133.33 to 1133, and together they still fill the 1700.
    EXPECT_EQ(page.m_printColumns[0].weight, 567u);    // 8 / 24 of 1700
    EXPECT_EQ(page.m_printColumns[1].weight, 1133u);
    EXPECT_EQ(page.m_layout.totalWidth, 1700);
    // Cells shorter than the titles: the titles' 8 : 6.
    TablePage shortCells(3, "1");
    ASSERT_EQ(shortCells.CountPrintPages(PageRect(A4WithMargin(50)), false), 1);
    // 1700 * 8 / 14 = 971.43 and 1700 * 6 / 14 = 728.57, rounded to 971 and 729; the sum is again
    // 1700.
    EXPECT_EQ(shortCells.m_printColumns[0].weight, 971u);
    EXPECT_EQ(shortCells.m_printColumns[1].weight, 729u);
}

TEST(PrinterMetrics, ComeFromThePrintersPageLayout) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
    DeviceMetrics m = PrinterMetrics(printer);
    // Metrics are in 0.1 mm: A4 is 2100 by 2970, and margins of 250 on both sides leave 1600
    // printable.
    EXPECT_EQ(m.physicalWidth, 2100);
    EXPECT_EQ(m.physicalHeight, 2970);
    EXPECT_EQ(m.offsetX, 250);
    EXPECT_EQ(m.printableWidth, 1600);
    const PrintRect kept = PageRect(m);   // the 25 mm margin is kept
    // The rectangle starts at the corner of the printable area, not at the edge of the paper: left
    // is 0 although the offset is 250. Its bottom is 2970 - 2 * 250 = 2470 below that, negative
    // because ordinates fall.
    EXPECT_EQ(kept.left, 0);
    EXPECT_EQ(kept.right, 1600);
    EXPECT_EQ(kept.bottom, -2470);

    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    m = PrinterMetrics(printer);
    // Margins of 5 mm are too narrow and get widened: 1700 of 2100 across and 2570 of 2970 down
    // leave 400 in each direction, where the printer's own margins would leave only 100.
    const PrintRect a4 = PageRect(m);
    EXPECT_EQ(a4.right - a4.left, 1700);
    EXPECT_EQ(a4.top - a4.bottom, 2570);
}

// A text wider than its cell is condensed into it; plain texts keep their natural width.
TEST(PainterDC, FittedTextsStayWithinTheirWidth) {
    // Draws the same text with or without fitting and returns the first and last pixel column that
    // holds dark ink, or -1 for both if the image stayed blank. The inner block ends the painter
    // before the pixels are read.
    auto inkColumns = [](bool fit) {
        QImage image(1000, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // 254 dots per inch are 10 per millimetre, so pixel columns can be compared directly
            // with the coordinates given to the DC.
            PainterDC dc(painter, DeviceMetrics{}, 254, 254);   // one pixel per 0.1 mm
            dc.SelectFont(kBodyFont);
            const std::string text = "2.887(V) 51.966(V)";
            if (fit) dc.FitTextOut(500, -50, text, ALIGN_CENTER | ALIGN_TOP, 100);
            else dc.TextOut(500, -50, text, ALIGN_CENTER | ALIGN_TOP);
        }
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    const auto [naturalFirst, naturalLast] = inkColumns(false);
    ASSERT_GE(naturalFirst, 0);
    EXPECT_GT(naturalLast - naturalFirst, 200);   // 18 half-width characters of 3.6 mm
    const auto [fitFirst, fitLast] = inkColumns(true);
    ASSERT_GE(fitFirst, 0);
    // A width of 100 centred on 500 spans 450 to 550; one more pixel is allowed on each side. The
    // check for more than 80 below makes sure that the text fills its cell and was not merely cut
    // short.
    EXPECT_GE(fitFirst, 449);
    EXPECT_LE(fitLast, 551);
    EXPECT_GT(fitLast - fitFirst, 80);
}

// ----------------------------------------------------------------- PDF output

TEST(PdfOutput, TwoSheetsWithTheContinuationMark) {
    qb3fdz_test::TempDir dir;
    TablePage page(49);
    const std::string pdf = dir / "table.pdf";
    // The result is the number of sheets printed; 0 stands for nothing to print and negative
    // values for failures, as the tests below show.
    ASSERT_EQ(PrintPdf(page, false, pdf), 2);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(page.m_printRows.empty());   // freed at the end of the job
    const std::string second = PdfText(pdf, 2);
    EXPECT_NE(second.find("[续表1]"), std::string::npos) << second;
    EXPECT_NE(second.find("r48"), std::string::npos);
    EXPECT_NE(second.find("第2页[共2页]"), std::string::npos);
    // r47 is the last row of sheet 1, so its absence here, with r48 present, pins the break
    // between the two sheets.
    EXPECT_EQ(second.find("r47"), std::string::npos);
}

TEST(PdfOutput, NothingToPrintOrAFailedWriteKeepsTheFileThatWasThere) {
    qb3fdz_test::TempDir dir;
    const std::string pdf = dir / "kept.pdf";
    qb3fdz_test::WriteAll(pdf, "old bytes");
    TablePage empty(0);
    std::string error;
    EXPECT_EQ(PrintPdf(empty, false, pdf, &error), 0);
    EXPECT_EQ(error, "nothing to print");
    EXPECT_EQ(qb3fdz_test::ReadAll(pdf), "old bytes");

    TablePage page(3);
    EXPECT_EQ(PrintPdf(page, false, dir / "no-such-folder/x.pdf", &error), -1);
    EXPECT_FALSE(error.empty());
    // The whole folder is compared, so a temporary file under whatever name would be noticed.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kept.pdf"});   // no scratch left behind
}

// --------------------------------------------------------------- the sample window

class SampleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qb3fdz::test::LoadSample(file));
        window = qb3fdz::test::OpenWindow(file);
        ASSERT_NE(window.frame, nullptr);
    }
    // Runs while file, which the window was opened on, is still alive. Some tests have closed the
    // window themselves by then, so this call may find none open.
    void TearDown() override { qb3fdz::test::CloseAnyWindow(); }

    // pageIndex turns a fixed slot into the position of the page in the frame. A negative entry
    // means that the window has no page for that slot, and the result is null.
    CDZForm* PageOf(int slot) {
        const int index = qb3fdz::shell::Module().pageIndex[slot];
        return index < 0 ? nullptr : window.frame->Page(index);
    }
    // Rows of the analog page's printout: channels with analog criteria.
    int AnalogRows() {
        QB3_FDZ* fdz = window.frame->Document()->WorkingFile()->FDZFile();
        const int channels = std::min<int>(file.SCFFile()->GetCount(3), 96);
        int rows = 0;
        // 0x0F0F covers bits 0 to 3 and 8 to 11. A channel offering only bits 4 to 7 gets no row,
        // and one with several of the covered bits still gets just one.
        for (int i = 0; i < channels; ++i) rows += (fdz->AC[i].MSKA & 0x0F0F) ? 1 : 0;
        return rows;
    }
    // Sheets of the settings list: on the A4 PDF page without unprintable margin, or on the
    // paper of the given printer.
    int ListSheets(const QPrinter* printer = nullptr) {
        const DeviceMetrics m = printer ? PrinterMetrics(*printer) : A4WithMargin(0);
        const auto lines = qb3fdz::BuildSettingsList(*window.frame->Document()->WorkingFile());
        // PaginateList returns one entry more than there are sheets, hence the - 1;
        // State().listIndex is compared in the same way in the preview test.
        return int(PaginateList(lines, PageRect(m)).size()) - 1;
    }
    int AnalogSheets(const QPrinter* printer = nullptr) {
        const DeviceMetrics m = printer ? PrinterMetrics(*printer) : A4WithMargin(0);
        const int perSheet = TableRowsPerPage(PageRect(m));
        // Division rounded up: with 48 rows to a sheet, 48 rows give 95 / 48 = 1 and 49 rows give
        // 96 / 48 = 2.
        return (AnalogRows() + perSheet - 1) / perSheet;
    }

    CQB3FDZFile file;
    qb3fdz::test::OpenedWindow window;
    qb3fdz_test::TempDir dir;
};

TEST_F(SampleWindow, PdfsOfEveryTableAndOfAllContents) {
    CDZForm* ctrl = PageOf(qb3fdz::shell::PAGE_CTRL);
    CDZForm* analog = PageOf(qb3fdz::shell::PAGE_ANALOG);
    CDZForm* trm = PageOf(qb3fdz::shell::PAGE_TRMID);
    ASSERT_TRUE(ctrl && analog && trm);

    EXPECT_EQ(PrintPdf(*ctrl, false, dir / "ctrl.pdf"), 1);
    EXPECT_EQ(PdfPages(dir / "ctrl.pdf"), 1);
    const std::string ctrlText = PdfText(dir / "ctrl.pdf", 1);
    EXPECT_NE(ctrlText.find("控制参数定值表"), std::string::npos) << ctrlText;
    EXPECT_NE(ctrlText.find("连续记录采样频率"), std::string::npos);
    EXPECT_NE(ctrlText.find("第1页[共1页]"), std::string::npos);

    ASSERT_GT(AnalogRows(), 0);
    const int sheets = AnalogSheets();
    EXPECT_EQ(PrintPdf(*analog, false, dir / "analog.pdf"), sheets);
    EXPECT_EQ(PdfPages(dir / "analog.pdf"), sheets);

    // The transformer differential page contributes no rows: no PDF.
    EXPECT_EQ(PrintPdf(*trm, false, dir / "trm.pdf"), 0);
    EXPECT_EQ(PdfPages(dir / "trm.pdf"), -1);

    const int listSheets = ListSheets();
    ASSERT_GT(listSheets, 0);
    // With true, the page serves only as the way in: the settings list is printed, not the analog
    // table, so the sheet count is that of the list.
    EXPECT_EQ(PrintPdf(*analog, true, dir / "all.pdf"), listSheets);
    EXPECT_EQ(PdfPages(dir / "all.pdf"), listSheets);
    const std::string all = PdfText(dir / "all.pdf", 1);
    EXPECT_NE(all.find("定值清单"), std::string::npos) << all;
    EXPECT_NE(all.find(qb3fdz::GbkToUtf8(qb3fdz::ui::OrganisationName())), std::string::npos);
    EXPECT_NE(all.find("·控制参数"), std::string::npos);
    // The "@0" at the start of a list line is a mark for the layout and must not reach the paper.
    EXPECT_EQ(all.find("@0"), std::string::npos);
    EXPECT_NE(all.find(qb3fdz::Format("1/%d", listSheets)), std::string::npos);
}

TEST_F(SampleWindow, TheHostsPdfCallPrintsTheCurrentPageOrAllContents) {
    // The arguments are the path, the page index and the switch for all contents. Index 9 names no
    // page, and like a null path or a closed window it gives -1.
    EXPECT_EQ(QB3FDZ_PrintPdf((dir / "all.pdf").c_str(), -1, 1), ListSheets());
    EXPECT_EQ(PdfPages(dir / "all.pdf"), ListSheets());
    EXPECT_EQ(QB3FDZ_PrintPdf((dir / "ctrl.pdf").c_str(), 0, 0), 1);
    EXPECT_EQ(QB3FDZ_PrintPdf((dir / "none.pdf").c_str(), 9, 0), -1);
    EXPECT_EQ(QB3FDZ_PrintPdf(nullptr, 0, 0), -1);
    qb3fdz::test::CloseAnyWindow();
    EXPECT_EQ(QB3FDZ_PrintPdf((dir / "closed.pdf").c_str(), 0, 0), -1);
}

// A PDF never replaces the settings file the window shows, nor its configuration.
TEST_F(SampleWindow, PdfOutputRefusesTheSettingsFileAndItsConfiguration) {
    // The fixture's window shows the sample itself. This test needs a window whose settings and
    // configuration lie in its own folder, where they can be named as PDF targets and compared
    // afterwards.
    qb3fdz::test::CloseAnyWindow();
    const std::string settings = dir / "station.fdz";
    qb3fdz_test::WriteAll(settings, qb3fdz_test::ReadAll(qb3fdz::test::SamplePath(".fdz")));
    qb3fdz_test::WriteAll(dir / "station.scff", qb3fdz_test::ReadAll(qb3fdz::test::SamplePath(".scff")));
    CQB3FDZFile copy;
    ASSERT_TRUE(copy.ReadSCF(dir / "station.scff") && copy.ReadFile(settings));
    auto w = qb3fdz::test::OpenWindow(copy);
    ASSERT_NE(w.frame, nullptr);
    const std::string bytes = qb3fdz_test::ReadAll(settings);
    std::string error;
    EXPECT_EQ(PrintPdf(*w.frame->ActivePage(), true, settings, &error), qb3fdz::printing::kPdfWouldReplaceInput);
    EXPECT_NE(error.find("settings file"), std::string::npos) << error;
    EXPECT_EQ(QB3FDZ_PrintPdf((dir / "station.scff").c_str(), -1, 1), -2);
    EXPECT_EQ(qb3fdz_test::ReadAll(settings), bytes);
    // The refusal concerns the two input files and not their folder: another name beside them is
    // accepted.
    EXPECT_GT(QB3FDZ_PrintPdf((dir / "other.pdf").c_str(), -1, 1), 0);
}

// The print dialog is accepted with the module's printer set to a PDF file.
TEST_F(SampleWindow, PrintCommandsRunThePrintDialogAndPrint) {
    // The printer is shared by the whole module and keeps its settings from one command to the
    // next, so format, range and file name are set here and the range is put back at the end.
    QPrinter& printer = Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPrintRange(QPrinter::AllPages);
    int dialogs = 0;
    qb3fdz::test::ScriptedDialogs accept([&](QDialog& d) {
        ++dialogs;
        // Only a print dialog is accepted. Any other dialog is rejected but still counted, so the
        // counts below also show that each command raises exactly one.
        return qobject_cast<QPrintDialog*>(&d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    CDZForm* ctrl = PageOf(qb3fdz::shell::PAGE_CTRL);
    printer.setOutputFileName(QString::fromStdString(dir / "current.pdf"));
    ctrl->OnFilePrint();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(PdfPages(dir / "current.pdf"), 1);
    EXPECT_EQ(printer.docName().toStdString(), qb3fdz::GbkToUtf8(ctrl->PrintTitleText()));

    printer.setOutputFileName(QString::fromStdString(dir / "all.pdf"));
    ctrl->OnPrintAll();
    EXPECT_EQ(dialogs, 2);
    // The sheets are counted with this printer's own metrics, since its margins may differ from
    // the A4 page assumed for PrintPdf.
    EXPECT_EQ(PdfPages(dir / "all.pdf"), ListSheets(&printer));
    EXPECT_EQ(printer.docName().toStdString(), "VEdovovedozi定值清单");

    // A page range of the dialog is honoured, within the sheets there are.
    printer.setOutputFileName(QString::fromStdString(dir / "range.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // The end is cut to the last sheet there is: with 3 sheets, 2 to 999 prints sheets 2 and 3,
    // one fewer than the whole list.
    printer.setFromTo(2, 999);
    ctrl->OnPrintAll();
    EXPECT_EQ(PdfPages(dir / "range.pdf"), ListSheets(&printer) - 1);
    printer.setPrintRange(QPrinter::AllPages);
}

TEST_F(SampleWindow, CancellingTheDialogOrAFailedSavePrintsNothing) {
    QPrinter& printer = Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir / "cancelled.pdf"));
    CDZForm* ctrl = PageOf(qb3fdz::shell::PAGE_CTRL);
    ctrl->OnFilePrint();   // the default runner cancels every dialog
    ctrl->OnPrintAll();
    EXPECT_EQ(PdfPages(dir / "cancelled.pdf"), -1);

    // An analog value below its minimum on a switched-on criterion: printing all stops at
    // that page with its message, before any dialog.
    CDZForm* analog = PageOf(qb3fdz::shell::PAGE_ANALOG);
    CGridCtrl* grid = analog->Grid();
    QB3_FDZ* fdz = window.frame->Document()->WorkingFile()->FDZFile();
    int row = -1;
    // Finds the first channel that offers the criterion of bit 0; its grid row is the channel
    // index plus one.
    for (int i = 0; i < 96 && row < 0; ++i)
        if (fdz->AC[i].MSKA & 1) row = i + 1;
    ASSERT_GT(row, 0);
    grid->Model()->SetImage(row, 3, 1);
    grid->Model()->SetText(row, 1, "-1");
    int dialogs = 0;
    // Accepts whatever is raised, so a dialog that came up despite the bad value would be counted
    // and could go on to write cancelled.pdf, which is checked as well.
    qb3fdz::test::ScriptedDialogs count([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Accepted);
    });
    qb3fdz::test::ScriptedMessageBoxes boxes;
    // Started from the control page although the bad value is on the analog page: printing
    // everything checks the other pages too.
    ctrl->OnPrintAll();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(boxes.Saw("不能小于")) << boxes.LastText();
    analog->OnFilePrintPreview();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(PdfPages(dir / "cancelled.pdf"), -1);
}

TEST_F(SampleWindow, PreviewShowsEverySheetAndThePageAgainAfterwards) {
    int previewPages = -1;
    qb3fdz::test::ScriptedDialogs preview([&](QDialog& d) {
        if (auto* widget = d.findChild<QPrintPreviewWidget*>()) {
            // Makes the widget lay out its sheets now, because pageCount is read before the dialog
            // is ever shown to a user. Rejecting it afterwards ends the preview.
            widget->updatePreview();
            previewPages = widget->pageCount();
        }
        return int(QDialog::Rejected);
    });
    CDZForm* analog = PageOf(qb3fdz::shell::PAGE_ANALOG);
    CDZForm* ctrl = PageOf(qb3fdz::shell::PAGE_CTRL);
    analog->OnFilePrintPreview();
    EXPECT_EQ(previewPages, AnalogSheets(&Printer()));
    EXPECT_TRUE(analog->m_printRows.empty());
    // The preview must bring back the page it was started from, and only that one.
    EXPECT_FALSE(analog->isHidden());
    EXPECT_TRUE(ctrl->isHidden());

    // Reset, so that the check below cannot pass on the count left by the first preview.
    previewPages = -1;
    analog->OnPreviewAll();
    EXPECT_GT(previewPages, 0);
    EXPECT_EQ(size_t(previewPages) + 1, State().listIndex.size());
}

}  // namespace
