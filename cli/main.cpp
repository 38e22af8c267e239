// fdz: work with station configurations and settings files without a window.
#include <cstdio>
#include <cstring>
#include <string>

#include <csignal>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"

namespace {
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const fdz::Args&);
};
const Command kCommands[] = {
    {"info", "info FILE              head, units, channels and map of a configuration", fdz::CmdInfo},
    {"diff", "diff FILE.scff [ID]    differential defaults of the transformers", fdz::CmdDiff},
    {"check", "check FILE.fdz...      whether each settings file is valid", fdz::CmdCheck},
    {"defaults", "defaults FILE.fdz      restore every default and write the file", fdz::CmdDefaults},
    {"empty", "empty FILE.fdz         switch every criterion off and write the file", fdz::CmdEmpty},
    {"enable", "enable FILE.fdz        switch every available criterion on and write the file", fdz::CmdEnable},
    {"convert", "convert IN OUT.scff    read any configuration format, save it natively", fdz::CmdConvert},
    {"list", "list FILE.fdz          the settings list", fdz::CmdList},
    {"export", "export FILE.fdz [--format csv|json] [-o OUT]  the settings as a table", fdz::CmdExport},
    {"import", "import FILE.fdz FROM.csv|FROM.json [--dry-run]  apply a table of settings", fdz::CmdImport},
    {"lint", "lint FILE.fdz... [--format text|json]   thresholds that cannot work on the station", fdz::CmdLint},
    {"compare", "compare A.fdz B.fdz [--format text|csv|json] [--tolerance X]   criteria that differ", fdz::CmdCompare},
    {"history", "history FILE.fdz [--show N | --verify | --at TIME]  the recorded versions of a settings file",
     fdz::CmdHistory},
    {"restore", "restore FILE.fdz N     write version N of the history back", fdz::CmdRestore},
    {"order", "order new|list|show|review|approve|void|execute|check|print ...  settings orders (定值单)",
     fdz::CmdOrder},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: fdz COMMAND ARGS\n       fdz COMMAND --help\n       fdz --version\n");
    for (const Command& c : kCommands) std::fprintf(out, "  fdz %s\n", c.usage);
}

int Usage() {
    PrintUsage(stderr);
    return 2;
}

bool AsksForHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// fdz COMMAND --help: the usage line, its summary, then the longer text.
int CommandHelp(const Command& c) {
    const std::string usage = c.usage;
    const std::size_t gap = usage.find("  ");
    const std::size_t summary = usage.find_first_not_of(' ', gap);
    std::printf("usage: fdz %s\n", usage.substr(0, gap).c_str());
    if (gap != std::string::npos && summary != std::string::npos) std::printf("\n%s\n", usage.c_str() + summary);
    const std::string details = fdz::CommandDetails(c.name);
    if (!details.empty()) std::printf("\n%s", details.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // Beyond the file-size limit a write fails with EFBIG and is reported, instead of the
    // signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) return Usage();
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        for (int i = 2; i < argc; ++i)
            if (AsksForHelp(argv[i])) return CommandHelp(c);
        struct Call {
            const Command& command;
            fdz::Args args;
        } call{c, fdz::Args(argv + 2, argv + argc)};
        return fdz::RunWithCheckedOutput(
            [](void* p) {
                auto* call = static_cast<Call*>(p);
                return call->command.run(call->args);
            },
            &call);
    }
    if (AsksForHelp(argv[1])) {
        PrintUsage(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("fdz %s\n", fdz::Version());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "fdz: unknown command '%s'\n", argv[1]);
    return Usage();
}
