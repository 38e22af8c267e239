/*
 * Lists the recorded versions of a settings file, shows what the selected one changed and loads
 * one back into the document. The constructor opens the history once and fills m_versions, first
 * with the recorded versions, then with those still waiting to be sent; row i of the table stands
 * for element i of that vector, so the two must keep the same order. A selection fetches the
 * version and its predecessor from the open history for the comparison. Loading fetches the
 * content anew, hands it to the document and closes the dialog only when both steps succeed.
 */
#include "shell/HistoryDlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/DZDoc.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

using namespace qb3fdz;
namespace hist = qb3fdz::history;

namespace {
QString Utf8(const std::string& s) { return QString::fromStdString(s); }
QString Changed(int n) { return n < 0 ? QStringLiteral("-") : QString::number(n); }

// A version's time as the engineer's clock shows it ("on which day" is a local day); the
// history keeps UTC, which the tool tip gives. A time that is not ISO 8601 is shown as kept.
QString LocalTime(const std::string& utc) {
    // The text needs its Z or offset, as Qt takes a time without one as local and shifts nothing.
    // At UTC+8, 23:30:00Z is shown as 07:30:00 of the next day.
    const QDateTime t = QDateTime::fromString(Utf8(utc), Qt::ISODate);
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : Utf8(utc);
}
}  // namespace

CHistoryDlg::CHistoryDlg(CDZDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc) {
    setObjectName("historyDialog");
    setWindowTitle(QString::fromUtf8("定值修改记录"));
    auto* layout = new QVBoxLayout(this);
    m_where = new QLabel(this);
    m_where->setObjectName("where");
    m_where->setWordWrap(true);
    m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_where);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_list = new QTableWidget(0, 5, split);
    m_list->setObjectName("versionList");
    m_list->setHorizontalHeaderLabels({QString::fromUtf8("版本"), QString::fromUtf8("时间"),
                                       QString::fromUtf8("用户"), QString::fromUtf8("来源"),
                                       QString::fromUtf8("修改项数")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_changes = new QPlainTextEdit(split);
    m_changes->setObjectName("changes");
    m_changes->setReadOnly(true);
    m_changes->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole neither accepts nor rejects the dialog, so a failed load can leave it open.
    m_load = buttons->addButton(QString::fromUtf8("载入此版本"), QDialogButtonBox::ActionRole);
    m_load->setObjectName("loadVersion");
    QPushButton* close = buttons->addButton(QString::fromUtf8("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName("close");
    layout->addWidget(buttons);
    connect(m_load, &QPushButton::clicked, this, &CHistoryDlg::LoadSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 560);

    const std::string path = doc && doc->HostFile() ? doc->HostFile()->GetFileName() : std::string();
    std::string error;
    bool noneYet = false;
    if (!path.empty()) m_history = hist::OpenChosen(path, error, &noneYet);
    std::size_t pending = 0;
    if (!m_history || !m_history->List(m_versions, error)) {
        // Cleared so that a failed reading leaves no partial list: the table below gets no rows
        // and nothing can be selected.
        m_versions.clear();
        // A file this module never saved has no history: that is said plainly, the places
        // looked at are in the tool tip. A history that cannot be read gives its reason.
        if (path.empty()) m_where->setText(QString::fromUtf8("定值文件没有名称，没有修改记录。"));
        else if (noneYet) m_where->setText(QString::fromUtf8("%1 还没有修改记录：本模块还没有保存过这个定值文件。").arg(Utf8(path)));
        else m_where->setText(QString::fromUtf8("%1 的修改记录无法读取：%2").arg(Utf8(path), Utf8(error)));
        m_where->setToolTip(Utf8(error));
    } else {
        // Versions saved while the team history's server could not be reached follow, marked.
        const std::vector<hist::Version> waiting = m_history->Pending();
        pending = waiting.size();
        QString text = QString::fromUtf8("%1 的修改记录，共 %2 个版本，保存在 %3%4")
                           .arg(Utf8(m_history->Key()))
                           .arg(m_versions.size())
                           .arg(Utf8(m_history->Where()))
                           .arg(m_history->Fallback() ? QString::fromUtf8("（用户数据文件夹）") : QString());
        if (pending)
            text += QString::fromUtf8("；另有 %1 个版本在待发送队列 %2 中，尚未记入服务器")
                        .arg(pending)
                        .arg(Utf8(m_history->Outbox()));
        if (!error.empty()) text += QString::fromUtf8("\n") + Utf8(error);
        m_where->setText(text);
        // Appended only after the summary has taken its count, so the waiting versions are not
        // counted as recorded.
        m_versions.insert(m_versions.end(), waiting.begin(), waiting.end());
    }
    m_list->setRowCount(static_cast<int>(m_versions.size()));
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const hist::Version& v = m_versions[static_cast<std::size_t>(row)];
        const QString origin = v.hostText.empty() ? Utf8(v.origin) : Utf8(v.origin + "  " + v.hostText);
        // The waiting versions are the last rows: with 5 recorded and 2 waiting there are 7 rows,
        // and those from row 5 on are marked.
        const bool waiting = row >= static_cast<int>(m_versions.size() - pending);
        // A pending version's number is not known while the server is out of reach.
        const QString known = v.number < 0 ? QStringLiteral("?") : QString::number(v.number);
        const QString number = waiting ? QString::fromUtf8("%1（待发送）").arg(known) : known;
        const QString cells[] = {number, LocalTime(v.time), Utf8(v.user), origin, Changed(v.changed)};
        for (int c = 0; c < 5; ++c) m_list->setItem(row, c, new QTableWidgetItem(cells[c]));
        m_list->item(row, 1)->setToolTip(QString::fromUtf8("UTC %1").arg(Utf8(v.time)));
    }
    m_list->resizeColumnsToContents();
    // Connected once the table is filled, so that only selections reach the handler. The direct
    // call at the end covers the empty table, where no selection signal comes and the load button
    // must still be disabled.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &CHistoryDlg::ShowDifferences);
    // The newest version first in view: it is the one the file holds.
    if (!m_versions.empty()) SelectVersion(m_versions.back().number);
    ShowDifferences();
}

CHistoryDlg::~CHistoryDlg() = default;

void CHistoryDlg::SelectVersion(long long number) {
    // The loop does not stop at the first match: when rows share a number, the last of them stays
    // selected. A number that is not listed leaves the selection alone.
    for (std::size_t i = 0; i < m_versions.size(); ++i)
        if (m_versions[i].number == number) m_list->selectRow(static_cast<int>(i));
}

const hist::Version* CHistoryDlg::Selected() const {
    const int row = m_list->currentRow();
    // The current row can outlast its selection, so both are checked. The returned pointer leads
    // into m_versions, which does not change after the constructor.
    if (row < 0 || row >= static_cast<int>(m_versions.size()) || m_list->selectedItems().isEmpty()) return nullptr;
    return &m_versions[static_cast<std::size_t>(row)];
}

void CHistoryDlg::ShowDifferences() {
    const hist::Version* v = Selected();
    m_load->setEnabled(v && m_doc && !m_doc->IsViewOnly());
    if (!v) {
        m_changes->clear();
        return;
    }
    // The five texts go in with a single arg call, so a percent sign and digit inside a user or
    // host name is not taken for a placeholder.
    QString text = QString::fromUtf8("版本 %1：%2（UTC %3）  %4@%5  %6\n")
                       .arg(v->number)
                       .arg(LocalTime(v->time), Utf8(v->time), Utf8(v->user), Utf8(v->host), Utf8(v->origin));
    if (!v->hostText.empty()) text += QString::fromUtf8("主程序文本：%1\n").arg(Utf8(v->hostText));
    // A selected version implies a document and an open history, since without a file path the
    // table has no rows; neither pointer is tested below.
    std::string error;
    hist::Version after, before;
    std::vector<std::string> lines;
    // Version 0 has no predecessor, so this test must come before the lookups, which would ask for
    // -1. Version 7 is compared with before = 6 and after = 7; the lookup that fails supplies the
    // message.
    if (v->number == 0) {
        text += QString::fromUtf8("第一个版本，此前没有记录。");
    } else if (!m_history->Get(v->number, after, error) || !m_history->Get(v->number - 1, before, error)) {
        text += Utf8(error);
    } else if (!hist::DifferenceLines(before, after, *m_doc->WorkingFile()->SCFFile(), lines)) {
        text += QString::fromUtf8("此版本或前一版本不是有效的定值文件，无法比较。");
    } else {
        text += QString::fromUtf8("与版本 %1 相比：\n").arg(v->number - 1);
        for (const std::string& line : lines) text += ToQt(line) + '\n';
    }
    m_changes->setPlainText(text);
}

void CHistoryDlg::LoadSelected() {
    const hist::Version* v = Selected();
    // Tested again because the method is public and can run without the button, whose enabled
    // state follows the same rule.
    if (!v || !m_doc || m_doc->IsViewOnly()) return;
    hist::Version full;
    std::string error;
    if (!m_history->Get(v->number, full, error)) {
        // The history's messages are UTF-8, while the message box is given GBK.
        ui::MessageBox(Utf8ToGbk(error), std::string(), ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    const std::string step = Format(GBK("载入版本 %lld").c_str(), full.number);
    if (!m_doc->LoadVersion(full.content, step)) {
        ui::MessageBox(Format(GBK("版本 %lld 不是有效的定值文件，不能载入。").c_str(), full.number), std::string(),
                          ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    accept();
}
