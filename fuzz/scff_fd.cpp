// The configuration readers over an open descriptor, over a CFile on it and over a memory
// file: the reader chosen by the first bytes, and the native reader on bytes of any kind.
#include <cstring>

#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemFd input(data, size);

    CSCFFile byHandle;
    const BOOL r1 = byHandle.Read(input.fd());
    CheckConfigInvariants(byHandle);

    input.Rewind();
    CSCFFile byFile;
    BOOL r2;
    {
        CFile file(input.fd());   // does not own the descriptor
        r2 = byFile.Read(&file);
    }
    CheckConfigInvariants(byFile);

    CSCFFile byMemory;
    const BOOL r3 = ReadFromMemory(byMemory, data, size);
    CheckConfigInvariants(byMemory);

    // Every block is taken whole on every path, and the legacy readers check that the
    // blocks are there before converting, so the three paths agree on every input.
    QB3FDZ_FUZZ_CHECK(r1 == r2 && r2 == r3, "the reading paths disagree");
    if (r1) {
        const std::vector<BYTE> image = SavedImage(byHandle);
        QB3FDZ_FUZZ_CHECK(SavedImage(byFile) == image && SavedImage(byMemory) == image,
                          "the reading paths read different configurations");
        ExerciseQueries(byHandle);
        CheckRoundTrip(byHandle);
    } else {
        ExerciseQueries(byHandle);
    }

    // The native reader itself, whatever the first bytes say.
    input.Rewind();
    CSCFFile native;
    const BOOL n1 = native.ReadScff(input.fd());
    CheckConfigInvariants(native);
    ExerciseQueries(native);
    CSCFFile nativeMem;
    CSharedFile mem;
    mem.SetBytes(std::vector<BYTE>(data, data + size));
    const BOOL n2 = nativeMem.ReadScff(&mem);
    CheckConfigInvariants(nativeMem);
    QB3FDZ_FUZZ_CHECK(n1 == n2, "the native reader's paths disagree");
    if (n1) {
        QB3FDZ_FUZZ_CHECK(SavedImage(native) == SavedImage(nativeMem), "the native reader's paths differ");
    }

    // A descriptor that is not open, and one positioned at the end.
    CSCFFile closed;
    QB3FDZ_FUZZ_CHECK(!closed.Read(HANDLE{-1}));
    ::lseek(input.fd(), 0, SEEK_END);
    CSCFFile atEnd;
    QB3FDZ_FUZZ_CHECK(!atEnd.Read(input.fd()), "a descriptor at its end read as a configuration");
    CheckConfigInvariants(atEnd);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
