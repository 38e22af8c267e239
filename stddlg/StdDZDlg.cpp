// Placeholder until the standard settings dialog lands: a dialog that changes nothing.
#include "stddlg/StdDZDlg.h"

class CStdDZDlg::Impl {};

CStdDZDlg::CStdDZDlg(QWidget* parent) : QDialog(parent) {}
CStdDZDlg::~CStdDZDlg() = default;
void CStdDZDlg::SetSettingsFile(CQB3FDZFile*) {}
