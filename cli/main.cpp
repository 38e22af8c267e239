// fdz: work with station configurations and settings files without a window.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"

namespace {

using fdz::CommandSpec;

// fdz --help: the forms of a call, then each command's synopsis and summary in two columns.
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: fdz COMMAND ARGS\n       fdz COMMAND --help\n       fdz --version\n");
    const std::size_t width = 24;   // a longer synopsis gets two spaces before its summary
    for (const CommandSpec& c : fdz::Commands()) {
        const std::string synopsis = fdz::Synopsis(c);
        std::fprintf(out, "  fdz %s%s  %s\n", synopsis.c_str(), std::string(synopsis.size() < width ? width - synopsis.size() : 0, ' ').c_str(),
                     c.summary);
    }
}

int Usage() {
    PrintUsage(stderr);
    return 2;
}

bool AsksForHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

int Printed() { return std::fflush(stdout) == 0 ? 0 : 1; }

}  // namespace

int main(int argc, char** argv) {
    // Beyond the file-size limit a write fails with EFBIG and is reported, instead of the
    // signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) return Usage();
    for (const CommandSpec& c : fdz::Commands()) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Help is asked for anywhere on the line and wins over a wrong one.
        for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            if (!AsksForHelp(argv[i])) continue;
            std::fputs(fdz::CommandHelp(c).c_str(), stdout);
            return Printed();
        }
        fdz::Call call(c);
        std::string error;
        if (!call.Parse(fdz::Args(argv + 2, argv + argc), error)) return call.Usage(error);
        return fdz::RunWithCheckedOutput(
            [](void* p) {
                const auto* call = static_cast<const fdz::Call*>(p);
                return call->Command().run(*call);
            },
            &call);
    }
    if (AsksForHelp(argv[1])) {
        PrintUsage(stdout);
        return Printed();
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("fdz %s\n", fdz::Version());
        return Printed();
    }
    std::fprintf(stderr, "fdz: unknown command '%s'\n", argv[1]);
    return Usage();
}
