// The parser of fdz's command lines and the help texts, both from the commands' descriptions.
#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <qb3fdz/text.h>

#include "platform/messages.h"

#ifndef QB3FDZ_VERSION
#error "QB3FDZ_VERSION is set by the build"
#endif

namespace fdz {
namespace {

using qb3fdz::Format;
using qb3fdz::Tr;

// A null value marks an option that stands alone, the same test Parse uses. Synopsis and the
// options table both take their text from here, so they agree.
std::string OptionWithValue(const OptionSpec& o) {
    return o.value ? std::string(o.name) + " " + o.value : std::string(o.name);
}

// An option whose value is a list of words ("csv|json") takes nothing else.
bool TakesWords(const OptionSpec& o) {
    if (!o.value || !std::strchr(o.value, '|')) return false;
    // One capital letter or other character makes the value a placeholder that accepts any text:
    // "text|json" is a list of words, "FILE|-" is not.
    for (const char* c = o.value; *c; ++c)
        if (!(*c == '|' || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-')) return false;
    return true;
}

bool IsOneOf(const std::string& word, const char* words) {
    // The bars on both sides keep a part of a word from matching: "|text|json|" contains "|json|"
    // but not "|js|".
    const std::string list = std::string("|") + words + "|";
    return !word.empty() && list.find("|" + word + "|") != std::string::npos;
}

// "  NAME  meaning" lines with the meanings in one column, each meaning filled to lines of at
// most 79 columns (a line break in it counts as a space) under the first.
void AppendTable(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    // The column is the two-space indent, the longest name and a gap of two. A longest name of 18,
    // such as "--format text|json", gives column 22 and fill 57. From column 50 on fill stays at
    // 29, since the unsigned 79 - column would wrap round for very long names.
    const std::size_t column = width + 4, fill = column < 50 ? 79 - column : 29;
    for (const auto& [name, meaning] : rows) {
        out += "  " + name + std::string(width - name.size() + 2, ' ');
        std::string text = meaning, line;
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::size_t at = 0;
        while (at < text.size()) {
            // At the last word find returns npos, which min turns into the end of the text; at
            // then passes the end and the loop stops.
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            at = end + 1;
            // Several spaces in a row give empty words, which are dropped, so spacing inside a
            // meaning is not kept.
            if (word.empty()) continue;
            // The test for an empty line lets a word longer than fill stand on a line of its own,
            // uncut, without a blank line before it.
            if (!line.empty() && line.size() + 1 + word.size() > fill) {
                out += line + "\n" + std::string(column, ' ');
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        out += line + "\n";
    }
}

}  // namespace

std::string Synopsis(const CommandSpec& command) {
    std::string s = command.name;
    if (*command.operands) s += std::string(" ") + command.operands;
    const std::vector<OptionSpec>& options = command.options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const int group = options[i].group;
        // Group 0 means no group. Otherwise options with the same number share one pair of
        // brackets at the place of the first: A in group 1, B in none and C in group 1 give "[A |
        // C] [B]".
        if (group != 0 && std::any_of(options.begin(), options.begin() + static_cast<long>(i),
                                      [&](const OptionSpec& o) { return o.group == group; }))
            continue;   // shown with the first of its group
        s += " [" + OptionWithValue(options[i]);
        for (std::size_t k = i + 1; group != 0 && k < options.size(); ++k)
            if (options[k].group == group) s += " | " + OptionWithValue(options[k]);
        s += "]";
    }
    return s;
}

std::string CommandHelp(const CommandSpec& command) {
    std::string out = "usage: fdz " + Synopsis(command) + "\n\n" + command.summary + "\n";
    // The details are added unfilled, so they must bring their own line breaks, including one at
    // the end; without it the blank line before the next heading is lost.
    if (*command.details) out += std::string("\n") + command.details;
    if (!command.options.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const OptionSpec& o : command.options) rows.emplace_back(OptionWithValue(o), o.meaning);
        out += "\nOptions:\n";
        AppendTable(out, rows);
    }
    // The exit statuses form a table of their own, so long option names do not push their meanings
    // to the right.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ExitSpec& e : command.exits) rows.emplace_back(std::to_string(e.status), e.meaning);
    out += "\nExit status:\n";
    AppendTable(out, rows);
    return out;
}

bool Call::Has(const char* option) const { return Find(option) != nullptr; }

const std::string& Call::Value(const char* option) const {
    // Static, because the function returns a reference that must outlive the call. Parse refuses
    // empty values, so an empty result means that the option was not given or takes no value.
    static const std::string kNone;
    const Given* g = Find(option);
    return g ? g->value : kNone;
}

// The pointer leads into m_given and holds only until the next Parse, which clears that list.
const Call::Given* Call::Find(const char* option) const {
    for (const Given& g : m_given)
        if (std::strcmp(g.spec->name, option) == 0) return &g;
    return nullptr;
}

// Returns the exit status for a wrong call, so that a caller can report and leave in one
// statement. An empty reason prints the usage alone.
int Call::Usage(const std::string& reason) const {
    if (!reason.empty()) std::fprintf(stderr, Tr("fdz %s: %s\n"), m_command.name, reason.c_str());
    std::fprintf(stderr, "usage: fdz %s\n       fdz %s --help\n", Synopsis(m_command).c_str(), m_command.name);
    return 2;
}

// Goes through the arguments once, sorting them into operands and options, which may be mixed. On
// false, error is set and the lists hold only what came before the fault, so they should not be
// used.
bool Call::Parse(const Args& args, std::string& error) {
    m_operands.clear();
    m_given.clear();
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as operands. As optionsEnd is tested first, a
        // second "--" is an operand too.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Only arguments with two dashes are split at "=": "--format=json" gives the name
        // "--format" and the value "json". Without a "=", equals is npos and substr takes the
        // whole argument.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const auto spec = std::find_if(m_command.options.begin(), m_command.options.end(),
                                       [&](const OptionSpec& o) { return name == o.name; });
        if (spec == m_command.options.end()) {
            error = Format(Tr("unknown option '%s'"), name.c_str());
            return false;
        }
        Given given{&*spec, {}};
        if (!spec->value) {
            if (equals != std::string::npos) {
                error = Format(Tr("the option '%s' takes no value"), name.c_str());
                return false;
            }
        } else if (equals != std::string::npos) {
            given.value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and ++i keeps the loop from reading it again.
            given.value = args[++i];
        } else {
            error = Format(Tr("the option '%s' needs a value (%s)"), name.c_str(), spec->value);
            return false;
        }
        // Catches "--format=" as well as an empty argument after the option.
        if (spec->value && given.value.empty()) {
            error = Format(Tr("the option '%s' needs a value (%s)"), name.c_str(), spec->value);
            return false;
        }
        if (TakesWords(*spec) && !IsOneOf(given.value, spec->value)) {
            error = Format(Tr("'%s' is not one of %s (%s)"), given.value.c_str(), spec->value, name.c_str());
            return false;
        }
        for (const Given& g : m_given) {
            // The same option must be tested before the group: a repeated option shares its own
            // group and would otherwise be reported as excluding itself.
            if (g.spec == given.spec) {
                error = Format(Tr("the option '%s' is given twice"), name.c_str());
                return false;
            }
            if (g.spec->group != 0 && g.spec->group == spec->group) {
                error = Format(Tr("the options '%s' and '%s' exclude each other"), g.spec->name, name.c_str());
                return false;
            }
        }
        m_given.push_back(std::move(given));
    }
    // Operands can be counted only now, since they may stand before, between or after the options.
    const std::size_t n = m_operands.size();
    if (n < m_command.minOperands || n > m_command.maxOperands) {
        error = n < m_command.minOperands ? Tr("too few arguments") : Tr("too many arguments");
        return false;
    }
    return true;
}

const char* Version() { return QB3FDZ_VERSION; }

}  // namespace fdz
