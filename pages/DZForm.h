// CDZForm and CDZFormEx: the base classes of the settings pages. A page shows one group of
// start criteria of the settings record as a table, validates and writes it back, and prints it.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>

#include "grid/GridCtrl.h"
#include "grid/GridModel.h"
#include "pages/PageHost.h"
#include "printing/PrintSource.h"
#include "printing/core/PrintDC.h"

// What a page shows and may hold unsaved, for the window's undo: every cell of its settings
// table (text, image, modified mark, list entry) and the stored numbers behind its value cells.
struct PageState {
    struct Cell {
        std::string text;
        int image = -1;
        int listIndex = -1;
        bool modified = false;
        bool operator==(const Cell&) const = default;
    };
    int rows = 0, columns = 0;
    std::vector<Cell> cells;   // row by row
    struct ShownNumber {
        std::string firstText, lastText;
        float first = 0, last = 0;
        // What was typed, while the cell shows it in the page's format (lastText): the number
        // stands for the typed text, read as when it was shown as typed. Empty after a fill.
        std::string typedText;
        bool operator==(const ShownNumber&) const = default;
    };
    std::map<std::pair<int, int>, ShownNumber> shown;   // of the settings table, by (row, column)
    bool operator==(const PageState&) const = default;
};

// One column of the page's printout: its width weight and its title (GBK, < 32 bytes).
struct PrintColumn {
    DWORD weight = 0;
    std::string title;
};

// Where the current table is drawn on a sheet (0.1 mm, y up).
struct TableLayout {
    qb3fdz::printing::PrintRect table;   // full-sheet table rectangle
    qb3fdz::printing::PrintRect drawn;   // what the current sheet drew
    LONG rowCount = 0;
    LONG rowsPerPage = 0;
    LONG totalWidth = 0;
};

class CDZForm : public QWidget, public qb3fdz::printing::PrintSource {
    Q_OBJECT
public:
    // templateId 601 (one table) or 604 (two tables, CDZFormEx).
    explicit CDZForm(int templateId, QWidget* parent = nullptr);
    ~CDZForm() override;

    // Framework: the first call binds the document's working copy and sets up the grid.
    virtual void OnInitialUpdate(qb3fdz::pages::PageHost* doc);
    // The document's update: build table, fill values (when the document holds settings).
    virtual void OnUpdate();

    // ------------------------------------------------------------- page contract
    virtual void Layout();
    virtual void BuildTable() {}
    virtual void FillValues() {}
    virtual void ReportBadEntry(int row, int column, const std::string& detail);
    virtual void Defaults() {}
    virtual BOOL Save() { return TRUE; }
    virtual BOOL Check(std::string& message);
    // Printing (the base's layout; pages supply BuildPrintRows).
    virtual int CountPrintPages(const qb3fdz::printing::PrintRect& page, bool printAll);
    virtual int BuildPrintRows() { return 0; }
    virtual void ScalePrintColumns(LONG width);
    virtual void PrintTitle(qb3fdz::printing::PrintDC& dc, int sheet);
    virtual void PrintTable(qb3fdz::printing::PrintDC& dc, int sheet);
    virtual void PrintFooter(qb3fdz::printing::PrintDC& dc, int sheet, int sheetCount);
    std::string PrintTitleText() override;
    CQB3FDZFile* PrintFile() const override { return m_pFile; }
    bool HasPrintRows() const override { return m_layout.rowCount != 0; }
    QWidget* PrintWindow() override { return window(); }
    // Command 62786 (Alt+3): pages with a second table show or hide it; others ignore it.
    virtual void OnSecondTableCommand() {}

    // Set all (flag 1) or clear all (flag 0) toggle columns, i.e. columns whose fixed rows
    // carry the flag image.
    void SetAll(int flag);

    // Saves this page before it prints (or, when printing all, every page of its document in
    // tab order, stopping at the first that fails); false when a save failed.
    bool SavePagesForPrint(bool printAll);
    // Print commands of the page: 57607, 57609, 62780, 62782.
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnPrintAll();
    void OnPreviewAll();

    CGridCtrl* Grid() const { return m_grid; }
    CQB3FDZFile* SettingsFile() const { return m_pFile; }
    qb3fdz::pages::PageHost* Document() const { return m_pDoc; }
    const std::string& PageTitle() const { return m_pageTitle; }
    int ToggleState() const { return m_toggleState; }

    // Print data, built between the start and the end of a print job.
    std::vector<PrintColumn> m_printColumns;
    std::vector<std::vector<std::string>> m_printRows;   // each cell at most 63 bytes
    TableLayout m_layout;
    // Appends a row (cells cut to 63 bytes) and raises the column weights to its byte lengths.
    void AddPrintRow(const std::vector<std::string>& cells);
    // Sets each print column's weight to the byte length of its title.
    void ResetPrintWeights();
    void FreePrintRows() override { m_printRows.clear(); }

    // The page's state for the window's undo, and its restoration (the record is restored by
    // the caller; a page with a second table refills it from the record). SharedState is the
    // state made last as long as nothing it holds has changed since (a cell of the settings
    // table, a stored number), so that capturing the window copies only the pages that changed.
    PageState CaptureState() const;
    std::shared_ptr<const PageState> SharedState() const;
    void RestoreState(const PageState& state);
    // A short name of a cell for the undo steps: the row's channel or item and the column's
    // criterion, e.g. "Ⅰ母Ua 突变量" (GBK).
    std::string CellName(int row, int column) const;
    std::string RowName(int row) const;
    std::string ColumnName(int column) const;
    // The tool tip of a cell of the settings table (GBK, empty for none): what a value must
    // be and what the file holds, why a cell is crossed, a header's full name.
    virtual std::string CellToolTip(int row, int column) const;
    // The tool tip of a switch cell: how to switch it (GBK).
    static const std::string& SwitchToolTip();
    // Gives every cell of the settings table its tool tip (after a build and fill): made by
    // CellToolTip when one is shown.
    void ApplyToolTips();

    // The cell helpers every page uses.
    // Fills a value cell: text, format, initial-text rule and modified mark, input kind.
    void FillValueCell(CGridCtrl* grid, int row, int column, const std::string& text, UINT format,
                       int inputKind);
    // Fills a value cell that shows a stored number, and remembers the number behind the text.
    void FillValueCell(CGridCtrl* grid, int row, int column, const std::string& text, UINT format,
                       int inputKind, float stored);
    // Fills a switch cell: on or off, format, input kind; the first fill records the image as
    // the switch's initial one, which its modified mark then follows.
    static void FillSwitchCell(CGridCtrl* grid, int row, int column, bool on, UINT format, int inputKind);
    // The number a value cell stands for. The shown text rounds the stored number: while the
    // cell still holds the text it was last filled with, or the text it first showed, it stands
    // for that stored number to the bit; only an edited text is read (ReadNumber), and a text
    // that is not wholly a number stands for none (nullopt): the page refuses it.
    std::optional<double> CellNumber(const CGridCtrl* grid, int row, int column) const;
    // The stored number a value cell first showed, i.e. the file's; false when it showed none.
    bool FirstNumber(const CGridCtrl* grid, int row, int column, float& value) const;
    // The number a typed text is (qb3fdz::ReadTypedNumber): nullopt unless the text is wholly
    // one decimal number ("3,5", "2.5V" and "abc" are none).
    static std::optional<double> ReadNumber(const std::string& text);
    // The text of a value cell for a number, in the format the page fills it with (GBK); empty
    // when the page shows no stored number there.
    virtual std::string ValueText(int row, int column, float value) const;
    // After a commit: a typed number is shown at once as the page shows a stored one (3.5 is
    // shown as 3.500), and the cell still stands for the number typed. A refused text stays
    // as typed.
    void ShowCommittedValue(CGridCtrl* grid, int row, int column);
    // The tool tip's line of a typed number that the cell shows rounded ("输入的值 1.0004"), GBK.
    std::string TypedLine(int row, int column) const;
    // The refusal of a value cell's text that is not a number, naming the text (GBK).
    static std::string NotANumberText(const std::string& text);
    // A threshold whose stored value is not a finite number (NaN, infinite) is shown in an
    // invalid cell; while the cell still shows that value, the page refuses to save it. The
    // cell is shown the same way while it holds a typed text that is no number (ShowRefusal).
    void MarkNonFinite(CGridCtrl* grid, int row, int column, float stored, DWORD validColour);
    static bool StillNonFinite(CGridCtrl* grid, int row, int column, float stored);
    // Whether a value cell holds a text the page would refuse to save (not a number, or still
    // the non-finite value it was filled with), and its colour following that.
    bool Refused(const CGridCtrl* grid, int row, int column) const;
    void ShowRefusal(CGridCtrl* grid, int row, int column);

    // A criterion that the settings table (Grid()) shows: its cells and what the working
    // record holds for it. The comparison reads the cells' live state through it.
    struct CriterionCell {
        const qb3fdz::CriterionInfo* info = nullptr;
        int index = 0;                    // 1-based, as the comparison numbers it
        int row = 0;
        int valueColumn = -1;             // the value (or list) cell; -1 when none
        int switchColumn = -1;            // the on/off cell; -1 when none
        qb3fdz::CriterionState record;    // the working record's side
    };
    virtual std::vector<CriterionCell> CriterionCells() { return {}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Sets up a grid: styles, image list, font, colours, switched-off features.
    void SetUpGrid(CGridCtrl* grid);
    void SetPageTitle(const std::string& gbk) { m_pageTitle = gbk; }
    void SetPrintColumns(const std::vector<std::string>& titles);

protected slots:
    // Header toggle: a right click on a fixed-row cell that carries the flag image.
    void OnGridColumnClick(int row, int column, int button, int where);

protected:
    CGridCtrl* m_grid = nullptr;        // control 6235
    // The stored numbers behind the value cells: the text and number first shown (recorded
    // with the cell's initial text) and the ones of the latest fill.
    using ShownNumber = PageState::ShownNumber;
    std::map<std::tuple<const CGridCtrl*, int, int>, ShownNumber> m_shownNumbers;
    quint64 m_shownRevision = 0;   // counts the changes of m_shownNumbers
    // The colour of each value cell while its text is accepted (MarkNonFinite records it).
    std::map<std::tuple<const CGridCtrl*, int, int>, DWORD> m_validColours;
    mutable std::shared_ptr<const PageState> m_sharedState;
    mutable std::pair<quint64, quint64> m_sharedRevision;   // the table's and the numbers' revisions it has
    // The stored numbers behind the settings table's value cells, by (row, column).
    std::map<std::pair<int, int>, ShownNumber> CaptureShown() const;
    // A value cell's modified mark from what it shows and stands for, against the file's.
    void SetModifiedMark(CGridCtrl* grid, int row, int column, const ShownNumber& shown);
    // After RestoreState: pages refresh what they derive from the record.
    virtual void OnStateRestored() {}
    CQB3FDZFile* m_pFile = nullptr;
    int m_toggleState = 1;
    qb3fdz::pages::PageHost* m_pDoc = nullptr;
    std::string m_pageTitle;
    int m_templateId;
};

class CDZFormEx : public CDZForm {
    Q_OBJECT
public:
    explicit CDZFormEx(QWidget* parent = nullptr);
    ~CDZFormEx() override;

    void OnInitialUpdate(qb3fdz::pages::PageHost* doc) override;
    void OnUpdate() override;   // second table, then the settings table
    void Layout() override;     // second table the left half, settings table the rest
    virtual void BuildSecondTable() {}
    virtual void FillSecondTable() {}

    CGridCtrl* SecondGrid() const { return m_grid2; }
    const std::string& CheckMessage() const { return m_checkMessage; }

protected:
    // Shows m_checkMessage in an information box after the grid has finished its edit
    // (queued on the event loop).
    void PostCheckMessage();
    void OnStateRestored() override { FillSecondTable(); }

    CGridCtrl* m_grid2 = nullptr;       // control 6236
    int m_lastListIndex = 0;
    std::string m_checkMessage;
};
