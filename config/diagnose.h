// Why a configuration file cannot be read, in a few words, for tools that must tell the
// user more than the readers' 0.
#pragma once

#include <string>

namespace qb3fdz::config {

// Empty when CheckFile accepts the file; otherwise a short English reason (ASCII), such as
// "No such file or directory", "not a configuration file of a known format" or
// "inconsistent sizes: the head describes 1234 bytes, the file has 1230". A file that
// passes CheckFile may still fail to read; ReadFailure then names what the reader refuses.
std::string CheckFailure(const std::string& path);

// The reason Read(path) returned 0: CheckFailure when that is not empty, else the reader's
// own refusals of a native head, else a general reason.
std::string ReadFailure(const std::string& path);

}  // namespace qb3fdz::config
