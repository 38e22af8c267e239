// Longer help of the fdz commands (see cli/help.h for the layout the manual page relies on).
#include "cli/help.h"

#include <cstring>

#ifndef QB3FDZ_VERSION
#error "QB3FDZ_VERSION is set by the build"
#endif

namespace fdz {
namespace {

// One row of the help table: a command word paired with its longer help. Both members point at
// string literals, which live as long as the program, so a row owns nothing and copying one copies
// two pointers. To give a further command its longer help, add a row to kDetails; the lookup needs
// no change, since it takes its bounds from the array.
struct Details {
    // The lookup key, the bare command word without the program name, such as "diff" and not "fdz
    // diff". It must not be null, because the lookup compares it as a C string. It should occur
    // once in the table, since a second row with the same word would never be reached.
    const char* command;
    // The help as one string. The compiler joins adjacent literals without adding anything between
    // them, so each source line carries its own \n; leaving one out would run two lines together.
    // A literal holding only "\n" after a finished line makes the blank line that separates
    // paragraphs, as before the ID line of "diff". It must not be null either, because the lookup
    // builds a std::string from it.
    const char* text;
};

// Each settings file FILE.fdz is read with the configuration next to it (FILE.scff).
const Details kDetails[] = {
    {"info",
     "Prints the head, the units, the analog and digital channels and the channel map of a station\n"
     "configuration in any of the three formats: the native .scff (versions 1.00 and 2.00) and the\n"
     "two legacy formats.\n"},
    {"diff",
     "Prints the transformer differential defaults computed from a configuration and how they were\n"
     "found: balance coefficients, compensation matrices and, for autotransformers, the per-side and\n"
     "zero-sequence figures.\n"
     "\n"
     "  ID  the unit ID of one transformer; without it, every transformer of the configuration\n"},
    {"check",
     "Reads a settings file with the configuration next to it (FILE.scff) and says whether it loads;\n"
     "if not, it names the rule that fails. Exit status 0 when valid, 1 when not.\n"},
    {"defaults",
     "Restores the default settings derived from the configuration and writes the file back\n"
     "durably. A result that its own load check would refuse is not written.\n"},
    {"empty", "Switches every criterion off and writes the file back durably.\n"},
    {"enable", "Switches every criterion that the recorder offers on and writes the file back durably.\n"},
    {"convert",
     "Reads a configuration in any format (native or legacy) and saves it as a native .scff\n"
     "file. An existing OUT is replaced durably.\n"},
    {"list", "Prints the settings list of the all-contents printout, in the terminal's character set.\n"},
    {"export",
     "Writes one row per criterion that the recorder offers, plus the control parameter, with the\n"
     "fields section, index, criterion, name, unit, available, on, value and minimum. value has the\n"
     "fewest digits that read back to the stored float; minimum is the lowest value the settings\n"
     "window accepts for the criterion when it is switched on (empty where there is none).\n"
     "\n"
     "  --format csv|json  CSV (UTF-8 with a byte-order mark, RFC 4180 quoting; the default) or JSON;\n"
     "                     without it, an OUT named *.json gets JSON\n"
     "  -o OUT             write the table to OUT (replaced durably) instead of standard output\n"},
    {"import",
     "Applies a table as export writes it (CSV or JSON, told from its content) to the settings file.\n"
     "Rows are matched by section, index and criterion and may change on and value (for a TRM\n"
     "transformer row, the unit ID of an eligible transformer); name, unit, available and minimum\n"
     "are ignored. Every row is checked as the settings window checks the cell: the criterion must\n"
     "be offered, a switched-on value must not be below its minimum, a value must fit a float, and\n"
     "the whole record must pass the load check. A row equal to the file is always accepted.\n"
     "With any bad row nothing is written: each is reported with its line and reason, exit 1.\n"
     "Otherwise the file is written durably and the number of changed criteria is printed.\n"
     "\n"
     "  --dry-run  write nothing; print what would change, one line per criterion as fdz compare does\n"},
    {"history",
     "Lists the versions that this module's saves recorded for the settings file: number, time (UTC),\n"
     "user, origin and the number of criteria that changed against the version before.\n"
     "\n"
     "  --show N   the differences of version N against version N-1, as fdz compare writes them\n"
     "  --verify   check the hash chain: exit 0 when whole, 1 naming the first version that is not\n"
     "  --at TIME  the version the file held at TIME, or every version it held during a day:\n"
     "             YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local time unless it ends\n"
     "             in Z; exit 1 when the history does not go back that far\n"},
    {"order",
     "Settings orders (定值单): a numbered order to set a recorder's settings to one whole record.\n"
     "One engineer drafts it (编制), a second reviews it (审核), a third approves it (批准), and it is\n"
     "executed onto the recorder's settings file (执行); until then it may be voided (作废). Review and\n"
     "approval are refused to the user who drafted the order, and approval to the user who reviewed\n"
     "it. The user is the system user. Orders live in the history database beside the settings\n"
     "files (.qb3fdz-history.sqlite); a command that names a settings file uses its folder's, one that\n"
     "names only an order number that of the current folder. Every event is chained by SHA-256.\n"
     "\n"
     "  new FILE.fdz --number N --from PROPOSED --reason TEXT  draft order N for FILE's recorder: PROPOSED\n"
     "                     is a settings file (taken whole) or a table (.csv, .json) imported into FILE's\n"
     "                     settings; either is checked as fdz import checks a table\n"
     "  list [FILE.fdz] [--state S] [--format text|json]  the orders (of FILE's recorder), in a state\n"
     "  show N [--format text|csv|json]  the order, its events and its differences against its file\n"
     "  review N, approve N, void N [--comment TEXT]  the next step of order N\n"
     "  execute N FILE.fdz [--comment TEXT]  write the record of approved order N to FILE (its recorder's\n"
     "                     file only), record the version with origin 'order N', mark the order executed\n"
     "  check FILE.fdz... [--format text|json]  exit 0 when each file holds the record of its recorder's\n"
     "                     last executed order, 1 naming those that do not, 2 when one cannot be read\n"
     "  print N -o ORDER.pdf  the printed order (A4 PDF), drawn by the settings window's library\n"},
};

}  // namespace

// Finds the text by a linear scan for an exact, case-sensitive match: "diff" passes the "info" row
// and returns the text of the second one, while "Diff" or "dif" matches no row. The result is a
// copy that the caller owns, with its line breaks and indentation as they stand in the table and
// no translation applied here.
std::string CommandDetails(const std::string& command) {
    // Taken by reference, so the scan copies no rows. The order of the rows does not affect the
    // result as long as the command words differ.
    for (const Details& d : kDetails)
        if (command == d.command) return d.text;
    // A word without a row is not an error. An unknown command and a known one without longer help
    // give the same empty string, so a caller cannot use this result to test whether a command
    // exists.
    return {};
}

// The macro has to expand to a quoted string: a bare 1.0.0 would not compile as a const char*. A
// build that leaves it undefined already stops at the #error above, so there is no fallback value
// here. The caller must not free the pointer.
const char* Version() { return QB3FDZ_VERSION; }

}  // namespace fdz
