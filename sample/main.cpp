// qb3fdz-sample BASE: writes BASE.scff and BASE.fdz, the sample station and its settings.
#include <cstdio>
#include <string>

#include "sample.h"

namespace {
const char* const kUsage = "usage: qb3fdz-sample BASE (writes BASE.scff and BASE.fdz)\n";
}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc == 2 ? argv[1] : std::string();
    if (base == "--help" || base == "-h") {
        // A usage that never arrived (a full disk, a closed pipe) is not a success.
        if (std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "qb3fdz-sample: the usage could not be written\n");
            return 1;
        }
        return 0;
    }
    // A base that starts with '-' is an option this program does not have, not a file name.
    if (argc != 2 || base.empty() || base[0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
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
