// The configuration reader by path: the format checks, then whichever reader the first bytes
// choose (native, or one of the two legacy formats), over a file holding the input.
#include <cstring>

#include "config/reason.h"
#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("station.scff", data, size);

    const BOOL any = CSCFFile::CheckFile(path);
    const BOOL native = CSCFFile::CheckScff(path);
    const bool scffMagic = size >= 10 && std::memcmp(data, "$QB2FSCF$", 10) == 0;
    if (scffMagic) QB3FDZ_FUZZ_CHECK(any == native, "CheckFile and CheckScff disagree on a native file");
    // The legacy checks take any file; only their own format can pass them.
    (void)CSCFFile::CheckCon(path);
    (void)CSCFFile::CheckCon1(path);

    // The reasons the tools print are the readers' own: every refusal has a sentence.
    const qb3fdz::config::Reason checked = qb3fdz::config::CheckPath(path);
    QB3FDZ_FUZZ_CHECK(checked.ok() == (any != 0), "CheckPath and CheckFile disagree");
    if (!checked.ok()) QB3FDZ_FUZZ_CHECK(!qb3fdz::config::Describe(checked).empty(), "a refused file without a reason");

    CSCFFile cfg;
    const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(cfg, path);
    const BOOL read = why.ok();
    if (read) QB3FDZ_FUZZ_CHECK(any, "Read(path) accepted a file that CheckFile refuses");
    if (!read) QB3FDZ_FUZZ_CHECK(!qb3fdz::config::Describe(why).empty(), "a refused file without a reason");
    if (read) QB3FDZ_FUZZ_CHECK(cfg.GetTime() != 0, "a file read by path has no file time");
    CheckConfigInvariants(cfg);
    ExerciseQueries(cfg);
    if (read) {
        CheckRoundTrip(cfg);
        // The configuration that was read replaces the file durably and reads back by path.
        const std::string saved = WorkFolder() + "/saved.scff";
        QB3FDZ_FUZZ_CHECK(cfg.Save(saved), "a configuration that was read cannot be saved by path");
        CSCFFile back;
        if (CSCFFile::CheckScff(saved)) QB3FDZ_FUZZ_CHECK(back.Read(saved), "a consistent saved file does not read");
    }
    // Reading again over a configuration that holds data gives the same result.
    CSCFFile twice;
    (void)twice.Read(path);
    QB3FDZ_FUZZ_CHECK(twice.Read(path) == read, "a second read of the same file differs");
    if (read) QB3FDZ_FUZZ_CHECK(SavedImage(twice) == SavedImage(cfg), "a second read of the same file differs");
    return 0;
}

QB3FDZ_FUZZ_MENDING_MUTATOR(qb3fdz::fuzz::MendScff)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
