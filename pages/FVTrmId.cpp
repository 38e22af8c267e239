#include "pages/FVTrmId.h"

CFVTrmId::CFVTrmId(QWidget* parent) : CDZFormEx(parent) {}
CFVTrmId::~CFVTrmId() = default;

void CFVTrmId::BuildTable() {}
void CFVTrmId::FillValues() {}
void CFVTrmId::Defaults() {}
BOOL CFVTrmId::Save() { return TRUE; }
BOOL CFVTrmId::Check(std::string& message) { message.clear(); return TRUE; }
void CFVTrmId::BuildSecondTable() {}
void CFVTrmId::FillSecondTable() {}
void CFVTrmId::Layout() { CDZFormEx::Layout(); }
void CFVTrmId::OnSecondTableCommand() {}
