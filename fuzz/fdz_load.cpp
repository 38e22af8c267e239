// The settings file and its check on load: reading by path, from an open file and from a
// memory block, then what a host does with a record that passed (save, copy) and that the
// file on disk must survive byte for byte.
#include <cstring>

#include "filemodel/fdzcheck.h"
#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

namespace {

// The bytes a successful load must save again: the input, with the sampling frequency
// repaired where the check repairs it.
std::vector<BYTE> ExpectedSave(const std::uint8_t* data, std::size_t size, const qb3fdz::FdzCheck& c) {
    std::vector<BYTE> out(data, data + size);
    if (c.sampFreqRepaired) {
        const DWORD v = qb3fdz::kRepairedSampFreq;
        std::memcpy(out.data() + offsetof(QB3_FDZ, nSampFreq), &v, sizeof v);
    }
    return out;
}

std::vector<BYTE> FileBytes(const std::string& path) {
    CFile f;
    if (!f.Open(path, CFile::modeRead)) return {};
    std::vector<BYTE> out(static_cast<std::size_t>(f.GetLength()));
    if (!out.empty() && f.Read(out.data(), static_cast<UINT>(out.size())) != out.size()) return {};
    return out;
}

void CheckBound(CQB3FDZFile& file, const std::uint8_t* data, std::size_t size) {
    QB3_FDZ* rec = file.FDZFile();
    QB3FDZ_FUZZ_CHECK(rec != nullptr && reinterpret_cast<BYTE*>(rec) == file.Data() && file.Size() == size);
    QB3_FDZ stored;
    std::memcpy(&stored, data, sizeof stored);
    QB3FDZ_FUZZ_CHECK(rec->CR_Para[3] == stored.CR_Para[3] - stored.CR_Para[2], "the record is not in memory form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("station.fdz", data, size);
    const qb3fdz::FdzCheck check = qb3fdz::CheckFdzImage(size ? data : nullptr, static_cast<DWORD>(size));
    const bool valid = check.rule == qb3fdz::FdzRule::Valid;

    CQB3FDZFile file;
    const BOOL read = file.ReadFile(path);
    QB3FDZ_FUZZ_CHECK(read == valid, "the load check and the reader disagree");
    if (!read) {
        QB3FDZ_FUZZ_CHECK(file.FDZFile() == nullptr && file.Size() == 0, "a refused file left an image bound");
    } else {
        QB3FDZ_FUZZ_CHECK(size == qb3fdz::kSettingsRecordSize);
        CheckBound(file, data, size);
        const std::vector<BYTE> expected = ExpectedSave(data, size, check);
        QB3_FDZ before;
        std::memcpy(&before, file.FDZFile(), sizeof before);

        // Saving writes the stored form, and the record stays in memory form.
        const std::string saved = WorkFolder() + "/saved.fdz";
        QB3FDZ_FUZZ_CHECK(file.WriteFile(saved), "a loaded record cannot be saved");
        QB3FDZ_FUZZ_CHECK(FileBytes(saved) == expected, "the saved file differs from the file that was read");
        QB3FDZ_FUZZ_CHECK(std::memcmp(file.FDZFile(), &before, sizeof before) == 0, "saving changed the record");
        CQB3FDZFile back;
        QB3FDZ_FUZZ_CHECK(back.ReadFile(saved), "a saved settings file does not load");
        QB3FDZ_FUZZ_CHECK(std::memcmp(back.FDZFile(), &before, sizeof before) == 0, "a saved record loads differently");

        // A copy holds the same memory form and leaves its source as it was.
        CQB3FDZFile copy;
        QB3FDZ_FUZZ_CHECK(copy.Copy(&file), "a loaded record cannot be copied");
        QB3FDZ_FUZZ_CHECK(std::memcmp(copy.FDZFile(), &before, sizeof before) == 0, "the copy differs");
        QB3FDZ_FUZZ_CHECK(std::memcmp(file.FDZFile(), &before, sizeof before) == 0, "copying changed the source");
        // Reading a file that fails the check over a bound record drops it whole.
        const std::string bad = WriteInput("bad.fdz", data, size - 1);
        QB3FDZ_FUZZ_CHECK(!copy.ReadFile(bad) && copy.FDZFile() == nullptr && copy.Size() == 0);
    }

    // From an open file and from a memory block, the same decision.
    {
        CSharedFile mem;
        mem.SetBytes(std::vector<BYTE>(data, data + size));
        CQB3FDZFile fromFile;
        QB3FDZ_FUZZ_CHECK(fromFile.ReadFile(&mem, static_cast<DWORD>(size)) == valid);
        if (valid) CheckBound(fromFile, data, size);
    }
    {
        std::vector<BYTE> block(data, data + size);
        CData memory;
        memory.Attach(static_cast<DWORD>(block.size()), block.empty() ? nullptr : block.data());
        CQB3FDZFile fromBlock;
        QB3FDZ_FUZZ_CHECK(fromBlock.Copy(&memory) == valid);
        if (valid) CheckBound(fromBlock, data, size);
        memory.Detach();   // the block is the vector's
    }
    return 0;
}

QB3FDZ_FUZZ_MENDING_MUTATOR(qb3fdz::fuzz::MendFdz)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
