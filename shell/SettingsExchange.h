// The window's export and import of the settings as a CSV or JSON table ("导出定值(&E)...",
// "导入定值(&I)..." in the 文件 menu): the same tables as fdz export and fdz import, of the
// settings as they stand in the window.
#pragma once

#include <string>

class CDZFrame;

namespace qb3fdz::shell {

// Saves the active page (a refused value stops here, with the page's message), asks for a file
// name and writes the table there durably; the name's extension .json chooses JSON, anything
// else CSV. False when nothing was written.
bool ExportSettingsFromWindow(CDZFrame& frame);
// The same without the dialog, to path.
bool ExportSettingsFromWindow(CDZFrame& frame, const std::string& path);

// Saves the active page, asks for a table file and applies its rows to the window's settings
// as one step (the changed cells show the modified mark). Bad rows are reported in one
// message and change nothing. False when nothing was applied.
bool ImportSettingsIntoWindow(CDZFrame& frame);
// The same without the dialog, from path.
bool ImportSettingsIntoWindow(CDZFrame& frame, const std::string& path);

}  // namespace qb3fdz::shell
