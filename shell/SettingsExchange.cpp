/*
 * Exports the window's settings to a CSV or JSON table and imports such a table back. Each
 * direction has an overload that asks for the file and passes its path to a second one that does
 * the work. The page in front is saved first, so the working record holds what its cells show. An
 * import reaches the document as a single undoable step. A false result covers a cancelled dialog
 * as well as a failure.
 */
#include "shell/SettingsExchange.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "filemodel/exchange.h"
#include "pages/DZForm.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {
namespace {

using ui::ExecDialog;
using ui::MB_ICONINFORMATION;
using ui::MB_ICONSTOP;
using ui::MB_OK;
using ui::MessageBox;

// A bad-row message lists at most this many rows; the rest are counted.
constexpr std::size_t kListedProblems = 30;

// Leaving the page in front writes its cells into the working record, as printing does;
// a value the page refuses stops the command with the page's own message.
bool SaveActivePage(CDZFrame& frame) {
    CDZForm* page = frame.ActivePage();
    // Having no page in front counts as success; only a page that refuses its values stops the
    // command.
    if (page && !page->Save()) return false;
    if (frame.Document()) frame.Document()->RebaseUndo();   // the save alone is no step
    return true;
}

// Empty without a document or host file; the export dialog then gets no suggested folder or name.
std::string SettingsPath(CDZFrame& frame) {
    CQB3FDZFile* host = frame.Document() ? frame.Document()->HostFile() : nullptr;
    return host ? host->GetFileName() : std::string();
}

std::string AskFile(CDZFrame& frame, bool save) {
    QFileDialog dialog(&frame, ToQt(save ? GBK("导出定值") : GBK("导入定值")));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Opening puts a combined filter first so that both kinds are listed. Saving leaves it out,
    // because there the chosen filter sets the default suffix.
    QStringList filters{ToQt(GBK("CSV 文件 (*.csv)")), ToQt(GBK("JSON 文件 (*.json)"))};
    if (!save) filters.prepend(ToQt(GBK("定值表 (*.csv *.json)")));
    dialog.setNameFilters(filters);
    if (save) {
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        const QFileInfo settings(QString::fromStdString(SettingsPath(frame)));
        if (!settings.fileName().isEmpty()) {
            dialog.setDirectory(settings.absolutePath());
            // Only the last suffix is dropped: a settings file named a.b.dat suggests a.b.csv.
            dialog.selectFile(settings.completeBaseName() + QStringLiteral(".csv"));
        }
        // The JSON filter gives a name ending in .json.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.json")) ? QStringLiteral("json")
                                                                               : QStringLiteral("csv"));
        });
    }
    // Cancelling gives an empty path, which the callers take as a quiet stop without a message.
    if (ExecDialog(dialog) != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

// Picks the export format, ignoring case: t.JSON is written as JSON, while t.csv or a name without
// a suffix becomes CSV. The size test keeps the start of the substring from wrapping below zero.
bool EndsWithJson(const std::string& path) {
    return path.size() >= 5 && QString::fromStdString(path.substr(path.size() - 5)).toLower() == ".json";
}

}  // namespace

bool ExportSettingsFromWindow(CDZFrame& frame) {
    // Saving before the dialog opens means that a refused value stops the export before a file is
    // asked for. The overload below saves again because it can also be called directly.
    if (!SaveActivePage(frame)) return false;
    const std::string path = AskFile(frame, true);
    return !path.empty() && ExportSettingsFromWindow(frame, path);
}

bool ExportSettingsFromWindow(CDZFrame& frame, const std::string& path) {
    CDZDoc* doc = frame.Document();
    if (!doc || !SaveActivePage(frame)) return false;
    const TableFormat format = EndsWithJson(path) ? TableFormat::Json : TableFormat::Csv;
    // The whole table is built in memory before the file is touched. An empty table counts as a
    // failure and gets the same message as a failed write.
    const std::string table = ExportSettings(*doc->WorkingFile(), format, SettingsPath(frame));
    const bool written = !table.empty() && platform::ReplaceFileDurablyWith(path, [&](CFile& f) {
        f.Write(table.data(), static_cast<UINT>(table.size()));
        return true;
    });
    if (!written) {
        MessageBox(Format(GBK("定值表 %s 无法写入。").c_str(), FromQt(QString::fromStdString(path)).c_str()),
                   std::string(), MB_OK | MB_ICONSTOP);
        return false;
    }
    frame.statusBar()->showMessage(ToQt(Format(GBK("定值已导出到 %s").c_str(), FromQt(QString::fromStdString(path)).c_str())));
    return true;
}

bool ImportSettingsIntoWindow(CDZFrame& frame) {
    // View-only is tested ahead of the save, so the command ends there without saving the page or
    // asking for a file.
    if (!frame.Document() || frame.Document()->IsViewOnly() || !SaveActivePage(frame)) return false;
    const std::string path = AskFile(frame, false);
    return !path.empty() && ImportSettingsIntoWindow(frame, path);
}

bool ImportSettingsIntoWindow(CDZFrame& frame, const std::string& path) {
    CDZDoc* doc = frame.Document();
    if (!doc || doc->IsViewOnly() || !SaveActivePage(frame)) return false;
    CQB3FDZFile& working = *doc->WorkingFile();
    QB3_FDZ* record = working.FDZFile();
    if (!record) return false;
    const std::string name = FromQt(QString::fromStdString(path));

    std::string table, reason;
    if (!ReadTableFile(path, table, reason)) {
        MessageBox(Format(GBK("定值表 %s %s。").c_str(), name.c_str(), reason.c_str()), std::string(),
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    // The import is worked out on the record, then handed to the document as one undoable step.
    const QB3_FDZ before = *record;
    const ImportOutcome outcome = ImportSettings(working, table);
    if (!outcome.Accepted()) {
        std::string text = Format(GBK("定值表 %s 有 %zu 处错误，没有导入任何定值：").c_str(), name.c_str(),
                                  outcome.problems.size());
        // With 35 problems the headline says 35, 30 rows are listed and the closing line counts
        // the other 5.
        for (std::size_t i = 0; i < outcome.problems.size() && i < kListedProblems; ++i) {
            const ImportProblem& p = outcome.problems[i];
            text += '\n';
            // A problem without a positive line number is listed by its reason alone.
            if (p.line > 0) text += Format(GBK("第 %d 行：").c_str(), p.line);
            text += p.reason;
        }
        if (outcome.problems.size() > kListedProblems) {
            text += '\n';
            text += Format(GBK("……另有 %zu 处").c_str(), outcome.problems.size() - kListedProblems);
        }
        MessageBox(text, std::string(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The working record holds the imported values at this point. They are copied out and the
    // earlier record is put back, so that the document starts its undo step from the state before
    // the import; otherwise old and new would already be equal.
    const QB3_FDZ imported = *record;
    *record = before;
    doc->ApplyRecordAsUndoStep(imported, GBK("导入定值"));
    // An accepted table that changes nothing also gets here: it reports 0 changes and returns
    // true.
    frame.statusBar()->showMessage(
        ToQt(Format(GBK("从 %s 导入定值：%d 项改变").c_str(), name.c_str(), outcome.changed)));
    return true;
}

}  // namespace qb3fdz::shell
