// Module-wide state of the settings window: one window exists at a time.
#pragma once

#include <qb3fdz/fdzfile.h>

class CDZFrame;

namespace qb3fdz::shell {

// Page kinds, in the order of the page-index table.
enum PageSlot : int { PAGE_CTRL = 0, PAGE_ANALOG = 1, PAGE_TRMID = 2, PAGE_SLOTS = 3 };
constexpr DWORD PRESENCE_ANALOG = 0x02;
constexpr DWORD PRESENCE_TRMID = 0x40;

struct ModuleState {
    CQB3FDZFile globalFile;                 // what ShowDZFrm reads into
    CQB3FDZFile* currentFile = nullptr;     // the object of the last SetQB3FDZFrm
    DWORD presence = 0;                     // PRESENCE_* bits of the last window
    int pageIndex[PAGE_SLOTS] = {-1, -1, -1};
    int pageCount = 0;
    CDZFrame* frame = nullptr;              // the settings window
};

ModuleState& Module();

// Tab text of a page slot (GBK), also the key of its help file.
const std::string& PageTabText(int slot);

}  // namespace qb3fdz::shell
