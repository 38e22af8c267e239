// Printing of a settings page: the table layout, its sheets, title and footer.
#include "pages/DZForm.h"

using qb3fdz::printing::PrintDC;
using qb3fdz::printing::PrintRect;

int CDZForm::CountPrintPages(const PrintRect&, bool) { return 0; }
void CDZForm::ScalePrintColumns(LONG) {}
void CDZForm::PrintTitle(PrintDC&, int) {}
void CDZForm::PrintTable(PrintDC&, int) {}
void CDZForm::PrintFooter(PrintDC&, int, int) {}
std::string CDZForm::PrintTitleText() { return m_pageTitle; }
void CDZForm::OnFilePrint() {}
void CDZForm::OnFilePrintPreview() {}
void CDZForm::OnPrintAll() {}
void CDZForm::OnPreviewAll() {}
