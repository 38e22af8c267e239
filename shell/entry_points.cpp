// Placeholder entry points until the settings window lands.
#include <qb3fdz/qb3fdz.h>

extern "C" {
int ShowDZFrm(const char*, int, HWND, const char*) { return 0; }
CSingleDocTemplate* SetQB3FDZFrm(CQB3FDZFile*, int, HWND, const char*) { return nullptr; }
int Cvt103toFdz() { return 1; }
}
