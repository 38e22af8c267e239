// Every fdz command: what it takes, what it does and what its exit status means. The usage
// errors, `fdz --help`, `fdz COMMAND --help`, the manual page and the bash completion are all
// made from this table.
#include "cli/commands.h"
#include "cli/options.h"

namespace fdz {
namespace {

// What defaults, empty and enable add to their summary.
#define QB3FDZ_WRITTEN_DURABLY \
    "The configuration is the one next to the file (FILE.scff). The file is written back durably:\n" \
    "a failed write leaves it as it was. A record that its own load check would refuse, or that\n" \
    "holds a threshold that is not a finite number, is not written. Each save is recorded in the\n" \
    "file's history (see fdz history).\n"

// Every command that reads a settings file reads it with this configuration when it is given.
const OptionSpec kConfig{"--config", "FILE.scff",
                         "read the station configuration from FILE.scff instead of the one next to the settings "
                         "file (FILE.fdz's name with .scff)"};

// The meaning of status 2 for the commands where it stands for a wrong call and nothing else.
// lint, compare, history and order write their own text instead, because there 2 also covers
// something that could not be read: compare needs 1 for "something differs", so CmdCompare returns
// 2 when either file fails to load. A command that starts to return 2 for a further reason needs
// its own wording too, since a change made here shows in the entries of all the commands that
// share it, the three that go through WritingExits() included.
constexpr const char* kWrongCall = "wrong arguments: an unknown option, a missing value, too few or too many files";

// The three commands that change every criterion at once share their statuses.
std::vector<ExitSpec> WritingExits() {
    // Returned by value, so the entries of defaults, empty and enable each get a list of their own
    // from this one wording. Status 1 carries a promise as well as a failure: the settings file is
    // as it was, which holds only as long as each of the three handlers saves in one durable step
    // and returns 1 for a refused or failed save. For example, a record holding a NaN threshold
    // gives 1, as the call itself was right, while naming two files gives 2. Longer texts are
    // broken by hand with \n inside, and none ends with one.
    return {{0, "the file was written"},
            {1, "nothing was written: the file or its configuration cannot be read, the result would not\n"
                "load, or the write failed (the file is unchanged)"},
            {2, kWrongCall}};
}

}  // namespace

// The table is built on the first call and once only, even with several threads. Entries are
// filled by position: name, operands, fewest and most operands, summary, options, description,
// statuses, handler. Handlers lean on them: CmdCompare reads paths[0] and paths[1] without
// counting, which the 2, 2 of its entry makes sound, and looks options up by the names spelled
// here, so a rename must be made in both places. A --format word accepted for compare but unknown
// to OutputFromName would quietly print text. An option with nullptr as its second field takes no
// value. Each description ends with a newline; summaries don't.
const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"info", "FILE", 1, 1, "head, units, channels and map of a configuration",
         {},
         "Prints the head, the units, the analog and digital channels and the channel map of a station\n"
         "configuration in any of the three formats: the native .scff (versions 1.00 and 2.00) and the\n"
         "two legacy formats.\n",
         {{0, "printed"}, {1, "the configuration cannot be read"}, {2, kWrongCall}},
         CmdInfo},
        {"diff", "FILE.scff [ID]", 1, 2, "differential defaults of the transformers",
         {},
         "Prints the transformer differential defaults computed from a configuration and how they were\n"
         "found: balance coefficients, compensation matrices and, for autotransformers, the per-side and\n"
         "zero-sequence figures. With ID (a unit ID), only that transformer.\n",
         {{0, "printed (also when the configuration has no transformer)"},
          {1, "the configuration cannot be read, or no transformer has the ID"},
          {2, kWrongCall}},
         CmdDiff},
        {"check", "FILE.fdz...", 1, kAny, "whether each settings file is valid",
         {kConfig},
         "Reads each settings file with the configuration next to it (FILE.scff) and says whether it\n"
         "loads; if not, it names the rule that fails. A threshold that is not a finite number (NaN or\n"
         "infinite) of a criterion that the recorder offers makes the file invalid too.\n",
         {{0, "every file is valid"}, {1, "a file is invalid or cannot be read"}, {2, kWrongCall}},
         CmdCheck},
        {"defaults", "FILE.fdz", 1, 1, "restore every default and write the file",
         {kConfig},
         "Restores the default settings derived from the configuration, then writes the file.\n"
         "\n" QB3FDZ_WRITTEN_DURABLY,
         WritingExits(), CmdDefaults},
        {"empty", "FILE.fdz", 1, 1, "switch every criterion off and write the file",
         {kConfig}, QB3FDZ_WRITTEN_DURABLY, WritingExits(), CmdEmpty},
        {"enable", "FILE.fdz", 1, 1, "switch every available criterion on and write the file",
         {kConfig}, QB3FDZ_WRITTEN_DURABLY, WritingExits(), CmdEnable},
        {"convert", "IN OUT.scff", 2, 2, "read any configuration format, save it natively",
         {},
         "Reads a configuration in any format (native or legacy) and saves it as a native .scff\n"
         "file. An existing OUT is replaced durably; OUT may not name IN.\n",
         {{0, "converted and written"}, {1, "IN cannot be read or OUT cannot be written"}, {2, kWrongCall}},
         CmdConvert},
        {"list", "FILE.fdz", 1, 1, "the settings list",
         {kConfig},
         "Prints the settings list of the all-contents printout, in the terminal's character set.\n",
         {{0, "printed"}, {1, "the file or its configuration cannot be read"}, {2, kWrongCall}},
         CmdList},
        {"export", "FILE.fdz", 1, 1, "the settings as a table",
         {{"--format", "csv|json",
           "CSV (UTF-8 with a byte-order mark, RFC 4180 quoting; the default) or JSON;\n"
           "without it, an OUT named *.json gets JSON"},
          {"-o", "OUT", "write the table to OUT (replaced durably) instead of standard output"},
          kConfig},
         "Writes one row per criterion that the recorder offers, plus the control parameter, with the\n"
         "fields section, index, criterion, name, unit, available, on, value and minimum. value has the\n"
         "fewest digits that read back to the stored float; minimum is the lowest value the settings\n"
         "window accepts for the criterion when it is switched on (empty where there is none).\n",
         {{0, "the table was written"},
          {1, "the file or its configuration cannot be read, or OUT cannot be written"},
          {2, kWrongCall}},
         CmdExport},
        {"import", "FILE.fdz FROM.csv|FROM.json", 2, 2, "apply a table of settings",
         {{"--dry-run", nullptr, "write nothing; print what would change, one line per criterion as fdz compare does"},
          kConfig},
         "Applies a table as export writes it (CSV or JSON, told from its content) to the settings file.\n"
         "Rows are matched by section, index and criterion and may change on and value (for a TRM\n"
         "transformer row, the unit ID of an eligible transformer); name, unit, available and minimum\n"
         "are ignored. Every row is checked as the settings window checks the cell: the criterion must\n"
         "be offered, a switched-on value must not be below its minimum, a value must fit a float (an\n"
         "integer field takes a whole number, also written 1000.0 or 1E3), and the whole record must\n"
         "pass the load check. A row equal to the file is always accepted.\n"
         "\n"
         "With any bad row nothing is written: each is reported with its line and reason. Otherwise\n"
         "the file is written durably and the number of changed criteria is printed.\n",
         {{0, "applied and written, nothing to change, or (--dry-run) the changes were listed"},
          {1, "a row is bad, a file cannot be read, or the write failed: nothing was written"},
          {2, kWrongCall}},
         CmdImport},
        {"lint", "FILE.fdz...", 1, kAny, "thresholds that cannot work on the station",
         {{"--format", "text|json",
           "a line per finding and a count per file (the default), or JSON: an object\n"
           "{\"file\", \"findings\": [...]} per file, an array of them for several files"},
          kConfig},
         "Checks the thresholds of each settings file against the station itself, for what a minimum\n"
         "check cannot see. Findings are warnings; nothing is changed. The rules:\n"
         "\n"
         "  above_range       a switched-on voltage or current threshold above the channel's measuring\n"
         "                    range: it can never be reached\n"
         "  below_resolution  a switched-on voltage or current threshold below one step of the sample\n"
         "                    code (range x sqrt 2 / full-scale code): it starts recordings on noise\n"
         "  low_above_high    an r.m.s. low limit at or above the high limit of the same channel\n"
         "  phase_mismatch    one phase of a three-phase group set apart from the other two\n"
         "  non_finite        a NaN or infinite threshold of a criterion the recorder offers\n",
         {{0, "no finding"}, {1, "findings"}, {2, "a file cannot be read, or wrong arguments"}},
         CmdLint},
        {"compare", "A.fdz B.fdz", 2, 2, "criteria that differ",
         {{"--format", "text|csv|json",
           "one line per difference and a count (the default), CSV (UTF-8, a header row)\n"
           "or JSON"},
          {"--tolerance", "X",
           "count two thresholds as equal when they lie X or less apart (in the criterion's\n"
           "unit: V, A, Hz, ...); without it, or with 0, any difference of the stored floats\n"
           "counts. Switches and availability are always compared exactly"},
          {"--config", "FILE.scff",
           "read both files with the configuration FILE.scff. Without it each is read with the one\n"
           "next to it; when only one of the two has one, both are read with that one, and\n"
           "standard error says so"}},
         "Lists the criteria whose settings (available, switched on, threshold) differ between two\n"
         "settings files, each read with its own configuration, in the settings list's style; when the\n"
         "configurations name channels differently, those names come first (text), in \"names\" (JSON)\n"
         "or on standard error (CSV).\n",
         {{0, "nothing differs"}, {1, "something differs"}, {2, "a file cannot be read, or wrong arguments"}},
         CmdCompare},
        {"history", "FILE.fdz", 1, 1, "the recorded versions of a settings file",
         {{"--show", "N", "the differences of version N against version N-1, as fdz compare writes them", 1},
          {"--verify", nullptr,
           "check the hash chain of the history; ends with the newest version's number and hash,\n"
           "the head to write down elsewhere",
           1},
          {"--head", "HASH",
           "with --verify: also check that the chain still leads to HASH, a head written down\n"
           "earlier (exit 1 when it does not: the history was rewritten since)"},
          {"--at", "TIME",
           "the version the file held at TIME, or every version it held during a day:\n"
           "YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local time unless it ends\n"
           "in Z",
           1},
          {"--config", "FILE.scff", "(with --show) name the criteria by FILE.scff instead of the configuration next to the file"},
          {"--push", nullptr,
           "copy the history beside the file to the team history that QB3FDZ_HISTORY chooses:\n"
           "the chain is checked first, every time, user and origin is kept, versions already\n"
           "pushed are not sent again, and the history beside the file stays as it was",
           1}},
         "Lists the versions that this module's saves recorded for the settings file: number, time (UTC),\n"
         "user, origin and the number of criteria that changed against the version before, after a line\n"
         "that names the history and its key. The history is FILE.fdz's folder's .qb3fdz-history.sqlite,\n"
         "or the user's data folder when that folder cannot hold it, unless QB3FDZ_HISTORY (or history =\n"
         "in $XDG_CONFIG_HOME/qb3fdz/qb3fdz.conf, else /etc/qb3fdz/qb3fdz.conf) names a PostgreSQL server\n"
         "(postgresql://... or host=... dbname=...): the team history, which keeps a recorder's versions\n"
         "under its station and recorder names.\n"
         "\n"
         "Versions saved while the server could not be reached wait in $XDG_STATE_HOME/qb3fdz/outbox.sqlite;\n"
         "they are listed as pending (and said so on standard error) and sent, in order and with the times\n"
         "of their saves, by the next command or window that reaches the server.\n",
         {{0, "listed; (--verify) the chain is whole; (--push) pushed"},
          {1, "no history, or it cannot be read; (--verify) the chain is broken at the version named,\n"
              "or (--head) does not lead to that head;\n"
              "(--at) the history does not go back that far; (--push) the chain beside the file is broken,\n"
              "or the server refused"},
          {2, "wrong arguments; (--verify) the history cannot be read; (--push) no team history is chosen"}},
         CmdHistory},
        {"restore", "FILE.fdz N", 2, 2, "write version N of the history back",
         {},
         "Writes version N of the file's history back to the file, durably, as it was recorded. Only a\n"
         "version that loads, and whose chain up to it is whole, goes back. The restore is recorded as\n"
         "a new version.\n",
         {{0, "restored and written"}, {1, "not restored: the file is unchanged"}, {2, kWrongCall}},
         CmdRestore},
        {"setup-history", "URL", 1, 1, "create the team history on a PostgreSQL server",
         {{"--engineers", "ROLE", "the engineers' role (it must exist): it may read the versions and record new\n"
                                  "ones through the recording function, nothing else"}},
         "Creates the team history in the PostgreSQL database that URL names (a libpq connection string\n"
         "or URI: postgresql://owner@host/db, or host=... dbname=... user=...), or brings it up to date;\n"
         "run it as the database's owner, as often as needed. The table versions (in public) is then\n"
         "readable by ROLE, which can record versions only through qb3fdz_append, a function owned by\n"
         "the owner: it can neither change nor delete a version, nor record one under another database\n"
         "user. Back the database up with pg_dump.\n",
         {{0, "the team history is there and up to date"},
          {1, "the server cannot be reached, the caller is not the database's owner, the role does not\n"
              "exist or is a superuser, or the database refused"},
          {2, kWrongCall}},
         CmdSetupHistory},
        {"order", "new|list|show|review|approve|void|execute|check|print ...", 1, kAny,
         "settings orders (定值单): draft, review, approve, execute and check",
         {{"--number", "N", "new: the order's number, unique in its store (1 to 32 letters, digits, '-', '_', '.')"},
          {"--from", "PROPOSED", "new: the proposed settings, a settings file (taken whole) or a table (.csv, .json)"},
          {"--reason", "TEXT", "new: why the settings change"},
          {"--comment", "TEXT", "new, review, approve, void, execute: the comment of the event"},
          {"--state", "drafted|reviewed|approved|executed|void", "list: only the orders in that state"},
          {"--format", "text|csv|json", "list, check: text or JSON; show: also CSV, as fdz compare writes them"},
          {"-o", "ORDER.pdf", "print: the PDF file to write"}},
         "A numbered order to set a recorder's settings to one whole record. One engineer drafts it\n"
         "(编制), a second reviews it (审核), a third approves it (批准), and it is executed onto the\n"
         "recorder's settings file (执行); until then it may be voided (作废). Review and approval are\n"
         "refused to the user who drafted the order, and approval to the user who reviewed it. Orders\n"
         "live where the history chosen lives. With a team server (QB3FDZ_HISTORY, see fdz history)\n"
         "they are the server's, and the user is the database's session_user, checked by the server.\n"
         "Otherwise they are in the history database beside the settings files (.qb3fdz-history.sqlite)\n"
         "and the user is the system user: a command that names a settings file uses its folder's, one\n"
         "that names only an order number that of the current folder. Every event is chained by\n"
         "SHA-256, and no order of a broken chain is acted on, listed or shown.\n"
         "\n"
         "  new FILE.fdz --number N --from PROPOSED --reason TEXT  draft order N for FILE's recorder;\n"
         "                     the proposal is checked as fdz import checks a table\n"
         "  list [FILE.fdz] [--state S]  the orders (of FILE's recorder)\n"
         "  show N             the order, its events and its differences against its file\n"
         "  review N, approve N, void N  the next step of order N\n"
         "  execute N FILE.fdz  write the record of approved order N to FILE (its recorder's file only),\n"
         "                     record the version with origin 'order N', mark the order executed\n"
         "  check FILE.fdz...  whether each file holds the record of its recorder's last executed order\n"
         "  print N -o ORDER.pdf  the printed order (A4 PDF), drawn by the settings window's library\n",
         {{0, "done; (check) every file holds its recorder's last executed order"},
          {1, "refused or failed, with the reason (a four-eyes refusal names the user); (check) a file\n"
              "differs from its order or its recorder has none"},
          {2, "wrong arguments; (check, show) a file or the store cannot be read"}},
         CmdOrder},
    };
    // The reference is to the static table, not to a copy, so it and pointers to single entries
    // stay good until the program's static objects are destroyed. As the vector is const, no
    // caller can add, drop or reorder commands at run time: a new command means an entry above,
    // with its handler declared in cli/commands.h.
    return commands;
}

}  // namespace fdz
