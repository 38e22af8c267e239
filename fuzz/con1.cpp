// The version-3.00 legacy configuration: its plausibility check by path, Read(path), which
// runs the check and then the reader, and the reader on its own (the file rebuilt in memory
// as a version-2.00 image, then converted) over a memory file. Every input kind reaches the
// reader through one path (scff_fd covers the kinds), so one kind stands for all here.
#include <cstring>

#include "config/legacy_internal.h"
#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

namespace {

bool OtherMagic(const std::uint8_t* data, std::size_t size) {
    char magic[17] = {};
    std::memcpy(magic, data, size < 16 ? size : 16);
    return std::strcmp(magic, "$QB2FSCF$") == 0 || std::strcmp(magic, "KqmPtrDefine") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("station.cfg", data, size);

    const BOOL check = CSCFFile::CheckCon1(path);
    const bool version3 = !OtherMagic(data, size);
    if (version3) QB3FDZ_FUZZ_CHECK(CSCFFile::CheckFile(path) == check, "CheckFile and CheckCon1 disagree");

    CSCFFile byPath;
    const BOOL read = byPath.Read(path);
    CheckConfigInvariants(byPath);
    if (version3) QB3FDZ_FUZZ_CHECK(read == check, "a plausible version-3.00 file does not read, or the reverse");

    CSCFFile converted;
    CSharedFile mem;
    mem.SetBytes(std::vector<BYTE>(data, data + size));
    const BOOL r = converted.ReadCon1(&mem);
    CheckConfigInvariants(converted);
    QB3FDZ_FUZZ_CHECK(r == check, "the version-3.00 reader and its check disagree");
    if (!r) {
        QB3FDZ_FUZZ_CHECK(converted.GetCount(1) == 0 && converted.GetCount(3) == 0,
                          "a failed conversion left units or channels behind");
        ExerciseQueries(converted);
    } else if (!read) {
        QB3FDZ_FUZZ_CHECK(converted.GetCount(10) <= qb3fdz::config::con1::kMaxDsp);
        // The converter alone assigns no application codes and builds no map: Read does
        // that afterwards, and so must a caller of the converter before the round trip.
        converted.Update();
        ExerciseQueries(converted);
        CheckSavedReadsBack(converted);
    }
    if (read) {
        QB3FDZ_FUZZ_CHECK(byPath.GetCount(10) <= qb3fdz::config::con1::kMaxDsp || !version3);
        ExerciseQueries(byPath);
        CheckSavedReadsBack(byPath);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
