// Qt's own texts in Chinese: the standard buttons of the message boxes, the print, preview and
// page set-up dialogs.
#pragma once

namespace qb3fdz::shell {

// Loads Qt's Chinese translation (qtbase_zh_CN.qm) into the application once, when the
// settings window opens. A host that already translates Qt's texts keeps its own translation.
// True when Qt's texts are in Chinese afterwards. The translator lives until the module is
// unloaded; destroying it takes it out of the application.
bool InstallQtTranslation();

}  // namespace qb3fdz::shell
