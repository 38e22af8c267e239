// fdz: work with station configurations and settings files without a window.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "platform/messages.h"

namespace {

using fdz::CommandSpec;
using qb3fdz::Tr;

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

// The command line after InitMessages: help, the version, or a command's run. Everything it
// prints, usage errors included, reaches the terminal in its character set (cli/output.h).
int Dispatch(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const CommandSpec& c : fdz::Commands()) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Help is asked for anywhere on the line and wins over a wrong one.
        for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            if (!AsksForHelp(argv[i])) continue;
            std::fputs(fdz::CommandHelp(c).c_str(), stdout);
            return 0;
        }
        fdz::Call call(c);
        std::string error;
        if (!call.Parse(fdz::Args(argv + 2, argv + argc), error)) return call.Usage(error);
        return c.run(call);
    }
    if (AsksForHelp(argv[1])) {
        PrintUsage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("fdz %s\n", fdz::Version());
        return 0;
    }
    std::fprintf(stderr, Tr("fdz: unknown command '%s'\n"), argv[1]);
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    // Beyond the file-size limit a write fails with EFBIG and is reported, instead of the
    // signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    fdz::InitMessages();
    struct Line {
        int argc;
        char** argv;
    } line{argc, argv};
    return fdz::RunWithCheckedOutput(
        [](void* p) {
            const auto* l = static_cast<const Line*>(p);
            return Dispatch(l->argc, l->argv);
        },
        &line);
}
