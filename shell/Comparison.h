// Comparisons of the settings window: what Apply will change on disk, and the compare marks
// against another settings file.
#pragma once

#include <string>

class CQB3FDZFile;

namespace qb3fdz::shell {

// The changes that writing working to the settings file at path would make, one line per
// criterion in the comparison's text form (old → new), or "没有修改". GBK.
std::string ApplySummary(CQB3FDZFile& working, const std::string& path);

// Reads the settings file at path, interpreted with the configuration of like, into out.
// Empty on success, else why it cannot be read (GBK).
std::string ReadWithConfiguration(CQB3FDZFile& like, const std::string& path, CQB3FDZFile& out);

}  // namespace qb3fdz::shell
