// The module-wide state. The global settings file is constructed when the library is loaded
// and destroyed when it is unloaded.
#include "shell/ModuleState.h"

#include <qb3fdz/text.h>

namespace qb3fdz::shell {
namespace {
ModuleState g_module;
}  // namespace

ModuleState& Module() { return g_module; }

const std::string& PageTabText(int slot) {
    static const std::string none;
    switch (slot) {
    case PAGE_CTRL: return GBK("控制参数");
    case PAGE_ANALOG: return GBK("模拟量通道判据");
    case PAGE_TRMID: return GBK("主变纵向差动");
    default: return none;
    }
}

}  // namespace qb3fdz::shell
