// Public interface of the QB3_FDZ settings module: the file model, the station
// configuration, the settings file and the entry points of the settings window.
#pragma once

#include <qb3fdz/export.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>
#include <qb3fdz/records.h>
#include <qb3fdz/codes.h>
#include <qb3fdz/vxfile.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/settings_list.h>
#include <qb3fdz/criteria.h>
#include <qb3fdz/history.h>
#include <qb3fdz/order.h>

class CSingleDocTemplate;   // the settings window's document template (owned by the host)

// Message posted to the host window when the settings window has closed:
// wParam 1 when the settings were applied and written, lParam the host-text block or 0.
constexpr UINT QB3FDZ_WM_CLOSED = 0x0D08;

extern "C" {
// Reads the configuration and the settings file at path and opens the settings window;
// 1 on success, 0 when either file cannot be read or the window cannot be opened.
QB3FDZ_EXPORT int ShowDZFrm(const char* path, int viewOnly, HWND host, const char* hostText);
// Opens the settings window on a settings object the host has loaded; null on failure.
QB3FDZ_EXPORT CSingleDocTemplate* SetQB3FDZFrm(CQB3FDZFile* file, int viewOnly, HWND host, const char* hostText);
// Does nothing; returns 1.
QB3FDZ_EXPORT int Cvt103toFdz();
// For hosts without dialogs: saves like the print commands do, then writes the table of the
// settings window's page at position page (-1: the current page), or the settings list when
// printAll is nonzero, to the PDF file at path. Returns the sheets written, 0 when there was
// nothing to print, -1 on failure (no window, a page refused to save, the file could not be
// written), -2 when path names the settings file or its configuration (nothing is written).
QB3FDZ_EXPORT int QB3FDZ_PrintPdf(const char* path, int page, int printAll);
// Writes the printed settings order number of the order store chosen for storeFolder (the team
// server where the history chosen is one, else the history database there) to the A4 PDF file at path, without a window (Qt's offscreen platform where
// the program has no application and no display). Returns the sheets written, or -1 with the
// reason (UTF-8, cut to errorSize) in error.
QB3FDZ_EXPORT int QB3FDZ_PrintOrderPdf(const char* storeFolder, const char* number, const char* path, char* error,
                                       unsigned errorSize);
}
