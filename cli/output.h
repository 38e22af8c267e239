// The standard streams of fdz: commands print UTF-8; what reaches the terminal is in the
// locale's character set, and a stream that could not be written makes the exit non-zero.
#pragma once

#include <string>

namespace fdz {

// Runs a command with its output in the locale's character set and checks both streams at
// the end: a command that succeeded but whose output was lost (a full disk, a closed pipe,
// /dev/full) exits 1 with a message on standard error.
int RunWithCheckedOutput(int (*run)(void* context), void* context);

// A command whose standard output is a UTF-8 format (CSV, JSON) calls this before it prints:
// standard output is then written as printed, whatever the locale; standard error is not.
void KeepOutputUtf8();

// Writes text to standard output as it is.
void Put(const std::string& text);

}  // namespace fdz
