// Reading a settings file with the configuration next to it, for the commands of fdz.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>
#include <qb3fdz/records.h>

class CQB3FDZFile;

namespace fdz {
class Call;

// The most bytes a settings file is read with: anything longer is refused by its size.
constexpr std::uint64_t kLoadLimit = 16u * qb3fdz::kSettingsRecordSize;

// The configuration a settings file is read with: the command's --config FILE.scff when it was
// given, else the one next to the file (FILE.scff).
std::string ConfigOf(const Call& call, const std::string& settingsPath);

// Reads the configuration configPath and then the settings file at path into file. lines
// receives the verdict that names the file, one line per fault ("PATH: valid settings file" or
// "PATH: invalid: REASON").
bool Load(const std::string& path, const std::string& configPath, CQB3FDZFile& file, std::vector<std::string>& lines);
// The same for the file as already read (by a FileEdit, under the file's lock).
bool Load(const std::string& path, const std::string& configPath, const qb3fdz::platform::WholeFile& whole,
          CQB3FDZFile& file, std::vector<std::string>& lines);
// The same with the verdict's lines in one text, separated by line breaks.
bool Load(const std::string& path, const std::string& configPath, CQB3FDZFile& file, std::string& line);
bool Load(const std::string& path, const std::string& configPath, const qb3fdz::platform::WholeFile& whole,
          CQB3FDZFile& file, std::string& line);

// Says on out why a save of the settings file at path failed, and what the file holds now:
// as it was, or (a flush failed after the new bytes took its place) the new settings.
void SayNotWritten(std::FILE* out, const std::string& path, const qb3fdz::platform::ReplaceOutcome& failed);
}  // namespace fdz
