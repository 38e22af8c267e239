// Reads a configuration through the installed library and prints its analog channel count.
#include <cstdio>
#include <qb3fdz/qb3fdz.h>

int main(int argc, char** argv) {
    CSCFFile cfg;
    if (argc < 2 || !cfg.Read(argv[1])) return 1;
#ifdef WITH_WINDOW
    if (Cvt103toFdz() != 1) return 1;
#endif
    std::printf("%u\n", unsigned(cfg.GetCount(3)));
    return 0;
}
