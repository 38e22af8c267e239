// Settings orders in the window (the 定值单 menu): an approved order of the window's recorder
// loaded as one undo step and executed by Apply, the record of the recorder's orders, and the
// status bar's word on whether the file holds its last executed order.
#pragma once

#include <string>

#include <qb3fdz/history.h>

class CDZFrame;
class CQB3FDZFile;

namespace qb3fdz::shell {

// "按定值单执行…": lets the user choose an approved order of this recorder (the store beside
// the settings file) and loads its record into the window as one step; Apply then executes it.
// False when nothing was loaded.
bool LoadOrderIntoWindow(CDZFrame& frame);
// The same for order number, without the dialog.
bool LoadOrderIntoWindow(CDZFrame& frame, const std::string& number);

// "定值单记录…": this recorder's orders with their states and events.
void ShowOrdersOfRecorder(CDZFrame& frame);

// After Apply wrote the host's settings to path, under the file's lock: records them and, when
// the written record is exactly the order's, marks the order loaded for execution executed
// with that version (as fdz order execute does); otherwise records them as the window's and
// says why the order is not marked. What is not marked is said in a message.
history::Recorded RecordOrderExecution(CQB3FDZFile& written, const std::string& path, const history::Prior& before,
                                       const std::string& number, const std::string& hostText);

// "定值单 2027-015 已执行", "与定值单 2027-015 不符（3 项）" (GBK) for the settings file as file
// holds it; empty when its recorder has no executed order.
std::string OrderStatus(CQB3FDZFile& file);
// Shows OrderStatus of the window's file in its status bar.
void ShowOrderStatus(CDZFrame& frame);

}  // namespace qb3fdz::shell
