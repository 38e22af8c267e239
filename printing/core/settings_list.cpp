// The settings list: a text summary of a settings record.
#include <qb3fdz/settings_list.h>

namespace qb3fdz {
PrintTime LocalPrintTime() { return PrintTime{}; }
std::vector<std::string> BuildSettingsList(CQB3FDZFile&) { return {}; }
}  // namespace qb3fdz
