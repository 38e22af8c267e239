// The version-3.00 legacy configuration: its plausibility check by path, the reader that
// Read(path) runs after it, and the reader on its own (the file rebuilt in memory as a
// version-2.00 image, then converted) over a descriptor and a memory file.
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

    MemFd input(data, size);
    CSCFFile byHandle;
    const BOOL r1 = byHandle.ReadCon1(input.fd());
    CheckConfigInvariants(byHandle);
    CSCFFile byMemory;
    CSharedFile mem;
    mem.SetBytes(std::vector<BYTE>(data, data + size));
    const BOOL r2 = byMemory.ReadCon1(&mem);
    CheckConfigInvariants(byMemory);
    QB3FDZ_FUZZ_CHECK(r1 == r2, "the version-3.00 reader's paths disagree");
    QB3FDZ_FUZZ_CHECK(r1 == check, "the version-3.00 reader and its check disagree");
    if (r1) {
        QB3FDZ_FUZZ_CHECK(SavedImage(byHandle) == SavedImage(byMemory), "the version-3.00 reader's paths differ");
        QB3FDZ_FUZZ_CHECK(byHandle.GetCount(10) <= qb3fdz::config::kCon1MaxDsp);
        // The converter alone assigns no application codes and builds no map: Read does
        // that afterwards, and so must a caller of the converter before the round trip.
        byHandle.Update();
        if (!read) {
            ExerciseQueries(byHandle);
            CheckRoundTrip(byHandle);
        } else if (version3) {   // else Read(path) chose another format's reader
            QB3FDZ_FUZZ_CHECK(SavedImage(byPath) == SavedImage(byHandle), "Read(path) differs from the converter");
        }
    } else {
        QB3FDZ_FUZZ_CHECK(byHandle.GetCount(1) == 0 && byHandle.GetCount(3) == 0,
                          "a failed conversion left units or channels behind");
        ExerciseQueries(byHandle);
    }
    if (read) {
        ExerciseQueries(byPath);
        CheckRoundTrip(byPath);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
