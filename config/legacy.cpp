// Readers of the two legacy configuration formats (version 2.00 and version 3.00).
#include <qb3fdz/scffile.h>

#include <string>

BOOL CSCFFile::CheckCon(const std::string&) { return 0; }
BOOL CSCFFile::CheckCon1(const std::string&) { return 0; }
BOOL CSCFFile::ReadCon(HANDLE) { return 0; }
BOOL CSCFFile::ReadCon(CFile*) { return 0; }
BOOL CSCFFile::ReadCon1(HANDLE) { return 0; }
BOOL CSCFFile::ReadCon1(CFile*) { return 0; }
