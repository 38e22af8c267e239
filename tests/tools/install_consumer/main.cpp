// Reads the sample station through the installed library: its configuration and its settings
// file, and prints the analog channel count.
#include <cstdio>
#include <string>
#include <qb3fdz/qb3fdz.h>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string base = argv[1];   // BASE of BASE.scff and BASE.fdz
    CQB3FDZFile settings;
    if (!settings.ReadSCF(base + ".scff") || !settings.ReadFile(base + ".fdz")) return 1;
    if (std::string(settings.FDZFile()->szMagic, 11) != "QB3XFDZFILE") return 1;
#ifdef WITH_WINDOW
    if (Cvt103toFdz() != 1) return 1;
#endif
    std::printf("%u\n", unsigned(settings.SCFFile()->GetCount(3)));
    return 0;
}
