// The texts of `fdz --help`, `fdz COMMAND --help` and `fdz --version`. The manual page fdz(1)
// and the bash completion are made from the same output, so they cannot drift from it.
#pragma once

#include <string>

namespace fdz {
// What a command does beyond its usage line: paragraphs separated by blank lines; an option or
// argument line starts with two spaces and holds the option, two or more spaces, its meaning.
// Empty for a command whose usage line says everything.
std::string CommandDetails(const std::string& command);

// The version of the installed module, "1.0.0".
const char* Version();
}  // namespace fdz
