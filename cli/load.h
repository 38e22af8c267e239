// Reading a settings file with the configuration next to it, for the commands of fdz.
#pragma once

#include <string>

class CQB3FDZFile;

namespace fdz {
// Reads the configuration and then the settings file at path into file. line receives the
// one-line verdict that names the file ("PATH: valid settings file" or
// "PATH: invalid: REASON").
bool Load(const std::string& path, CQB3FDZFile& file, std::string& line);
}  // namespace fdz
