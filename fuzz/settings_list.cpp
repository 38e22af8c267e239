// The settings list built from a fuzzed settings record and a fuzzed configuration, and the
// bulk operations a host may run over them (defaults, clearing, enabling). The input is the
// 6028-byte record followed by the configuration (any format); a record that fails the
// load check is mended in the fields the check looks at, so that the list always runs.
// The list is also paginated and drawn, titled with the configuration's names, on a device
// that only counts.
#include <cstring>

#include <qb3fdz/text.h>

#include "fuzz/fuzz_support.h"
#include "printing/core/layout.h"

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

class CountingDC : public qb3fdz::printing::PrintDC {
public:
    qb3fdz::printing::DeviceMetrics Metrics() const override { return {2100, 2970, 50, 50, 2000, 2870}; }
    void SelectFont(const qb3fdz::printing::FontSpec&) override {}
    void SetPen(int) override {}
    void TextOut(LONG, LONG, const std::string& gbk, UINT) override { texts += gbk.empty() ? 0 : 1; }
    void Line(LONG, LONG, LONG, LONG) override {}
    void Rectangle(const qb3fdz::printing::PrintRect&) override {}
    long texts = 0;
};

void PrintList(CQB3FDZFile& file, const std::vector<std::string>& lines) {
    using namespace qb3fdz::printing;
    CountingDC dc;
    const PrintRect page = PageRect(dc.Metrics());
    const std::vector<DWORD> index = PaginateList(lines, page);
    QB3FDZ_FUZZ_CHECK(index.size() >= 2 && index.front() == 0 && index.back() == lines.size(), "a broken sheet index");
    for (std::size_t i = 1; i < index.size(); ++i) QB3FDZ_FUZZ_CHECK(index[i - 1] < index[i] || lines.empty());
    const QB2FSCF_HEAD* h = file.SCFFile()->GetHead();
    ListSheetTexts texts{GBK("单位"), ListTitle(qb3fdz::FieldText(h->szStation), qb3fdz::FieldText(h->szRecorder)),
                         qb3fdz::LocalPrintTime()};
    for (std::size_t sheet = 1; sheet < index.size(); ++sheet)
        DrawListSheet(dc, page, lines, index, static_cast<int>(sheet), texts);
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
    PrintList(file, first);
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
    const std::vector<std::string> last = qb3fdz::BuildSettingsList(file);
    CheckList(last);
    PrintList(file, last);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
