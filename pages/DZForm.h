// CDZForm and CDZFormEx: the base classes of the settings pages. A page shows one group of
// start criteria of the settings record as a table, validates and writes it back, and prints it.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>

#include "grid/GridCtrl.h"
#include "grid/GridModel.h"
#include "printing/PrintDC.h"

class CDZDoc;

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

class CDZForm : public QWidget {
    Q_OBJECT
public:
    // templateId 601 (one table) or 604 (two tables, CDZFormEx).
    explicit CDZForm(int templateId, QWidget* parent = nullptr);
    ~CDZForm() override;

    // Framework: the first call binds the document's working copy and sets up the grid.
    virtual void OnInitialUpdate(CDZDoc* doc);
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
    virtual std::string PrintTitleText();
    // Command 62786 (Alt+3): pages with a second table show or hide it; others ignore it.
    virtual void OnSecondTableCommand() {}

    // Set all (flag 1) or clear all (flag 0) toggle columns, i.e. columns whose fixed rows
    // carry the flag image.
    void SetAll(int flag);

    // Print commands of the page: 57607, 57609, 62780, 62782.
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnPrintAll();
    void OnPreviewAll();

    CGridCtrl* Grid() const { return m_grid; }
    CQB3FDZFile* SettingsFile() const { return m_pFile; }
    CDZDoc* Document() const { return m_pDoc; }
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
    void FreePrintRows() { m_printRows.clear(); }

    // The cell helpers every page uses.
    // Fills a value cell: text, format, initial-text rule and modified mark, input kind.
    void FillValueCell(CGridCtrl* grid, int row, int column, const std::string& text, UINT format,
                       int inputKind);
    // The longest leading decimal number of a cell text; 0 when there is none.
    static double ReadNumber(const std::string& text);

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
    CQB3FDZFile* m_pFile = nullptr;
    int m_toggleState = 1;
    CDZDoc* m_pDoc = nullptr;
    std::string m_pageTitle;
    int m_templateId;
};

class CDZFormEx : public CDZForm {
    Q_OBJECT
public:
    explicit CDZFormEx(QWidget* parent = nullptr);
    ~CDZFormEx() override;

    void OnInitialUpdate(CDZDoc* doc) override;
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

    CGridCtrl* m_grid2 = nullptr;       // control 6236
    int m_lastListIndex = 0;
    std::string m_checkMessage;
};
