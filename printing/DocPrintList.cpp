// The document's settings list for the all-contents printout.
#include "shell/DZDoc.h"

int CDZDoc::BuildPrintList() {
    m_printList.clear();
    m_printColumnTable.clear();
    return 0;
}
