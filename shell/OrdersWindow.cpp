/*
 * Connects the settings window with the store of setting orders kept for its recorder. An approved
 * order is loaded into the document as one undo step and its number is left with the document;
 * after the settings are written, RecordOrderExecution compares them with the order and marks it
 * executed only on a match. The record dialog lists and prints orders, and OrderStatus compares a
 * file with the last executed order for the status bar. Each entry point opens the store afresh,
 * so it works on the orders as stored at that moment. Where a statement rests on the store's
 * events, in printing, execution and status, the chain is verified first.
 */
#include "shell/OrdersWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/order.h>
#include <qb3fdz/text.h>

#include "history/stores.h"
#include "printing/OrderPrint.h"
#include "printing/PrintDialog.h"
#include "printing/Printer.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {

namespace {

using ui::MessageBox;
using ui::MB_OK;
using ui::MB_ICONSTOP;
using ui::MB_ICONINFORMATION;

// The orders of the recorder of file, from the store beside it; false with a message.
bool RecorderOrders(CQB3FDZFile& file, std::vector<order::Order>& orders, std::unique_ptr<order::Store>& store) {
    // Messages from the store are UTF-8 and are converted before being joined to GBK text.
    std::string error;
    store = order::Store::Chosen(file.GetFileName(), error);
    std::vector<order::Order> all;
    // A failed listing drops the store, so both failures, no store and no list, end in the one
    // message below.
    if (store && !store->List(all, error, true)) store.reset();
    if (!store) {
        MessageBox(GBK("无法读取定值单：") + Utf8ToGbk(error), std::string(), MB_OK | MB_ICONSTOP);
        return false;
    }
    // The store can hold orders of other recorders; only those whose key equals that of this
    // file's SCF part are passed on.
    const order::RecorderKey key = order::KeyOf(*file.SCFFile());
    for (order::Order& o : all)
        if (o.recorder == key) orders.push_back(std::move(o));
    return true;
}

// One line per event, as "time  state  user@host", followed by the comment if there is one.
// Executed events with a version of 0 or more also name that version and its hash; a negative
// number means there is none to show.
QString EventsText(const order::Order& o) {
    QString text;
    for (const order::Event& e : o.events) {
        text += QString::fromStdString(e.time + "  " + order::StateChineseName(e.state) + "  " + e.user + "@" + e.host);
        if (!e.comment.empty()) text += QString::fromStdString("  " + e.comment);
        if (e.state == order::State::Executed && e.version >= 0)
            text += QString::fromStdString("  第 " + std::to_string(e.version) + " 版 " + e.versionHash);
        text += '\n';
    }
    return text;
}

// Prints order through the print dialog: a printer, or a PDF file. Refused when the store's
// chain of events is broken: a paper must not carry signatures the store cannot vouch for.
void PrintOrderWithDialog(QWidget* owner, order::Store& store, const order::Order& o) {
    std::string error;
    order::ChainVerdict chain;
    // Two failures meet here: the chain could not be checked, which fills error, or it was checked
    // and found broken, which leaves the reason in chain.problem. The message takes error first.
    if (!store.Verify(chain, error) || !chain.whole) {
        MessageBox(GBK("定值单记录已损坏，不能打印：") + Utf8ToGbk(error.empty() ? chain.problem : error), std::string(),
                   MB_OK | MB_ICONSTOP);
        return;
    }
    CQB3FDZFile before, proposal;
    // Both sides are built before the print dialog opens, so an order that cannot be printed is
    // refused before a printer is chosen.
    if (!order::OrderSides(o, before, proposal, error)) {
        MessageBox(Format(GBK("定值单 %s 不能打印：").c_str(), o.number.c_str()) + Utf8ToGbk(error), std::string(),
                   MB_OK | MB_ICONSTOP);
        return;
    }
    QPrinter& printer = printing::Printer();
    // Nothing has been printed yet, so a cancelled choice ends without a message.
    if (!printing::ChoosePrinter(printer, owner)) return;
    printer.setDocName(QString::fromStdString(printing::OrderTitle(o)));
    // The printout holds pointers to o, before and proposal, so these must live until PrintOrder
    // returns.
    const printing::OrderPrintout printout{&o, &before, &proposal, store.Database()};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int sheets = printing::PrintOrder(printout, printer);
    // Restored before the message box, which would otherwise open under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (sheets < 0) MessageBox(GBK("打印作业无法启动。"), std::string(), MB_OK | MB_ICONSTOP);
}

// A table of orders (number, state, last event, reason) with the events of the selected one
// below; the chosen row, or -1. The record (not choosing) prints the selected order.
int ChooseOrder(CDZFrame& frame, const std::vector<order::Order>& orders, const QString& title, bool choosing,
                order::Store* store = nullptr) {
    QDialog dialog(&frame);
    dialog.setWindowTitle(title);
    dialog.resize(760, 420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(int(orders.size()), 4, &dialog);
    table->setObjectName(QStringLiteral("orders"));
    table->setHorizontalHeaderLabels({QString::fromUtf8("编号"), QString::fromUtf8("状态"),
                                      QString::fromUtf8("最后操作 (UTC)"), QString::fromUtf8("原因")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < int(orders.size()); ++r) {
        const order::Order& o = orders[std::size_t(r)];
        table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(o.number)));
        table->setItem(r, 1, new QTableWidgetItem(QString::fromUtf8(order::StateChineseName(o.Current()))));
        table->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(o.events.empty() ? "" : o.events.back().time)));
        table->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(o.reason)));
    }
    table->resizeColumnsToContents();   // the whole time of the last event; the reason takes the rest
    auto* events = new QPlainTextEdit(&dialog);
    events->setObjectName(QStringLiteral("events"));
    events->setReadOnly(true);
    // Connected before the first row is selected below, so that selection already fills the
    // events. The handler refers to orders, which outlives the dialog because the dialog runs
    // inside this call.
    QObject::connect(table, &QTableWidget::currentCellChanged, events, [&, events](int row) {
        events->setPlainText(row >= 0 && row < int(orders.size()) ? EventsText(orders[std::size_t(row)]) : QString());
    });
    if (!orders.empty()) table->selectRow(0);
    layout->addWidget(table, 3);
    layout->addWidget(events, 2);
    auto* buttons = new QDialogButtonBox(choosing ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                  : QDialogButtonBox::Close,
                                         &dialog);
    // Only the choosing dialog has an OK button; button() would return null in the other one.
    if (choosing) buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("载入此定值单"));
    if (!choosing && store) {
        QPushButton* print = buttons->addButton(QString::fromUtf8("打印(&P)..."), QDialogButtonBox::ActionRole);
        print->setObjectName(QStringLiteral("printOrder"));
        print->setEnabled(!orders.empty());
        // The captured references stay valid because the dialog is run and destroyed before this
        // function returns. The row is tested since the table may have no current row.
        QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
            const int row = table->currentRow();
            if (row >= 0 && row < int(orders.size())) PrintOrderWithDialog(&dialog, *store, orders[std::size_t(row)]);
        });
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The record dialog gives -1 however it is closed, so a caller that only shows orders cannot
    // take a row for a choice.
    if (ui::ExecDialog(dialog) != QDialog::Accepted || !choosing) return -1;
    // The table is not sortable, so its row number is also the index into orders. It can be -1
    // when no row is current.
    return table->currentRow();
}

}  // namespace

// Loads the order with this number and returns true only when its record is in the document. Each
// check comes before the first change, so a missing, unapproved or unbindable order leaves the
// document as it was.
bool LoadOrderIntoWindow(CDZFrame& frame, const std::string& number) {
    CDZDoc* doc = frame.Document();
    if (!doc || doc->IsViewOnly() || !doc->HostFile()) return false;
    std::vector<order::Order> orders;
    std::unique_ptr<order::Store> store;
    if (!RecorderOrders(*doc->HostFile(), orders, store)) return false;
    for (const order::Order& o : orders) {
        if (o.number != number) continue;
        // Tested here even for an order picked from the approved list, because the store is read
        // again and the state may have changed while the dialog was open.
        if (o.Current() != order::State::Approved) {
            MessageBox(Format(GBK("定值单 %s 未批准（%s），不能执行。").c_str(), number.c_str(),
                              Utf8ToGbk(order::StateChineseName(o.Current())).c_str()),
                       std::string(), MB_OK | MB_ICONSTOP);
            return false;
        }
        CQB3FDZFile proposal;
        // The order's record is bound to the host file first; the resulting proposal, not the raw
        // record, is what goes into the document.
        if (!order::BindRecord(*doc->HostFile(), o.record, proposal)) {
            MessageBox(Format(GBK("定值单 %s 的定值不能载入。").c_str(), number.c_str()), std::string(),
                       MB_OK | MB_ICONSTOP);
            return false;
        }
        if (!doc->ApplyRecordAsUndoStep(*proposal.FDZFile(), Format(GBK("按定值单 %s 执行").c_str(), number.c_str())))
            return false;
        // Set only after the record was applied. If the document refused it, naming the order here
        // would tie it to settings that were not loaded.
        doc->SetOrderToExecute(number);
        frame.statusBar()->showMessage(
            ToQt(Format(GBK("已载入定值单 %s；设置定值到前置机后即执行").c_str(), number.c_str())));
        return true;
    }
    MessageBox(Format(GBK("本录波器没有定值单 %s。").c_str(), number.c_str()), std::string(), MB_OK | MB_ICONSTOP);
    return false;
}

bool LoadOrderIntoWindow(CDZFrame& frame) {
    CDZDoc* doc = frame.Document();
    if (!doc || doc->IsViewOnly() || !doc->HostFile()) return false;
    std::vector<order::Order> orders;
    std::unique_ptr<order::Store> store;
    if (!RecorderOrders(*doc->HostFile(), orders, store)) return false;
    std::vector<order::Order> approved;
    // The moved-from orders are not used again; from here on the row numbers refer to approved.
    for (order::Order& o : orders)
        if (o.Current() == order::State::Approved) approved.push_back(std::move(o));
    if (approved.empty()) {
        MessageBox(GBK("本录波器没有已批准的定值单。"), std::string(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const int row = ChooseOrder(frame, approved, QString::fromUtf8("按定值单执行"), true);
    // A cancelled dialog gives -1 and stops here, before the index is used. The number is passed
    // rather than the order, so the other overload reads the order again.
    return row >= 0 && LoadOrderIntoWindow(frame, approved[std::size_t(row)].number);
}

void ShowOrdersOfRecorder(CDZFrame& frame) {
    CDZDoc* doc = frame.Document();
    if (!doc || !doc->HostFile()) return;
    std::vector<order::Order> orders;
    std::unique_ptr<order::Store> store;
    if (!RecorderOrders(*doc->HostFile(), orders, store)) return;
    // All states are listed here, not just approved ones. Passing the store is what gives the
    // dialog its print button, and it must stay open while the dialog runs.
    ChooseOrder(frame, orders, QString::fromUtf8("定值单记录"), false, store.get());
}

// Called with settings that are already written, so nothing here can stop the write: problems are
// reported and the history result is returned either way.
history::Recorded RecordOrderExecution(CQB3FDZFile& written, const std::string& path, const history::Prior& before,
                                       const std::string& number, const std::string& hostText) {
    std::string error;
    auto store = order::Store::Chosen(path, error);
    order::Order o;
    order::ChainVerdict chain;
    // A broken chain counts as an error even when the order itself could be read, so such an order
    // is not marked as executed.
    if (store && store->Get(number, o, error) && store->Verify(chain, error) && !chain.whole) error = chain.problem;
    // The settings may have been edited between loading the order and writing them. Comparing the
    // stored form of what was written with the order's record catches this.
    const bool exactly = error.empty() && order::StoredRecord(written) == o.record;
    if (!exactly) {
        // The write did happen, so it still goes into the history, but as a plain change from the
        // window without the order.
        const history::Recorded recorded = history::RecordChosen(path, before, written, "window", hostText);
        // An empty error means the order was read and its settings differ; otherwise the store
        // gave a reason. The first is information, the second a failure.
        if (error.empty())
            MessageBox(Format(GBK("写入的定值与定值单 %s 不同（载入后又修改过），定值单未标记为已执行。").c_str(),
                              number.c_str()),
                       std::string(), MB_OK | MB_ICONINFORMATION);
        else
            MessageBox(Format(GBK("定值已写入，但定值单 %s 未能标记为已执行：").c_str(), number.c_str()) +
                           Utf8ToGbk(error),
                       std::string(), MB_OK | MB_ICONSTOP);
        return recorded;
    }
    // Recording and marking can fail separately. The history result is tested first, because
    // without a recorded version there is none for the order to name.
    const order::Execution execution = order::RecordExecution(path, before, o, "设置定值到前置机", hostText);
    // An executed order names the version that holds its bytes.
    if (!execution.recorded.ok)
        MessageBox(Format(GBK("定值已写入，但历史未能记录此版本，定值单 %s 未标记为已执行。").c_str(), number.c_str()),
                   std::string(), MB_OK | MB_ICONSTOP);
    else if (!execution.marked)
        MessageBox(Format(GBK("定值已写入，但定值单 %s 未能标记为已执行：").c_str(), number.c_str()) +
                       Utf8ToGbk(execution.markError),
                   std::string(), MB_OK | MB_ICONSTOP);
    return execution.recorded;
}

// Gives the GBK text for the status bar. It is empty for a file without settings or name, when no
// store opens, and when no executed order is found for the recorder.
std::string OrderStatus(CQB3FDZFile& file) {
    if (!file.FDZFile() || file.GetFileName().empty()) return {};
    std::string error;
    auto store = order::Store::Chosen(file.GetFileName(), error);
    order::Order o;
    bool found = false;
    // The word of a store whose chain is broken is worth nothing.
    order::ChainVerdict chain;
    if (store && store->Verify(chain, error) && !chain.whole) return GBK("定值单记录已损坏");
    // An order can be absent without an error, so found is tested apart from the call's result.
    if (!store || !store->LastExecuted(order::KeyOf(*file.SCFFile()), o, found, error) || !found) return {};
    // Equal stored records settle the matter without binding the order or counting differences.
    if (order::StoredRecord(file) == o.record) return Format(GBK("定值单 %s 已执行").c_str(), o.number.c_str());
    CQB3FDZFile proposal;
    // -1 stands for a record that cannot be bound to this file, where no count is possible; the
    // text then says only that they differ. With three differing settings, apart is 3 and the text
    // ends in "（3 项）".
    const int apart = order::BindRecord(file, o.record, proposal)
                          ? CountDifferences(*file.FDZFile(), *proposal.FDZFile(), *file.SCFFile())
                          : -1;
    return apart < 0 ? Format(GBK("与定值单 %s 不符").c_str(), o.number.c_str())
                     : Format(GBK("与定值单 %s 不符（%d 项）").c_str(), o.number.c_str(), apart);
}

void ShowOrderStatus(CDZFrame& frame) {
    CDZDoc* doc = frame.Document();
    if (!doc || !doc->HostFile()) return;
    const std::string status = OrderStatus(*doc->HostFile());
    // Looked up by object name, so later calls change the same label instead of adding another to
    // the status bar.
    auto* label = frame.findChild<QLabel*>(QStringLiteral("orderStatus"));
    if (!label) {
        // No label is made for an empty status. An existing one is still updated below, so an old
        // text is cleared when the status becomes empty.
        if (status.empty()) return;
        label = new QLabel(&frame);
        label->setObjectName(QStringLiteral("orderStatus"));
        frame.statusBar()->insertPermanentWidget(0, label);
    }
    label->setText(ToQt(status));
}

}  // namespace qb3fdz::shell
