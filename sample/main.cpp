// qb3fdz-sample BASE: writes BASE.scff and BASE.fdz, the sample station and its settings.
#include <cstdio>
#include <string>

#include "sample.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qb3fdz-sample BASE (writes BASE.scff and BASE.fdz)\n");
        return 2;
    }
    const std::string base = argv[1];
    CQB3FDZFile file;
    sample::MakeStation(*file.SCFFile());
    if (!file.SCFFile()->Save(base + ".scff")) {
        std::fprintf(stderr, "qb3fdz-sample: cannot write %s.scff\n", base.c_str());
        return 1;
    }
    if (!sample::MakeSettings(file) || !file.WriteFile(base + ".fdz")) {
        std::fprintf(stderr, "qb3fdz-sample: cannot write %s.fdz\n", base.c_str());
        return 1;
    }
    return 0;
}
