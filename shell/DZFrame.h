// CDZFrame: the settings window. Menu, toolbar and button bar, the tab row over the stacked
// pages, the status bar and the instant-help dock; tab switching that saves the page being
// left; the close flow that asks before unapplied settings are dropped and notifies the host.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <vector>

#include <qb3fdz/platform.h>

class CDZDoc;
class CDZForm;
class CHelpBar;
class CHelpView;
class CMarksDock;
namespace qb3fdz::shell {
class MarkSession;
}
class QAction;
class QLabel;
class QTabBar;
class QToolBar;

// Command ids of the window.
namespace qb3fdz::shell {
enum Command : int {
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_PRINT_ALL = 62780,
    ID_PREVIEW_ALL = 62782,
    ID_FILE_PRINT_SETUP = 57606,
    ID_EXIT = 62778,
    ID_STANDARD_SETTINGS = 62788,
    ID_PAGE_DEFAULTS = 62773,
    ID_SET_ALL = 62775,
    ID_CLEAR_ALL = 62776,
    ID_APPLY = 62777,
    ID_ABOUT = 62779,
    ID_INSTANT_HELP = 62783,
    ID_SECOND_TABLE = 62786,
    ID_COMPARE = 62791,
    ID_COMPARE_CLEAR = 62792,
    ID_HISTORY = 62790,
    ID_BUTTON_APPLY = 6231,
    ID_BUTTON_DEFAULT_ALL = 6232,
    ID_BUTTON_EMPTY_ALL = 6233,
    ID_BUTTON_ENABLE_ALL = 6234,
    ID_UNDO = 57643,
    ID_REDO = 57644,
    ID_EXPORT_SETTINGS = 62800,
    ID_IMPORT_SETTINGS = 62801,
    ID_ORDER_EXECUTE = 62810,
    ID_ORDER_RECORD = 62811,
};
}  // namespace qb3fdz::shell

class CDZFrame : public QMainWindow {
    Q_OBJECT
public:
    // Takes the document over; the window is built by Create().
    explicit CDZFrame(std::unique_ptr<CDZDoc> doc);
    ~CDZFrame() override;

    // Creates the pages (one per present page kind), the bars, the tabs and the help dock;
    // false when the module state names no control page or a part cannot be made.
    bool Create();

    CDZDoc* Document();
    CDZForm* ActivePage();                // the page of the current tab
    CDZForm* Page(int position);          // null outside 0 .. PageCount()-1
    int PageCount();
    int CurrentPage();
    // Selects the tab (index >= 0) and switches to it: saves the page being left (on failure
    // the old tab stays selected), fills the new one and shows it in the old one's place.
    void SwitchToPage(int index);
    CHelpBar* HelpBar();
    // The list of every difference and warning; its view action is in the 定值 menu.
    CMarksDock* MarksDock() const { return m_marksDock; }
    // A compare or check session of the window was made: the list shows its places too.
    void WatchMarkSession(qb3fdz::shell::MarkSession* session);
    CHelpView* HelpView();
    QTabBar* TabBar();
    // Gives the current page the rectangle of page 0 (called when the control page resizes).
    void AlignCurrentPage();

    // The action of a command id (menu, toolbar, button bar, accelerators); null when unknown.
    QAction* Action(int commandId) const;
    QToolBar* ToolBar() const { return m_toolBar; }
    QToolBar* ButtonBar() const { return m_buttonBar; }
    // Enables the document's commands unless the window is view-only.
    void UpdateCommandStates();

    // Builds the about box ("关于"); the command shows it modally.
    QDialog* CreateAboutBox();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Page 0 is sized with the window; the page in front follows it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Client;
    bool CreatePages();
    void CreateActions();
    void CreateMenus();
    void CreateBars();
    void LayoutClient();
    void ShowHelpOfCurrentTab();
    void OnTabChanged(int index);
    // What a command does; every action of the window is connected to its own.
    using CommandHandler = void (*)(CDZFrame&);
    // Ends a cell edit in progress, runs the command, and lets the marks follow what it changed.
    void RunCommand(CommandHandler run);
    void OnPrintSetup();
    void OnAbout();
    void ToggleInstantHelp();
    // Undo and redo (Ctrl+Z; Ctrl+Y, Ctrl+Shift+Z), named after the document's next step.
    void CreateUndoActions();
    void UpdateUndoActions();
    // The walks over the compared differences (Alt+Down, Alt+Up) and the settings check's
    // warnings (Alt+Shift+Down, Alt+Shift+Up), across the tabs; in the 定值 menu.
    void CreateWalkActions();
    // The list of differences and warnings: docked at the bottom, hidden until asked for.
    void CreateMarksDock();
    // Ctrl+Tab, Ctrl+PgDn (next tab), Ctrl+Shift+Tab, Ctrl+PgUp (previous tab).
    void CreateTabKeys();
    void SwitchPageBy(int step);
    // The restored geometry and the bars' state, kept in QSettings between sessions.
    void RestoreWindowState();
    void SaveWindowState();
    // Ends a cell edit in progress on the page, committing its text.
    static void EndEdits(CDZForm* page);
    QAction* AddAction(int commandId, const char* utf8Text, CommandHandler run);

    std::unique_ptr<CDZDoc> m_doc;
    Client* m_client = nullptr;
    std::vector<CDZForm*> m_pages;
    QTabBar* m_tabBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_buttonBar = nullptr;
    QLabel* m_statusPane1 = nullptr;
    CHelpBar* m_helpBar = nullptr;
    CHelpView* m_helpView = nullptr;
    CMarksDock* m_marksDock = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QAction*> m_walkActions;
    int m_currentPage = 0;
    bool m_switching = false;
    bool m_helpBarSized = false;

    // The close notification, taken when a close was accepted and posted once the window is gone.
    bool m_closed = false;
    HWND m_notifyWindow = nullptr;
    BOOL m_notifyApplied = 0;
    HGLOBAL m_notifyText = nullptr;
};
