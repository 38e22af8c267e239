// The settings list built from a fuzzed settings record and a fuzzed configuration, and the
// bulk operations a host may run over them (defaults, clearing, enabling). The input is the
// 6028-byte record followed by the configuration (any format); a record that fails the
// load check is mended in the fields the check looks at, so that the list always runs.
#include <cstring>

#include <qb3fdz/text.h>

#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

namespace {

bool Bind(CQB3FDZFile& file, const QB3_FDZ& stored) {
    CData block;
    return block.Alloc(sizeof stored) && block.PutData(&stored, sizeof stored, 0, 1) && file.Copy(&block) &&
           file.FDZFile() != nullptr;
}

// The fields of the load check set to accepted values; every other byte stays.
void Mend(QB3_FDZ& r) {
    std::memcpy(r.szMagic, "QB3XFDZFILE", 12);
    if (r.wVersion < 5628) r.wVersion = 5628;
    r.nADSP = 1 + r.nADSP % 6;
    r.nDDSP = 1 + r.nDDSP % 8;
    r.nContFreq = 0;
}

void CheckList(const std::vector<std::string>& lines) {
    QB3FDZ_FUZZ_CHECK(lines.size() >= 3, "the list lacks its fixed lines");
    QB3FDZ_FUZZ_CHECK(lines[0] == GBK("@0·控制参数") && lines[2] == GBK("@0 ·模拟量通道启动定值"));
    for (const std::string& l : lines) QB3FDZ_FUZZ_CHECK(l.find('\0') == std::string::npos, "a NUL inside a line");
    // At most a heading and six items per analog entry, two lines per differential group.
    QB3FDZ_FUZZ_CHECK(lines.size() <= 3 + 96 * 7 + 2 * 2, "more lines than the record can give");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QB3_FDZ stored;
    std::memset(&stored, 0, sizeof stored);
    std::memcpy(&stored, data, size < sizeof stored ? size : sizeof stored);
    const std::uint8_t* cfgBytes = size > sizeof stored ? data + sizeof stored : nullptr;
    const std::size_t cfgSize = size > sizeof stored ? size - sizeof stored : 0;

    CQB3FDZFile file;
    (void)ReadFromMemory(*file.SCFFile(), cfgBytes ? cfgBytes : data, cfgSize);
    QB3FDZ_FUZZ_CHECK(qb3fdz::BuildSettingsList(file).empty(), "a list without a bound record");
    if (!Bind(file, stored)) {
        Mend(stored);
        QB3FDZ_FUZZ_CHECK(Bind(file, stored), "a mended record does not bind");
    }

    const std::vector<std::string> first = qb3fdz::BuildSettingsList(file);
    CheckList(first);
    QB3FDZ_FUZZ_CHECK(qb3fdz::BuildSettingsList(file) == first, "building twice gives other lines");

    // What the window's commands do to the working record, each followed by the list again.
    file.EnableAC();
    file.EnableTrm_Id();
    CheckList(qb3fdz::BuildSettingsList(file));
    file.Empty();
    CheckList(qb3fdz::BuildSettingsList(file));
    file.Enable();
    file.Default();
    CheckList(qb3fdz::BuildSettingsList(file));
    file.InitTrm_Id(0, 1);
    file.InitTrm_Id(1, 0xFFFFFFFF);
    CheckList(qb3fdz::BuildSettingsList(file));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
