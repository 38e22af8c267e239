// The settings list: the control parameter, the analog-channel criteria and the transformer
// longitudinal-differential elements of a settings record, as headings and items.
#include <qb3fdz/settings_list.h>

#include <ctime>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

namespace qb3fdz {

namespace {

constexpr WORD kAnalogCriteria = 0x0F0F;
constexpr int kAnalogEntries = 96;

const std::string& Indent() {
    static const std::string indent = "    ";
    return indent;
}

// "退出" for an available criterion that is switched off.
std::string OffItem(const std::string& name) {
    return Format(GBK("%s%s%-20s：退出").c_str(), Indent().c_str(), Indent().c_str(), name.c_str());
}

void AddChannel(std::vector<std::string>& lines, int i, const FDZ_AC_STRUCT& ac,
                const CHNL_STRUCT* channel) {
    // The listed criteria, in the list's order.
    constexpr int kListedBits[] = {0, 1, 2, 8, 3, 9};
    const std::string name = channel ? FieldText(channel->szName) : std::string();
    lines.push_back(Format("@2%s%2d. %s", Indent().c_str(), i + 1, name.c_str()));
    for (const int k : kListedBits) {
        const CriterionInfo& c = *AcCriterion(k);
        const WORD bit = static_cast<WORD>(1u << k);
        // The enable bit decides first: a switched-on value is listed even when the
        // availability bit is missing.
        if (ac.MSKB & bit) {
            const std::string suffix = UnitSuffix(UnitSymbol(c.unit, ac.Dim));
            lines.push_back(Format(GBK("%s%s%-20s：%.2f%s").c_str(), Indent().c_str(), Indent().c_str(),
                                   c.listText.c_str(), double(ac.fVal[k]), suffix.c_str()));
        } else if (ac.MSKA & bit) {
            lines.push_back(OffItem(c.listText));
        }
    }
}

}  // namespace

PrintTime LocalPrintTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    PrintTime t;
    if (!localtime_r(&now, &local)) return t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

std::vector<std::string> BuildSettingsList(CQB3FDZFile& file) {
    std::vector<std::string> lines;
    const QB3_FDZ* fdz = file.FDZFile();
    CSCFFile* scf = file.SCFFile();
    if (!fdz || !scf) return lines;

    lines.push_back(GBK("@0·控制参数"));
    // Unsigned: a stored frequency beyond 2^31 must not print as a negative number.
    lines.push_back(Format(GBK("%s%-20s：%u(Hz)").c_str(), Indent().c_str(),
                           FindCriterion(Section::CR, "cont_freq")->listText.c_str(), unsigned(fdz->nContFreq)));

    lines.push_back(GBK("@0 ·模拟量通道启动定值"));
    const int channels = scf->GetCount(3);
    for (int i = 0; i < channels && i < kAnalogEntries; ++i) {
        const FDZ_AC_STRUCT& ac = fdz->AC[i];
        if (!(ac.MSKA & kAnalogCriteria)) continue;
        AddChannel(lines, i, ac, scf->GetAChnl(i));
    }

    const std::string& startName = FindCriterion(Section::TRM, "start")->listText;
    for (int k = 0; k < 2; ++k) {
        const QB3C_FDZ_TRM_Id& trm = fdz->Trm_Id[k];
        if (!(trm.MSKA & 1)) continue;
        const UNIT1_STRUCT* unit = trm.UID != 0 ? scf->GetUnit1(trm.UID) : nullptr;
        if (unit)
            lines.push_back(Format(GBK("@0 ·%s纵向电流差动定值").c_str(),
                                   FieldText(unit->szName).c_str()));
        else
            lines.push_back(Format(GBK("@0 ·第 %d 组主变纵向电流差动定值").c_str(), k + 1));
        if (trm.MSKB & 1)
            lines.push_back(Format(GBK("%s%s%-20s：%.3f(A)").c_str(), Indent().c_str(),
                                   Indent().c_str(), startName.c_str(), double(trm.fStart)));
        else
            lines.push_back(OffItem(startName));
    }
    return lines;
}

}  // namespace qb3fdz
