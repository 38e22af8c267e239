#include "pages/FVAnalog.h"

CFVAnalog::CFVAnalog(QWidget* parent) : CDZForm(601, parent) {}
CFVAnalog::~CFVAnalog() = default;

void CFVAnalog::BuildTable() {}
void CFVAnalog::FillValues() {}
void CFVAnalog::Defaults() {}
BOOL CFVAnalog::Save() { return TRUE; }
int CFVAnalog::BuildPrintRows() { return 0; }
