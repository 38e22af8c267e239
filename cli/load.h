// Reading a settings file with the configuration next to it, for the commands of fdz.
#pragma once

#include <string>
#include <vector>

class CQB3FDZFile;

namespace fdz {
class Call;

// The configuration a settings file is read with: the command's --config FILE.scff when it was
// given, else the one next to the file (FILE.scff).
std::string ConfigOf(const Call& call, const std::string& settingsPath);

// Reads the configuration configPath and then the settings file at path into file. lines
// receives the verdict that names the file, one line per fault ("PATH: valid settings file" or
// "PATH: invalid: REASON").
bool Load(const std::string& path, const std::string& configPath, CQB3FDZFile& file, std::vector<std::string>& lines);
// The same with the verdict's lines in one text, separated by line breaks.
bool Load(const std::string& path, const std::string& configPath, CQB3FDZFile& file, std::string& line);
}  // namespace fdz
