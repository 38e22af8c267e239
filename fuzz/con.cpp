// The version-2.00 legacy configuration ("KqmPtrDefine"): its check by path, Read(path), which
// runs the check and then the converter, and the converter on its own over a memory file,
// which must be safe without the check. Every input kind reaches the converter through one
// path (scff_fd covers the kinds), so one kind stands for all here. When bit 0 of byte 16
// (which the reader skips) is set, the input serves as the calibration file too, so that its
// reader sees arbitrary coefficients (damaged values, short files); else there is none.
#include <cstring>

#include "config/legacy_internal.h"
#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("station.con", data, size);
    const std::string calibration = WorkFolder() + "/" + qb3fdz::config::CalibrationTable::kFileName;
    if (size > 16 && (data[16] & 1))
        (void)WriteInput(qb3fdz::config::CalibrationTable::kFileName, data, size);
    else
        ::unlink(calibration.c_str());

    const BOOL check = CSCFFile::CheckCon(path);
    const bool magic = size >= 13 && std::memcmp(data, "KqmPtrDefine", 13) == 0;
    if (check) QB3FDZ_FUZZ_CHECK(magic, "CheckCon accepted a file without the magic");
    if (magic) QB3FDZ_FUZZ_CHECK(CSCFFile::CheckFile(path) == check, "CheckFile and CheckCon disagree");

    CSCFFile byPath;
    const BOOL read = byPath.Read(path);
    CheckConfigInvariants(byPath);
    if (magic) QB3FDZ_FUZZ_CHECK(read == check, "a consistent version-2.00 file does not read, or the reverse");
    if (read) {
        ExerciseQueries(byPath);
        CheckSavedReadsBack(byPath);
        return 0;
    }

    // The converter on bytes that no check has seen.
    CSCFFile converted;
    CSharedFile mem;
    mem.SetBytes(std::vector<BYTE>(data, data + size));
    const BOOL r = converted.ReadCon(&mem);
    CheckConfigInvariants(converted);
    if (!r) {
        // A converter that fails leaves the configuration emptied.
        QB3FDZ_FUZZ_CHECK(converted.GetCount(1) == 0 && converted.GetCount(2) == 0 && converted.GetCount(3) == 0,
                          "a failed conversion left units or channels behind");
        ExerciseQueries(converted);
        return 0;
    }
    QB3FDZ_FUZZ_CHECK(converted.GetCount(3) == 16 * converted.GetCount(10) &&
                      converted.GetCount(10) == converted.GetCount(11));
    for (int i = 0; i < converted.GetCount(3); ++i) {
        const CHNL_STRUCT* c = converted.GetAChnl(i);
        QB3FDZ_FUZZ_CHECK(!c->bUsed || converted.GetUnit2(c) != nullptr, "a channel in use without its unit");
    }
    // The converter alone assigns no application codes and builds no map: Read does that
    // afterwards, and so must a caller of the converter before the round trip.
    converted.Update();
    ExerciseQueries(converted);
    CheckSavedReadsBack(converted);
    return 0;
}

QB3FDZ_FUZZ_MENDING_MUTATOR(qb3fdz::fuzz::MendCon)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    qb3fdz::config::SetCalibrationFolder(WorkFolder() + "/");
    return 0;
}
