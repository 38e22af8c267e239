// Tables of settings (CSV or JSON, any bytes) imported into the sample station's settings, and
// the JSON reader on the same bytes.
#include <cstring>
#include <string>
#include <string_view>

#include "filemodel/exchange.h"
#include "filemodel/json.h"
#include "filemodel/window_rules.h"
#include "fuzz/fuzz_support.h"
#include "sample/sample.h"

namespace {

// Built once in LLVMFuzzerInitialize and kept for the whole process, so every input runs against
// the same object.
CQB3FDZFile* g_file = nullptr;
// The sample settings as first made. Each input copies them back before importing, so edits by an
// earlier input cannot influence a later one and a failure reproduces from its input alone.
QB3_FDZ g_record;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qb3fdz::fuzz::Setup();
    g_file = new CQB3FDZFile;
    sample::MakeStation(*g_file->SCFFile());
    if (!sample::MakeSettings(*g_file)) __builtin_trap();
    std::memcpy(&g_record, g_file->FDZFile(), sizeof g_record);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qb3fdz::json::Value doc;
    qb3fdz::json::ParseError error;
    // Random bytes may well fail to parse; what is checked is that a failure names a line, counted
    // from 1, and a reason.
    if (!qb3fdz::json::Parse(text, doc, error)) QB3FDZ_FUZZ_CHECK(error.line >= 1 && !error.reason.empty());

    // This pointer is also read after the import, so the comparisons below rely on the import
    // working on the record in place.
    QB3_FDZ* record = g_file->FDZFile();
    std::memcpy(record, &g_record, sizeof g_record);
    const qb3fdz::ImportOutcome outcome = qb3fdz::ImportSettings(*g_file, text, qb3fdz::ImportChanges::List);
    if (!outcome.Accepted()) {
        // A refusal has to be all or nothing: even rows that were good before the bad one must
        // leave no trace.
        QB3FDZ_FUZZ_CHECK(std::memcmp(record, &g_record, sizeof g_record) == 0, "a refused import changed the record");
        QB3FDZ_FUZZ_CHECK(outcome.changed == 0 && outcome.changes.empty());
        for (const qb3fdz::ImportProblem& p : outcome.problems) QB3FDZ_FUZZ_CHECK(p.line >= 0 && !p.reason.empty());
        return 0;
    }
    QB3FDZ_FUZZ_CHECK(qb3fdz::RecordProblem(*record).empty(), "an accepted import gave a record that does not load");
    QB3FDZ_FUZZ_CHECK(outcome.changed == static_cast<int>(outcome.changes.size()), "the count and the list disagree");
    // One direction only: with no change reported the bytes must match, while a reported change is
    // not compared with the bytes.
    QB3FDZ_FUZZ_CHECK(outcome.changed > 0 || std::memcmp(record, &g_record, sizeof g_record) == 0,
                      "the record changed but no change was reported");
    // What was imported exports to a table that imports again without a change.
    for (const qb3fdz::TableFormat format : {qb3fdz::TableFormat::Csv, qb3fdz::TableFormat::Json}) {
        const std::string table = qb3fdz::ExportSettings(*g_file, format, "fuzz.fdz");
        // Taken anew for each format, after the export and before the import that must leave the
        // record alone.
        QB3_FDZ before;
        std::memcpy(&before, record, sizeof before);
        const qb3fdz::ImportOutcome again = qb3fdz::ImportSettings(*g_file, table);
        QB3FDZ_FUZZ_CHECK(again.Accepted() && again.changed == 0, "the file's own export does not import cleanly");
        QB3FDZ_FUZZ_CHECK(std::memcmp(record, &before, sizeof before) == 0, "importing the own export changed the record");
    }
    return 0;
}
