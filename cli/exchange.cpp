// fdz export / import: a settings file's criteria as a CSV or JSON table, and such a table
// applied back to the file, validated row by row as the settings window validates its cells.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "platform/messages.h"
#include "history/stores.h"
#include "cli/load.h"
#include "filemodel/exchange.h"

namespace fdz {
namespace {

using qb3fdz::Tr;

void PrintGbk(std::FILE* out, const std::string& gbk) {
    const std::string utf8 = qb3fdz::GbkToUtf8(gbk);
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fputc('\n', out);
}

// Reads the settings file with its configuration; the verdict goes to standard error when
// it cannot be read.
bool LoadSettings(const Call& call, const std::string& path, CQB3FDZFile& file,
                  const qb3fdz::platform::FileEdit* edit = nullptr) {
    std::string line;
    if (edit ? Load(path, ConfigOf(call, path), edit->Read(), file, line) : Load(path, ConfigOf(call, path), file, line))
        return true;
    std::fprintf(stderr, "%s\n", line.c_str());
    return false;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int CmdExport(const Call& call) {
    const std::string& path = call.Operands()[0];
    const std::string& out = call.Value("-o");
    std::string formatName = call.Value("--format");
    // Without --format, an output file named *.json gets JSON; everything else CSV.
    if (formatName.empty()) formatName = EndsWith(out, ".json") ? "json" : "csv";
    const std::optional<qb3fdz::TableFormat> format = qb3fdz::TableFormatFromName(formatName);
    if (!format) return call.Usage(qb3fdz::Format(Tr("'%s' is not a table format"), formatName.c_str()));

    CQB3FDZFile file;
    if (!LoadSettings(call, path, file)) return 1;
    const std::string table = qb3fdz::ExportSettings(file, *format, path);
    if (out.empty()) {
        // The table is data in UTF-8 whatever the terminal's character set: it goes to the
        // descriptor as it is, past the conversion of the commands' texts.
        for (std::size_t done = 0; done < table.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, table.data() + done, table.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::fprintf(stderr, Tr("fdz export: the table could not be written: %s\n"),
                             qb3fdz::platform::ErrorText(errno).c_str());
                return 1;
            }
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }
    const bool written = qb3fdz::platform::ReplaceFileDurablyWith(out, [&](CFile& f) {
        f.Write(table.data(), static_cast<UINT>(table.size()));
        return true;
    });
    if (!written) {
        const qb3fdz::platform::ReplaceOutcome failed = qb3fdz::platform::LastReplace();
        if (failed.replaced)
            std::fprintf(stderr, Tr("fdz export: '%s' is written, but not yet safely on the disk (%s)\n"), out.c_str(),
                         qb3fdz::platform::FailureText(failed).c_str());
        else
            std::fprintf(stderr, Tr("fdz export: '%s' cannot be written (%s); it is unchanged\n"), out.c_str(),
                         qb3fdz::platform::FailureText(failed).c_str());
        return 1;
    }
    return 0;
}

int CmdImport(const Call& call) {
    const std::string& path = call.Operands()[0];
    const std::string& from = call.Operands()[1];
    const bool dryRun = call.Has("--dry-run");

    // The file's lock from its read to its write and recording: two imports at once take turns.
    CQB3FDZFile file;
    const qb3fdz::platform::FileEdit edit(path, kLoadLimit);
    if (!LoadSettings(call, path, file, &edit)) return 1;
    std::string table, reason;
    if (!qb3fdz::ReadTableFile(from, table, reason)) {
        std::fprintf(stderr, "%s: ", from.c_str());
        PrintGbk(stderr, reason);
        return 1;
    }
    const qb3fdz::ImportOutcome outcome =
        qb3fdz::ImportSettings(file, table, dryRun ? qb3fdz::ImportChanges::List : qb3fdz::ImportChanges::Count);
    if (!outcome.Accepted()) {
        for (const qb3fdz::ImportProblem& p : outcome.problems) {
            if (p.line > 0) std::fprintf(stderr, "%s:%d: ", from.c_str(), p.line);
            else std::fprintf(stderr, "%s: ", from.c_str());
            PrintGbk(stderr, p.reason);
        }
        std::fprintf(stderr, outcome.problems.size() == 1 ? Tr("%s: not written: %zu bad row in %s\n")
                                                           : Tr("%s: not written: %zu bad rows in %s\n"),
                     path.c_str(), outcome.problems.size(), from.c_str());
        return 1;
    }
    if (dryRun) {
        // As fdz compare prints the file against the file after the import.
        for (const qb3fdz::CriterionDifference& d : outcome.changes) PrintGbk(stdout, qb3fdz::FormatDifference(d));
        PrintGbk(stdout, qb3fdz::Format(GBK("共 %zu 项不同").c_str(), outcome.changes.size()));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (outcome.changed == 0) {
        std::printf(Tr("%s: no criterion changed; the file is not written\n"), path.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const qb3fdz::history::Prior before = qb3fdz::history::Prior::From(edit.Read());
    if (!file.WriteFile(path)) {
        const qb3fdz::platform::ReplaceOutcome failed = qb3fdz::platform::LastReplace();
        SayNotWritten(stderr, path, failed);
        if (failed.replaced) ReportRecorded(path, qb3fdz::history::RecordChosen(path, before, file, "fdz import"));
        return 1;
    }
    std::printf(outcome.changed == 1 ? Tr("%s: %d criterion changed and written\n")
                                     : Tr("%s: %d criteria changed and written\n"),
                path.c_str(), outcome.changed);
    ReportRecorded(path, qb3fdz::history::RecordChosen(path, before, file, "fdz import"));
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace fdz
