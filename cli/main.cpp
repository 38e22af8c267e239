// fdz: work with station configurations and settings files without a window.
#include <cstdio>
#include <cstring>
#include <string>

#include <csignal>

#include "cli/commands.h"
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
    {"compare", "compare A.fdz B.fdz [--format text|csv|json] [--tolerance X]   criteria that differ", fdz::CmdCompare},
};

int Usage() {
    std::fprintf(stderr, "usage: fdz COMMAND ARGS\n");
    for (const Command& c : kCommands) std::fprintf(stderr, "  fdz %s\n", c.usage);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    // Beyond the file-size limit a write fails with EFBIG and is reported, instead of the
    // signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) return Usage();
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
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
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage();
        return 0;
    }
    std::fprintf(stderr, "fdz: unknown command '%s'\n", argv[1]);
    return Usage();
}
