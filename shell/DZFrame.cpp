// The settings window.
#include "shell/DZFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QMetaObject>
#include <QPageSetupDialog>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/DZForm.h"
#include "pages/FVAnalog.h"
#include "pages/FVCtrl.h"
#include "pages/FVTrmId.h"
#include "printing/Printer.h"
#include "resources/Images.h"
#include "shell/Comparison.h"
#include "shell/LintMarks.h"
#include "shell/MarksDock.h"
#include "shell/DZDoc.h"
#include "shell/HelpBar.h"
#include "shell/OrdersWindow.h"
#include "shell/SettingsExchange.h"
#include "shell/ModuleState.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"
#include "ui/Settings.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;

namespace {
// Posted to the host window by the destructor: wParam is 1 when the settings were applied, else 0,
// and lParam is the handle of the host text block. Once the post succeeds, the receiver owns that
// block. The value is shared with the host, so both sides must change together.
constexpr UINT WM_SETTINGS_CLOSED = 0x0D08;
}  // namespace

// The client area: the tab row at the top, the pages stacked below it. Page 0 is sized with
// the window; the page in front is kept on page 0's rectangle.
class CDZFrame::Client : public QWidget {
public:
    explicit Client(CDZFrame* frame) : QWidget(frame), m_frame(frame) {}
protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A resize may come before CreatePages has made the tab row; LayoutClient then returns
        // without touching anything.
        m_frame->LayoutClient();
    }
private:
    CDZFrame* m_frame;
};

namespace {
// The settings window of the module, which also owns its message boxes and dialogs.
void SetSettingsWindow(CDZFrame* frame) {
    // The two change together. With nullptr the module has no settings window and its message
    // boxes have no owner.
    Module().frame = frame;
    ui::SetOwnerWindow(frame);
}
}  // namespace

// Takes over the document and gives it the way back to this window, which it needs for the title,
// the page in front and the command states. No page exists yet: Create must run, and return true,
// before the window is used.
CDZFrame::CDZFrame(std::unique_ptr<CDZDoc> doc) : m_doc(std::move(doc)) {
    // Qt deletes the window after an accepted close, so it must live on the heap, and the
    // destructor is the last step of closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("CDZFrame");
    if (m_doc) m_doc->SetFrame(this);
    SetSettingsWindow(this);
}

CDZFrame::~CDZFrame() {
    // closeEvent has normally cleared this already. The comparison keeps a newer settings window
    // registered when an older one is destroyed late.
    if (Module().frame == this) SetSettingsWindow(nullptr);
    // A window destroyed without the close flow hands nothing over.
    if (!m_closed && m_doc) m_notifyText = m_doc->HostTextBlock();
    // Pages borrow the document's working copy: they go first, the document after them.
    if (m_client) {
        // takeCentralWidget hands the client back to the caller. Deleting it also deletes its
        // children, the tab row and all pages, so the pointers kept to them are dropped right
        // after.
        delete takeCentralWidget();
        m_client = nullptr;
        m_pages.clear();
        m_tabBar = nullptr;
    }
    // The document does not free the host text block in its destructor, so m_notifyText stays
    // valid for the post or the GlobalFree below.
    m_doc.reset();
    // Only now, with the document and the pages gone, does the host hear of the close.
    if (m_closed && m_notifyWindow && IsWindow(m_notifyWindow) &&
        PostMessage(m_notifyWindow, WM_SETTINGS_CLOSED, WPARAM(m_notifyApplied ? 1 : 0),
                    reinterpret_cast<LPARAM>(m_notifyText))) {
        return;   // the text block is the host's now
    }
    // The block never reached the host: nobody else can free it.
    if (m_notifyText) GlobalFree(m_notifyText);
}

bool CDZFrame::Create() {
    if (!CreatePages()) return false;
    CreateActions();
    CreateUndoActions();
    CreateWalkActions();
    CreateMarksDock();
    CreateMenus();
    CreateBars();

    // One tab per present page kind, at the position of its page index.
    const std::vector<QPixmap>& images = resources::TabImages();
    static const int tabImage[PAGE_SLOTS] = {0, 2, 7};
    for (int slot = 0; slot < PAGE_SLOTS; ++slot) {
        const int index = Module().pageIndex[slot];
        if (index < 0) continue;
        m_tabBar->insertTab(index, QIcon(images[tabImage[slot]]), ToQt(PageTabText(slot)));
    }
    m_tabBar->setCurrentIndex(0);
    connect(m_tabBar, &QTabBar::currentChanged, this, &CDZFrame::OnTabChanged);

    // The help dock: docked at the bottom, hidden until "即时帮助(F1)".
    m_helpBar = new CHelpBar(this);
    m_helpBar->setObjectName("helpBar62783");
    m_helpBar->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_helpBar->resize(600, 120);
    addDockWidget(Qt::BottomDockWidgetArea, m_helpBar);
    m_helpView = m_helpBar->View();
    ShowHelpOfCurrentTab();
    m_helpBar->hide();
    QAction* help = Action(ID_INSTANT_HELP);
    connect(m_helpBar, &QDockWidget::visibilityChanged, help,
            [this, help](bool) { help->setChecked(!m_helpBar->isHidden()); });

    setWindowTitle(ToQt(GBK("定值管理 - ZA-3didizozari")));
    setWindowIcon(resources::WindowIcon());
    if (!m_pages.empty() && m_pages[0]->Grid()) m_pages[0]->Grid()->setFocus();
    UpdateCommandStates();
    LintSession::Of(this, true);
    CreateTabKeys();
    RestoreWindowState();
    return true;
}

// Makes the pages in tab order and registers them with the document in the same order. The control
// page is required and takes position 0; the others are optional.
bool CDZFrame::CreatePages() {
    const ModuleState& module = Module();
    if (module.pageIndex[PAGE_CTRL] < 0 || module.pageCount <= 0) return false;
    m_client = new Client(this);
    m_client->setObjectName("client");
    setCentralWidget(m_client);
    m_tabBar = new QTabBar(m_client);
    m_tabBar->setObjectName("tab6229");
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(true);
    // A click on a tab leaves the keyboard focus in the table; SwitchToPage moves it itself when
    // it ends an open edit.
    m_tabBar->setFocusPolicy(Qt::NoFocus);

    m_pages.push_back(new CFVCtrl(m_client));
    // Page 0's rectangle is the model for the page in front, so its resizes are watched in
    // eventFilter.
    m_pages[0]->installEventFilter(this);
    for (int slot = PAGE_ANALOG; slot < PAGE_SLOTS; ++slot) {
        // Position 0 belongs to the control page, so for the other slots both -1 and 0 mean there
        // is no page to make.
        if (module.pageIndex[slot] <= 0) continue;
        CDZForm* page = nullptr;
        if (slot == PAGE_ANALOG) page = new CFVAnalog(m_client);
        else page = new CFVTrmId(m_client);
        page->hide();
        m_pages.push_back(page);
    }
    for (CDZForm* page : m_pages) m_doc->AddView(page);
    m_currentPage = 0;
    return true;
}

QAction* CDZFrame::AddAction(int commandId, const char* utf8Text, CommandHandler run) {
    auto* action = new QAction(QString::fromUtf8(utf8Text), this);
    action->setObjectName(QString("command%1").arg(commandId));
    action->setData(commandId);   // the id names the command to the toolbar icons, the help and the host
    connect(action, &QAction::triggered, this, [this, run] { RunCommand(run); });
    m_actions[commandId] = action;
    return action;
}

void CDZFrame::RunCommand(CommandHandler run) {
    // Toolbar buttons, menus and accelerators leave the keyboard focus in an open cell
    // editor: the text the user sees there is what the command must save and act on.
    EndEdits(ActivePage());
    if (run) run(*this);
    // A command may have changed what the pages show: the compare marks and warnings follow.
    if (CompareSession* compare = CompareSession::Of(this)) compare->ScheduleRefresh();
    if (LintSession* lint = LintSession::Of(this)) lint->ScheduleRefresh();
}

void CDZFrame::CreateActions() {
    struct Item {
        int id;
        const char* text;
        const char* prompt;   // status-bar prompt, then tooltip
        const char* shortcut;
        CommandHandler run;
    };
    static const Item items[] = {
        {ID_FILE_PRINT, "打印当前表格(&P)", "打印当前表格\n打印当前表格", "Ctrl+Alt+P",
         [](CDZFrame& f) { if (CDZForm* page = f.ActivePage()) page->OnFilePrint(); }},
        {ID_FILE_PRINT_PREVIEW, "预览当前表格(&V)...", "预览当前表格\n预览当前表格", nullptr,
         [](CDZFrame& f) { if (CDZForm* page = f.ActivePage()) page->OnFilePrintPreview(); }},
        {ID_PRINT_ALL, "打印所有内容(&T)", "打印所有表格\n打印所有表格", nullptr,
         [](CDZFrame& f) { if (CDZForm* page = f.ActivePage()) page->OnPrintAll(); }},
        {ID_PREVIEW_ALL, "预览所有内容...", "预览所有打印内容\n预览所有打印内容", nullptr,
         [](CDZFrame& f) { if (CDZForm* page = f.ActivePage()) page->OnPreviewAll(); }},
        {ID_FILE_PRINT_SETUP, "打印设置(&S)...", "设置当前使用的打印机及参数\n打印设置", nullptr,
         [](CDZFrame& f) { f.OnPrintSetup(); }},
        {ID_EXIT, "退出(&X)", "退出\n退出", nullptr,
         [](CDZFrame& f) { QMetaObject::invokeMethod(&f, &QWidget::close, Qt::QueuedConnection); }},
        {ID_EXPORT_SETTINGS, "导出定值(&E)...", "把定值写成 CSV 或 JSON 表格\n导出定值", nullptr,
         [](CDZFrame& f) { ExportSettingsFromWindow(f); }},
        {ID_IMPORT_SETTINGS, "导入定值(&I)...", "从 CSV 或 JSON 表格读入定值\n导入定值", nullptr,
         [](CDZFrame& f) { ImportSettingsIntoWindow(f); }},
        {ID_STANDARD_SETTINGS, "设置标准定值(&T)", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnStandardSettings(); }},
        {ID_PAGE_DEFAULTS, "还原成出厂默认定值(&D)", nullptr, "Ctrl+Alt+D",
         [](CDZFrame& f) { f.m_doc->OnPageDefaults(); }},
        {ID_SET_ALL, "全部设置(&A)", nullptr, "Ctrl+Alt+A",
         [](CDZFrame& f) { f.m_doc->OnSetAll(); }},
        {ID_CLEAR_ALL, "全部清除(&C)", nullptr, "Ctrl+Alt+C",
         [](CDZFrame& f) { f.m_doc->OnClearAll(); }},
        {ID_COMPARE, "与定值文件比较(&M)...", "与另一个定值文件比较，标出不同的定值\n与定值文件比较", nullptr,
         [](CDZFrame& f) { OnCompareWithFile(&f); }},
        {ID_COMPARE_CLEAR, "清除比较标记", "结束比较，清除比较标记\n清除比较标记", nullptr,
         [](CDZFrame& f) { OnClearCompare(&f); }},
        {ID_HISTORY, "定值修改记录(&L)...", "定值文件的修改记录\n定值修改记录", nullptr,
         [](CDZFrame& f) { f.m_doc->OnHistory(); }},
        {ID_ORDER_EXECUTE, "按定值单执行(&E)...", "载入本录波器已批准的定值单，设置定值到前置机即执行\n按定值单执行", nullptr,
         [](CDZFrame& f) { LoadOrderIntoWindow(f); }},
        {ID_ORDER_RECORD, "定值单记录(&R)...", "本录波器的定值单及其审批记录\n定值单记录", nullptr,
         [](CDZFrame& f) { ShowOrdersOfRecorder(f); }},
        {ID_APPLY, "设置定值到前置机(&S)", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnApply(); }},
        {ID_ABOUT, "关于(&A)...", "关于\n关于", nullptr,
         [](CDZFrame& f) { f.OnAbout(); }},
        {ID_INSTANT_HELP, "即时帮助(F1)", "即时帮助\n即时帮助", nullptr,
         [](CDZFrame& f) { f.ToggleInstantHelp(); }},
        {ID_SECOND_TABLE, "", nullptr, "Alt+3",
         [](CDZFrame& f) { if (CDZForm* page = f.ActivePage()) page->OnSecondTableCommand(); }},
        {ID_BUTTON_DEFAULT_ALL, "全部设为默认定值", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnDefaultAll(); }},
        {ID_BUTTON_EMPTY_ALL, "屏蔽所有定值", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnEmptyAll(); }},
        {ID_BUTTON_ENABLE_ALL, "启用所有定值", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnEnableAll(); }},
        {ID_BUTTON_APPLY, "设置定值", nullptr, nullptr,
         [](CDZFrame& f) { f.m_doc->OnApply(); }},
    };
    for (const Item& item : items) {
        QAction* action = AddAction(item.id, item.text, item.run);
        if (item.prompt) {
            const QStringList parts = QString::fromUtf8(item.prompt).split('\n');
            action->setStatusTip(parts.value(0));
            action->setToolTip(parts.value(1, parts.value(0)));
        } else {
            // The menu text without its marker: "设置定值到前置机", not "设置定值到前置机(S)".
            static const QRegularExpression marker(QStringLiteral("\\(&.\\)"));   // compiled once, not per action
            action->setToolTip(action->text().remove(marker).remove('&'));
        }
        if (item.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        const QIcon icon = resources::ToolbarIcon(item.id);
        if (!icon.isNull()) action->setIcon(icon);
    }
    Action(ID_INSTANT_HELP)->setCheckable(true);
    // X servers take Ctrl+Alt+Fn to switch consoles: the key never reaches the window. Each
    // such accelerator gets Ctrl+Shift+Fn, listed first so that the menus show the key that
    // works; Ctrl+Alt+Fn stays bound. The menu item names F1: that key works too.
    Action(ID_APPLY)->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+F5")),
                                    QKeySequence(QStringLiteral("Ctrl+Alt+F5"))});
    Action(ID_INSTANT_HELP)->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+F1")),
                                           QKeySequence(QStringLiteral("Ctrl+Alt+F1")), QKeySequence(Qt::Key_F1)});
    for (int id : {ID_APPLY, ID_INSTANT_HELP}) Action(id)->setShortcutContext(Qt::WindowShortcut);
    // Alt+3 belongs to no menu: the window carries the accelerator itself.
    addAction(Action(ID_SECOND_TABLE));
}

void CDZFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("文件(&F)"));
    file->addAction(Action(ID_FILE_PRINT));
    file->addAction(Action(ID_FILE_PRINT_PREVIEW));
    file->addAction(Action(ID_PRINT_ALL));
    file->addAction(Action(ID_PREVIEW_ALL));
    file->addAction(Action(ID_FILE_PRINT_SETUP));
    file->addSeparator();
    file->addAction(Action(ID_EXPORT_SETTINGS));
    file->addAction(Action(ID_IMPORT_SETTINGS));
    file->addSeparator();
    file->addAction(Action(ID_EXIT));
    QMenu* settings = menuBar()->addMenu(QString::fromUtf8("定值(&D)"));
    settings->addAction(Action(ID_UNDO));
    settings->addAction(Action(ID_REDO));
    settings->addSeparator();
    settings->addAction(Action(ID_STANDARD_SETTINGS));
    settings->addAction(Action(ID_PAGE_DEFAULTS));
    settings->addAction(Action(ID_SET_ALL));
    settings->addAction(Action(ID_CLEAR_ALL));
    settings->addAction(Action(ID_HISTORY));
    settings->addSeparator();
    settings->addActions({Action(ID_COMPARE), Action(ID_COMPARE_CLEAR)});
    settings->addActions(QList<QAction*>(m_walkActions.begin(), m_walkActions.end()));
    settings->addAction(m_marksDock->toggleViewAction());
    settings->addSeparator();
    settings->addAction(Action(ID_APPLY));
    QMenu* orders = menuBar()->addMenu(QString::fromUtf8("定值单(&O)"));
    orders->addAction(Action(ID_ORDER_EXECUTE));
    orders->addAction(Action(ID_ORDER_RECORD));
    QMenu* help = menuBar()->addMenu(QString::fromUtf8("帮助(&H)"));
    help->addAction(Action(ID_ABOUT));
    help->addAction(Action(ID_INSTANT_HELP));
}

// The bars hold the same QAction objects as the menus, so a change of the enabled state or the
// tick shows in both places.
void CDZFrame::CreateBars() {
    m_toolBar = addToolBar(QString::fromUtf8("工具栏"));
    m_toolBar->setObjectName("toolBar636");
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->addAction(Action(ID_FILE_PRINT));
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(ID_PAGE_DEFAULTS));
    m_toolBar->addAction(Action(ID_SET_ALL));
    m_toolBar->addAction(Action(ID_CLEAR_ALL));
    m_toolBar->addAction(Action(ID_APPLY));
    m_toolBar->addAction(Action(ID_COMPARE));
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(ID_UNDO));
    m_toolBar->addAction(Action(ID_REDO));

    m_buttonBar = addToolBar(QString::fromUtf8("按钮栏"));
    m_buttonBar->setObjectName("buttonBar603");
    m_buttonBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (int id : {ID_BUTTON_DEFAULT_ALL, ID_BUTTON_EMPTY_ALL, ID_BUTTON_ENABLE_ALL, ID_BUTTON_APPLY}) {
        m_buttonBar->addAction(Action(id));
        // The tool button exists only once the action has been added to the bar, so it is looked
        // up after addAction.
        if (auto* button = qobject_cast<QToolButton*>(m_buttonBar->widgetForAction(Action(id)))) {
            button->setObjectName(QString("button%1").arg(id));
            button->setAutoRaise(false);   // the bar's four buttons look like push buttons
        }
    }

    // Pane 0 (the message area) stretches and shows the command prompts; pane 1 is 6 pixels.
    m_statusPane1 = new QLabel(this);
    m_statusPane1->setFixedWidth(6);
    statusBar()->addPermanentWidget(m_statusPane1);
}

void CDZFrame::UpdateCommandStates() {
    const bool modifiable = m_doc && !m_doc->IsViewOnly();
    for (int id : {ID_APPLY, ID_BUTTON_APPLY, ID_BUTTON_DEFAULT_ALL, ID_BUTTON_EMPTY_ALL, ID_BUTTON_ENABLE_ALL,
                   ID_STANDARD_SETTINGS, ID_PAGE_DEFAULTS, ID_SET_ALL, ID_CLEAR_ALL, ID_IMPORT_SETTINGS,
                   ID_ORDER_EXECUTE}) {
        if (QAction* action = Action(id)) action->setEnabled(modifiable);
    }
    UpdateUndoActions();
}

QAction* CDZFrame::Action(int commandId) const {
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

CDZDoc* CDZFrame::Document() { return m_doc.get(); }
CDZForm* CDZFrame::ActivePage() { return Page(m_currentPage); }
// Null for a position outside the pages, so ActivePage is null until CreatePages has run and
// callers test for it.
CDZForm* CDZFrame::Page(int position) {
    return position >= 0 && position < int(m_pages.size()) ? m_pages[position] : nullptr;
}
int CDZFrame::PageCount() { return int(m_pages.size()); }
int CDZFrame::CurrentPage() { return m_currentPage; }
CHelpBar* CDZFrame::HelpBar() { return m_helpBar; }
CHelpView* CDZFrame::HelpView() { return m_helpView; }
QTabBar* CDZFrame::TabBar() { return m_tabBar; }

void CDZFrame::LayoutClient() {
    if (!m_client || !m_tabBar) return;
    // The tab row ends 5 pixels left of the window's right edge.
    const int left = m_client->mapTo(this, QPoint(0, 0)).x();
    // Both limits matter. In a window 800 wide with the client at x = 0 and 800 wide, the row gets
    // min(800, 795) = 795; with a dock taking 200 on the right, the client's 600 is the smaller
    // and wins.
    const int tabWidth = std::max(0, std::min(m_client->width(), width() - 5 - left));
    const int tabHeight = m_tabBar->sizeHint().height();
    m_tabBar->setGeometry(0, 0, tabWidth, tabHeight);
    if (!m_pages.empty())
        m_pages[0]->setGeometry(0, tabHeight, m_client->width(), std::max(0, m_client->height() - tabHeight));
    // Called directly as well as from eventFilter: while another page is in front, page 0 is
    // hidden, and Qt holds back the resize event of a hidden widget until it is shown.
    AlignCurrentPage();
}

void CDZFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The tab row's width depends on the frame's width too, which can change while the client
    // keeps its size, for example when a dock takes up the difference.
    LayoutClient();
}

bool CDZFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only follows the resize; the event itself still goes on to the page.
    if (event->type() == QEvent::Resize && !m_pages.empty() && watched == m_pages[0]) AlignCurrentPage();
    return QMainWindow::eventFilter(watched, event);
}

void CDZFrame::AlignCurrentPage() {
    if (m_currentPage == 0 || m_pages.empty()) return;
    if (CDZForm* page = Page(m_currentPage)) page->setGeometry(m_pages[0]->geometry());
}

void CDZFrame::ShowHelpOfCurrentTab() {
    if (!m_helpView || !m_tabBar) return;
    // Reads the tab of m_currentPage, so a switch must set m_currentPage before asking for the
    // help.
    std::string tab = FromQt(m_tabBar->tabText(m_currentPage));
    if (tab.size() > 63) tab.resize(63);   // the tab text is read into 64 bytes
    m_helpView->ShowHelp(tab, CHelpBar::HelpFilePath(tab));
}

void CDZFrame::OnTabChanged(int index) {
    // SwitchToPage sets the tab index itself, both to select a page and to go back after a failed
    // save; the signals from that must not start another switch.
    if (m_switching) return;
    SwitchToPage(index);
}

void CDZFrame::SwitchToPage(int index) {
    if (!m_tabBar || m_switching) return;
    m_switching = true;
    if (index >= 0) m_tabBar->setCurrentIndex(index);
    const int selected = m_tabBar->currentIndex();
    if (selected < 0 || selected >= PageCount() || selected == m_currentPage) {
        m_switching = false;
        return;
    }
    CDZForm* oldPage = m_pages[m_currentPage];
    CDZForm* newPage = m_pages[selected];

    // Taking the focus away ends a cell edit in progress and commits its text.
    if (CGridCtrl* grid = oldPage->Grid()) grid->setFocus();
    EndEdits(oldPage);
    if (!oldPage->Save()) {
        m_tabBar->setCurrentIndex(m_currentPage);
        m_switching = false;
        return;
    }

    newPage->FillValues();
    m_currentPage = selected;
    m_doc->RebaseUndo();   // the page left was saved: later steps start from here
    ShowHelpOfCurrentTab();
    newPage->setGeometry(oldPage->geometry());
    newPage->show();
    oldPage->hide();
    if (CGridCtrl* grid = newPage->Grid()) {
        grid->EnsureFocusCell();   // the cell last current on the tab, else its first input
        grid->setFocus();
    }
    if (m_client) m_client->update();
    // The switch is shown before it returns: what it changed (the tab row, the page, the status
    // texts) is painted now; the menu and tool bars, unchanged, are not painted again.
    if (isVisible()) QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    m_switching = false;
}

QDialog* CDZFrame::CreateAboutBox() {
    auto* box = new QDialog(this);
    box->setObjectName("aboutBox338");
    box->setWindowTitle(QString::fromUtf8("关于"));
    auto* layout = new QVBoxLayout(box);
    for (const QString& text : {QString::fromUtf8("RO-2rirereredo"), QString::fromUtf8("定值编辑程序"),
                                ToQt(OrganisationName())}) {
        auto* line = new QLabel(text, box);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    // Which build an engineer runs, for a report of what it wrote.
    auto* version = new QLabel(QString::fromUtf8("版本 ") + QString::fromLatin1(QB3FDZ_VERSION), box);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("确定"));
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons);
    return box;
}

// Commits open cell editors in the page's main table and, on pages derived from CDZFormEx, in the
// second one. Does nothing for a null page or when no cell is being edited.
void CDZFrame::EndEdits(CDZForm* page) {
    if (!page) return;
    if (CGridCtrl* grid = page->Grid(); grid && grid->IsEditing()) grid->EndEdit();
    if (auto* ex = qobject_cast<CDZFormEx*>(page); ex && ex->SecondGrid() && ex->SecondGrid()->IsEditing())
        ex->SecondGrid()->EndEdit();
}

void CDZFrame::OnPrintSetup() {
    QPageSetupDialog dialog(&printing::Printer(), this);
    ExecDialog(dialog);
}

void CDZFrame::OnAbout() {
    std::unique_ptr<QDialog> box(CreateAboutBox());
    ExecDialog(*box);
}

void CDZFrame::ToggleInstantHelp() {
    if (m_helpBar) {
        const bool show = m_helpBar->isHidden();
        m_helpBar->setVisible(show);
        // The dock opens at its default height the first time; afterwards as the user left it.
        if (show && !m_helpBarSized && !m_helpBar->isFloating()) {
            resizeDocks({m_helpBar}, {120}, Qt::Vertical);
            m_helpBarSized = true;
        }
    }
    Action(ID_INSTANT_HELP)->setChecked(m_helpBar && !m_helpBar->isHidden());
}

void CDZFrame::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_doc && m_doc->Recording()) {   // the window closes itself once the version is in
        event->ignore();
        return;
    }
    if (m_doc && !m_doc->IsViewOnly() && !m_doc->IsApplied()) {
        const int answer = MessageBox(GBK("当前定值不会送到前置机，是否放弃设置定值操作？"), std::string(),
                                      MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            event->ignore();
            return;
        }
    }
    m_closed = true;
    SaveWindowState();
    if (m_doc) {
        m_notifyWindow = m_doc->HostWindow();
        m_notifyApplied = m_doc->IsApplied();
        m_notifyText = m_doc->HostTextBlock();
    }
    // A closed window no longer counts as the settings window, even before it is deleted.
    if (Module().frame == this) SetSettingsWindow(nullptr);
    event->accept();
}
