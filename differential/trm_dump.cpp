// Readable reports of the transformer differential records, so that an engineer can check
// the computed defaults against the transformer and CT data they came from. GBK lines.
#include <qb3fdz/scffile.h>

#include <ostream>

#include <qb3fdz/codes.h>
#include <qb3fdz/text.h>

namespace {

using qb3fdz::FieldText;
using qb3fdz::Format;

// Each line ends with an end of line that also flushes.
void Line(std::ostream& out, const std::string& text) { out << text << std::endl; }

// Name of a transformer's use (type2): only the three uses have one.
const std::string& UseName(int type2) {
    static const std::string kNone;
    return type2 >= 0 && type2 <= 2 ? qb3fdz::CodeName(qb3fdz::CodeTable::TrmKind, type2) : kNone;
}

// Name of a winding code: 1, 2 and 3 are named by rows 3..5 of the transformer kinds;
// any other code has no name.
const std::string& WindingName(int winding) {
    static const std::string kNone;
    return winding >= 1 && winding <= 3 ? qb3fdz::CodeName(qb3fdz::CodeTable::TrmKind, winding + 2)
                                        : kNone;
}

// The three lines of a side block, with that side's formats.
struct SideFormats {
    const std::string& ratedU;
    const std::string& branches;
    const std::string& type;
};

void SideLines(std::ostream& out, const SideFormats& f, const TRM_SIDE& side) {
    Line(out, Format(f.ratedU.c_str(), side.dRatedU));
    Line(out, Format(f.branches.c_str(), unsigned{side.byBranch}));
    Line(out, Format(f.type.c_str(), qb3fdz::TrmConnName(side.byConn)));
}

// The transformer block; the medium-voltage lines are left out when withMV is false.
void UnitBlock(std::ostream& out, const UNIT1_STRUCT& u, bool withMV) {
    const DEV_TRM& t = u.Trm;
    Line(out, Format("\tDEV_TRM.ID - szName = %lu - %s", static_cast<unsigned long>(u.ID),
                     FieldText(u.szName).c_str()));
    Line(out, Format("\tDEV_TRM.type1 = %d, %s", int{u.type1},
                     qb3fdz::CodeName(qb3fdz::CodeTable::UnitKind, u.type1).c_str()));
    Line(out, Format("\tDEV_TRM.type2 = %d, %s", int{u.type2}, UseName(u.type2).c_str()));
    Line(out, Format(GBK("\tDEV_TRM.额定容量 = %.2f(MVA)").c_str(), t.dCapacity));
    Line(out, Format(GBK("\tDEV_TRM.绕组数 = %u, %s").c_str(), unsigned{t.byWinding},
                     WindingName(t.byWinding).c_str()));
    Line(out, Format(GBK("\tDEV_TRM.TA是否自补偿 = %u").c_str(), unsigned{t.bTASelfComp}));
    SideLines(out, {GBK("\tDEV_TRM.高压侧.一次额定电压 = %.2f(KV)"), GBK("\tDEV_TRM.高压侧.分支数 = %u"),
                    GBK("\tDEV_TRM.高压侧.type = %s")}, t.HV);
    if (withMV)
        SideLines(out, {GBK("\tDEV_TRM.中压侧.一次额定电压 = %.2f(KV)"), GBK("\tDEV_TRM.中压侧.分支数 = %u"),
                        GBK("\tDEV_TRM.中压侧.type = %s")}, t.MV);
    SideLines(out, {GBK("\tDEV_TRM.低压侧.一次额定电压 = %.2f(KV)"), GBK("\tDEV_TRM.低压侧.分支数 = %u"),
                    GBK("\tDEV_TRM.低压侧.type = %s")}, t.LV);
}

// The per-branch lines common to the three records; the matrix line belongs to the
// longitudinal record only (mtx null otherwise).
template <class Branch>
void BranchLines(CSCFFile& scf, std::ostream& out, const std::string& prefix, int number,
                 const Branch& b, const signed char* mtx) {
    Line(out, Format("%sK[%d]", prefix.c_str(), number));
    if ((b.Flag & 7) == 7) {
        // A channel byte that names no channel of the configuration reads as an unnamed
        // channel without a CT, never as a channel record.
        const CHNL_STRUCT* ia = scf.GetAChnl(b.IA_Chnl);
        const UNIT2_STRUCT* ct = ia ? scf.GetUnit2(ia) : nullptr;
        Line(out, Format("\tTA = %s", ct ? FieldText(ct->szName).c_str() : ""));
        Line(out, Format(GBK("\tTA变比 = %.2f(A) : %.2f(A) = %.2f").c_str(), ct ? ct->dRated1 : 0.0,
                         ct ? ct->dRated2 : 0.0, ct ? ct->dRatio : 0.0));
        Line(out, Format(GBK("\tTA极性端位置 = %d").c_str(), (b.Flag & 0xF0) == 0xF0 ? -1 : 1));
        const struct { const char* label; BYTE ch; } phases[3] = {
            {"\tIA_Chnl = %d : %s", b.IA_Chnl}, {"\tIB_Chnl = %d : %s", b.IB_Chnl},
            {"\tIC_Chnl = %d : %s", b.IC_Chnl}};
        for (const auto& p : phases) {
            const CHNL_STRUCT* c = scf.GetAChnl(p.ch);
            Line(out, Format(p.label, p.ch + 1, c ? FieldText(c->szName).c_str() : ""));
        }
    }
    Line(out, Format(GBK("\t平衡系数 = %.6f").c_str(), static_cast<double>(b.fK)));
    if (mtx) Line(out, Format(GBK("\t补偿矩阵 = [%d, %d, %d]").c_str(), int{mtx[0]}, int{mtx[1]}, int{mtx[2]}));
}

void MaskLines(std::ostream& out, const std::string& prefix, WORD mska, WORD mskb,
               const std::string& startLabel, float start) {
    Line(out, "");
    Line(out, GBK("--------------------用户定值表--------------------"));
    Line(out, Format("%sMSKA = 0x%04x", prefix.c_str(), unsigned{mska}));
    Line(out, Format("%sMSKB = 0x%04x", prefix.c_str(), unsigned{mskb}));
    Line(out, Format("%s%s = %.6f(A)", prefix.c_str(), startLabel.c_str(), static_cast<double>(start)));
}

void CwDump(CSCFFile& scf, std::ostream& out, const QB3C_FDZ_TRM_Idcw& rec, const std::string& header,
            const std::string& prefix, const std::string& startLabel) {
    Line(out, header);
    Line(out, Format("%sUID = %lu", prefix.c_str(), static_cast<unsigned long>(rec.UID)));
    if (UNIT1_STRUCT* u = scf.GetUnit1(rec.UID)) UnitBlock(out, *u, true);
    Line(out, "");
    Line(out, GBK("--------------------分支参数表--------------------"));
    for (int i = 1; i <= 5; ++i) BranchLines(scf, out, prefix, i, rec.K[i - 1], nullptr);
    MaskLines(out, prefix, rec.MSKA, rec.MSKB, startLabel, rec.fStart);
}

}  // namespace

// Stream errors are ignored, and a stream that reports them by exceptions does not make
// the dump throw.
void CSCFFile::TrmFdzId_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Id* rec) {
    if (!rec) return;
    try {
        const std::string prefix = "QB3C_FDZ_TRM_Id.";
        Line(out, GBK("[SCFF_DEBUG_INFO 变压器纵向电流差动默认定值]"));
        Line(out, Format("%sUID = %lu", prefix.c_str(), static_cast<unsigned long>(rec->UID)));
        if (UNIT1_STRUCT* u = GetUnit1(rec->UID)) UnitBlock(out, *u, u->Trm.byWinding != 2);
        Line(out, "");
        Line(out, GBK("--------------------分支参数表--------------------"));
        for (int i = 1; i <= 7; ++i) BranchLines(*this, out, prefix, i, rec->K[i - 1], rec->K[i - 1].Mtx);
        MaskLines(out, prefix, rec->MSKA, rec->MSKB, GBK("纵向差动电流启动定值"), rec->fStart);
    } catch (...) {
    }
}

void CSCFFile::TrmFdzIdcw_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Idcw* rec) {
    if (!rec) return;
    try {
        CwDump(*this, out, *rec, GBK("[SCFF_DEBUG_INFO 变压器分侧电流差动默认定值]"), "QB3C_FDZ_TRM_Idcw.",
               GBK("分侧差动电流启动定值"));
    } catch (...) {
    }
}

void CSCFFile::TrmFdzIdo_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Ido* rec) {
    if (!rec) return;
    try {
        CwDump(*this, out, *rec, GBK("[SCFF_DEBUG_INFO 变压器零序电流差动默认定值]"), "QB3C_FDZ_TRM_Ido.",
               GBK("零序差动电流启动定值"));
    } catch (...) {
    }
}
