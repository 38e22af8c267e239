// The document's settings list for the all-contents printout.
#include "shell/DZDoc.h"

int CDZDoc::BuildPrintList() {
    m_printList.clear();
    m_printColumnTable.clear();
    m_printTime = qb3fdz::LocalPrintTime();
    m_printList = qb3fdz::BuildSettingsList(m_working);
    return static_cast<int>(m_printList.size());
}
