// The description of an fdz command and the parser of its arguments. One entry per command
// (cli/command_table.cpp) gives its synopsis, options, details and exit statuses; from it come
// the usage errors, `fdz COMMAND --help`, and through that help the manual page fdz(1) and the
// bash completion (cmake/FdzManPage.cmake, cmake/fdz.bash-completion).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fdz {

using Args = std::vector<std::string>;

struct OptionSpec {
    const char* name;      // "--format", "-o"
    const char* value;     // nullptr for a switch; "OUT", "N"; or the words it takes, "csv|json"
    const char* meaning;   // one line or more; further lines are indented under the first
    // Options of the same nonzero group exclude one another: the synopsis shows them as
    // "[--show N | --verify]" and the parser refuses two of them.
    int group = 0;
};

struct ExitSpec {
    int status;
    const char* meaning;
};

class Call;

struct CommandSpec {
    const char* name;
    const char* operands;      // as the synopsis shows them, "A.fdz B.fdz"
    std::size_t minOperands;
    std::size_t maxOperands;   // kAny: no limit
    const char* summary;       // one line
    std::vector<OptionSpec> options;
    const char* details;       // paragraphs separated by blank lines; may be empty
    std::vector<ExitSpec> exits;
    int (*run)(const Call&);
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Every command, in the order `fdz --help` lists them.
const std::vector<CommandSpec>& Commands();

// "compare A.fdz B.fdz [--format text|csv|json] [--tolerance X]"
std::string Synopsis(const CommandSpec& command);

// The whole text of `fdz COMMAND --help`:
//   usage: fdz SYNOPSIS
//   <blank> SUMMARY
//   <blank> DETAILS (when there are any)
//   <blank> Options:        followed by "  OPTION  meaning" lines
//   <blank> Exit status:    followed by "  N  meaning" lines
std::string CommandHelp(const CommandSpec& command);

// What the parser found on a command line: the operands in order and the options given.
class Call {
public:
    explicit Call(const CommandSpec& command) : m_command(command) {}

    const CommandSpec& Command() const { return m_command; }
    const Args& Operands() const { return m_operands; }
    bool Has(const char* option) const;
    // The value of an option that takes one; empty when the option was not given.
    const std::string& Value(const char* option) const;

    // A usage error: "fdz NAME: reason" (when there is one) and the usage line on standard
    // error; returns 2, the status of a wrong call.
    int Usage(const std::string& reason = std::string()) const;

    // Parses args (the words after the command's name) against the command's description.
    // "--name=value" and "--name value" both give a value; "--" ends the options. Unknown
    // options, missing values, words outside an option's list, two options of one group and
    // a wrong number of operands are refused with the reason in error.
    bool Parse(const Args& args, std::string& error);

private:
    struct Given {
        const OptionSpec* spec;
        std::string value;
    };
    const Given* Find(const char* option) const;

    const CommandSpec& m_command;
    Args m_operands;
    std::vector<Given> m_given;
};

// The version of the installed module, "1.0.0".
const char* Version();

}  // namespace fdz
