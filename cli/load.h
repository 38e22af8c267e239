// Reading a settings file with the configuration next to it, for the commands of fdz.
#pragma once

#include <string>
#include <vector>

class CQB3FDZFile;

namespace fdz {
// Reads the configuration and then the settings file at path into file. lines receive the
// verdict that names the file ("PATH: valid settings file", or "PATH: invalid: REASON", one
// line per fault).
bool Load(const std::string& path, CQB3FDZFile& file, std::vector<std::string>& lines);
}  // namespace fdz
