// fdz lint FILE.fdz... [--format text|json]: thresholds that cannot work on the station.
// Exit 0 with no finding, 1 with findings, 2 when a file cannot be read or the call is wrong.
#include <cstdio>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/lint.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "platform/messages.h"
#include "cli/load.h"
#include "cli/output.h"
#include "filemodel/json.h"

namespace fdz {
namespace {

using qb3fdz::GbkToUtf8;
using qb3fdz::LintFinding;
using qb3fdz::Tr;

std::string JsonFinding(const LintFinding& f) {
    // The rule, section and criterion key are inserted as they are, so they must not need JSON
    // escaping. The name and message are free GBK text and are converted and then quoted.
    return std::string("{\"rule\": \"") + f.rule + "\", \"section\": \"" + qb3fdz::SectionCode(f.info->section) +
           "\", \"index\": " + std::to_string(f.index) + ", \"criterion\": \"" + f.info->key +
           "\", \"name\": " + qb3fdz::json::Quote(GbkToUtf8(f.name)) + ", \"message\": " + qb3fdz::json::Quote(GbkToUtf8(f.message)) +
           "}";
}

std::string JsonFile(const std::string& path, const std::vector<LintFinding>& findings) {
    std::string out = "{\"file\": " + qb3fdz::json::Quote(path) + ", \"findings\": [";
    // The comma goes before each finding except the first, so an empty list still closes as valid
    // JSON.
    for (std::size_t i = 0; i < findings.size(); ++i) out += (i ? ",\n  " : "\n  ") + JsonFinding(findings[i]);
    return out + "]}";
}

}  // namespace

int CmdLint(const Call& call) {
    const Args& paths = call.Operands();
    const bool json = call.Value("--format") == "json";
    if (json) KeepOutputUtf8();

    bool unreadable = false, found = false;
    std::vector<std::string> objects;   // JSON, one per file
    for (const std::string& path : paths) {
        CQB3FDZFile file;
        std::string line;
        if (!Load(path, ConfigOf(call, path), file, line)) {
            std::fprintf(stderr, Tr("fdz lint: %s\n"), line.c_str());
            unreadable = true;
            continue;
        }
        const std::vector<LintFinding> findings = qb3fdz::LintSettings(file);
        found = found || !findings.empty();
        if (json) {
            objects.push_back(JsonFile(path, findings));
            continue;
        }
        for (const LintFinding& f : findings) Put(path + ": " + GbkToUtf8(f.message) + " [" + f.rule + "]\n");
        Put(qb3fdz::Format(findings.size() == 1 ? Tr("%s: %zu finding\n") : Tr("%s: %zu findings\n"), path.c_str(),
                           findings.size()));
    }
    if (json) {
        // One file gives its object; several give an array of them.
        if (paths.size() == 1 && objects.size() == 1) {
            Put(objects[0] + "\n");
        } else {
            Put("[");
            for (std::size_t i = 0; i < objects.size(); ++i) Put((i ? ",\n " : "") + objects[i]);
            Put("]\n");
        }
    }
    if (unreadable) return 2;   // the output is checked where it is written
    return found ? 1 : 0;
}

}  // namespace fdz
