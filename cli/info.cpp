// fdz info FILE: the head, units, channels in use and map entries of a configuration.
// Lines are formatted in GBK and converted to UTF-8 as they are printed. Columns that can
// hold Chinese text are padded by the width a terminal gives them (Col), not by bytes: GBK
// has two-byte characters that a terminal shows one column wide, such as "Ⅰ" and "°".
#include <cstdio>
#include <string>

#include <qb3fdz/codes.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "config/reason.h"
#include "platform/messages.h"

namespace fdz {
namespace {

using qb3fdz::CodeName;
using qb3fdz::CodeTable;
using qb3fdz::FieldText;
using qb3fdz::Format;
using qb3fdz::Tr;

// Terminal columns of one character: two for the East Asian wide and full-width ranges,
// none for combining marks, one for everything else (ambiguous ones included, as a UTF-8
// terminal shows them by default).
int Columns(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F)) return 0;
    // The ranges leave gaps on purpose of the count: U+303F, for one, lies between two of them and
    // so takes one column, like any other character not listed here.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
                      (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Terminal columns of a GBK text.
int DisplayWidth(const std::string& gbk) {
    // Columns judges code points, and GBK byte counts do not tell wide from narrow, so the text is
    // decoded by way of UTF-8.
    const std::string u = qb3fdz::GbkToUtf8(gbk);
    int width = 0;
    for (std::size_t i = 0; i < u.size();) {
        const unsigned char b = static_cast<unsigned char>(u[i]);
        // The lead byte alone gives the length, and the loop below adds six bits from each further
        // byte. For the bytes E4 B8 AD, n is 3 and c goes 0x4, 0x138, 0x4E2D, which Columns counts
        // as two.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // The second test keeps a sequence cut off at the end of the text from reading past it; i
        // then steps beyond the size and the outer loop ends.
        for (std::size_t k = 1; k < n && i + k < u.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(u[i + k]) & 0x3F);
        width += Columns(c);
        i += n;
    }
    return width;
}

// A GBK text padded with spaces to width terminal columns (left-aligned, never cut).
std::string Col(const std::string& gbk, int width) {
    const int w = DisplayWidth(gbk);
    // The comparison must come before the subtraction: a negative width - w would become a huge
    // size_t. A text that is too wide therefore stays whole and pushes the rest of its row to the
    // right.
    return w >= width ? gbk : gbk + std::string(static_cast<std::size_t>(width - w), ' ');
}

// Takes a finished GBK line without its line break. An empty text gives the blank line that sets
// the sections apart.
void Line(const std::string& gbk) {
    const std::string utf8 = qb3fdz::GbkToUtf8(gbk);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

// A code with its name, "101" or "5 Ia".
std::string Coded(CodeTable table, int code) {
    const std::string& name = CodeName(table, code);
    // A code with an empty name still shows its number, so an unknown value stays visible in the
    // table.
    return name.empty() ? std::to_string(code) : std::to_string(code) + " " + name;
}

// A number without trailing zeros.
std::string Num(double v) {
    // Four decimals are always written, so the loop stops at the decimal point at the latest and
    // never eats zeros of the whole part: 100 gives "100.0000", then "100.", then "100".
    std::string s = Format("%.4f", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value such as -0.00001 rounds to "-0.0000" and is stripped to "-0", which
    // is shown as plain 0.
    return s == "-0" ? "0" : s;
}

// What type2 means depends on type1, so each kind looks it up in its own table. Other kinds have
// no subtype and leave the column blank.
std::string SubtypeName(const UNIT1_STRUCT& u) {
    switch (u.type1) {
    case 2: return CodeName(CodeTable::LineKind, u.type2);
    // A type2 above 2 is looked up as 99, not as itself. PrintPrimary reads the same table at
    // byWinding + 2, so a type2 of 4 would otherwise get the name shown for a byWinding of 2.
    case 3: return CodeName(CodeTable::TrmKind, u.type2 <= 2 ? u.type2 : 99);
    case 5: return CodeName(CodeTable::ExciterKind, u.type2);
    default: return {};
    }
}

// The meaning of byPos comes from the kind of the primary unit that the secondary unit points to.
// If dwUnit1 finds no unit, or one of another kind, the name is empty and PrintSecondary shows the
// bare number.
std::string PositionName(CSCFFile& cfg, const UNIT2_STRUCT& u) {
    const UNIT1_STRUCT* p = cfg.GetUnit1(u.dwUnit1);
    if (!p) return {};
    if (p->type1 == 3) return CodeName(CodeTable::TrmPos, u.byPos);
    if (p->type1 == 4) return CodeName(CodeTable::GeneratorPos, u.byPos);
    return {};
}

std::string SideText(const char* label, const TRM_SIDE& s) {
    const char* conn = qb3fdz::TrmConnName(s.byConn);
    // The temporary from std::to_string lives until the end of this whole statement, so its
    // c_str() is valid inside Format; kept in a pointer before the call, it would dangle. With no
    // connection name, byConn 3, dRatedU 220 and byBranch 1 give "HV 3 220 kV x1".
    return Format("%s %s %s kV x%u", label, conn && *conn ? conn : std::to_string(s.byConn).c_str(),
                  Num(s.dRatedU).c_str(), static_cast<unsigned>(s.byBranch));
}

void PrintHead(CSCFFile& cfg, const std::string& path) {
    // The head is used without a null check, so the configuration must have been read successfully
    // first, as CmdInfo makes sure.
    const QB2FSCF_HEAD& h = *cfg.GetHead();
    Line(Format("Configuration  %s", path.c_str()));
    Line(Format("  Station      %s", FieldText(h.szStation).c_str()));
    Line(Format("  Recorder     %s (number %s, model %s)", FieldText(h.szRecorder).c_str(),
                FieldText(h.szCode).c_str(), FieldText(h.szType).c_str()));
    // Format works like printf and cannot convert its arguments, so each number is cast to exactly
    // the type its conversion reads.
    Line(Format("  Version      %s, recorder type %u, %s Hz, %d-bit samples, full scale %u",
                FieldText(h.szVersion).c_str(), static_cast<unsigned>(h.RType), Num(h.dFreq).c_str(),
                static_cast<int>(h.nADBits), static_cast<unsigned>(h.dwADFull)));
    Line(Format("  DSPs         %u analog (%u channels), %u digital (%u channels)", static_cast<unsigned>(h.byADSP),
                static_cast<unsigned>(h.wAChnlCount), static_cast<unsigned>(h.byDDSP),
                static_cast<unsigned>(h.wDChnlCount)));
    // Only the length is wanted here, not the data. Starting from 0 makes the line read 0 bytes if
    // the call leaves the variable alone.
    DWORD exLength = 0;
    cfg.GetExData(exLength);
    // The numbers given to GetCount select a table: 1, 2 and 12 are the ones PrintPrimary,
    // PrintSecondary and PrintMap list.
    Line(Format("  Contents     %u primary and %u secondary units, %u of %u analog and %u of %u digital "
                "channels in use, %u map entries, %u bytes of extra data",
                static_cast<unsigned>(cfg.GetCount(1)), static_cast<unsigned>(cfg.GetCount(2)),
                static_cast<unsigned>(cfg.GetUsedACCount()), static_cast<unsigned>(h.wAChnlCount),
                static_cast<unsigned>(cfg.GetUsedDCCount()), static_cast<unsigned>(h.wDChnlCount),
                static_cast<unsigned>(cfg.GetCount(12)), static_cast<unsigned>(exLength)));
}

void PrintPrimary(CSCFFile& cfg) {
    const int n = cfg.GetCount(1);
    // The table number and the type of the cast belong together: 1 goes with UNIT1_STRUCT, 2 with
    // UNIT2_STRUCT and 12 with U1U2CH_MAP. The compiler cannot check the pairing. With a count of
    // 0 the pointer is not followed.
    const auto* u = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1));
    Line("");
    Line(Format("Primary units (%d)", n));
    // The widths here must match those given to Col in the rows below. The headings are ASCII, so
    // printf padding is enough for them.
    Line(Format("  %6s  %-12s %-14s %s", "ID", "kind", "subtype", "name"));
    for (int i = 0; i < n; ++i) {
        const UNIT1_STRUCT& p = u[i];
        Line(Format("  %6u  %s %s %s", static_cast<unsigned>(p.ID), Col(Coded(CodeTable::UnitKind, p.type1), 12).c_str(),
                    Col(SubtypeName(p), 14).c_str(), FieldText(p.szName).c_str()));
        // Trm is read only for kind 3, whose details go on a second, indented line.
        if (p.type1 == 3) {
            const DEV_TRM& t = p.Trm;
            std::string line = Format("          %s, %s MVA, %s, %s", CodeName(CodeTable::TrmKind, t.byWinding + 2).c_str(),
                                      Num(t.dCapacity).c_str(), SideText("HV", t.HV).c_str(),
                                      SideText("LV", t.LV).c_str());
            // The MV side comes last because a unit with byWinding 2 leaves it out; any other
            // value shows it.
            if (t.byWinding != 2) line += ", " + SideText("MV", t.MV);
            if (t.bTASelfComp) line += ", CT self-compensating";
            Line(line);
        }
    }
}

void PrintSecondary(CSCFFile& cfg) {
    const int n = cfg.GetCount(2);
    const auto* u = static_cast<const UNIT2_STRUCT*>(cfg.GetUnit(2));
    Line("");
    Line(Format("Secondary units (%d)", n));
    Line(Format("  %6s  %-12s %7s  %-12s %5s  %-16s %s", "ID", "kind", "primary", "position", "code", "ratio", "name"));
    for (int i = 0; i < n; ++i) {
        const UNIT2_STRUCT& s = u[i];
        std::string ratio;
        // Kinds 1 and 2 show two rated values, so 600 and 5 give "600/5"; kinds 3 and 4 show a
        // single factor, such as "x20". For other kinds the column stays blank.
        if (s.type == 1 || s.type == 2) ratio = Num(s.dRated1) + "/" + Num(s.dRated2);
        else if (s.type == 3 || s.type == 4) ratio.append("x").append(Num(s.dDCRatio));
        // The number is kept beside the name because the name may be empty; the space then left at
        // the end vanishes in the padding of Col.
        const std::string pos = Format("%u %s", static_cast<unsigned>(s.byPos), PositionName(cfg, s).c_str());
        Line(Format("  %6u  %s %7u  %s %5u  %-16s %s", static_cast<unsigned>(s.ID),
                    Col(Coded(CodeTable::SecondaryKind, s.type), 12).c_str(), static_cast<unsigned>(s.dwUnit1),
                    Col(pos, 12).c_str(), static_cast<unsigned>(s.byCode), ratio.c_str(), FieldText(s.szName).c_str()));
    }
}

void PrintAnalog(CSCFFile& cfg) {
    const QB2FSCF_HEAD& h = *cfg.GetHead();
    Line("");
    Line(Format("Analog channels in use (%u of %u)", static_cast<unsigned>(cfg.GetUsedACCount()),
                static_cast<unsigned>(h.wAChnlCount)));
    Line(Format("  %4s  %-28s %-12s %-12s %6s %10s %10s", "no.", "name", "code", "type", "unit", "rated", "range"));
    // i is the channel's index in the configuration, counted from 0, and it is printed as it is.
    // Skipped channels therefore leave gaps in the numbering.
    for (int i = 0; i < h.wAChnlCount; ++i) {
        const CHNL_STRUCT* c = cfg.GetAChnl(i);
        if (!c || !c->bUsed) continue;
        std::string unit;
        CSCFFile::GetAChnlUnit(c->byType, &unit);
        // Drops the first and last byte. The size test leaves texts of up to two bytes alone; on
        // an empty one, substr(1) would throw.
        if (unit.size() > 2) unit = unit.substr(1, unit.size() - 2);   // "(V)" -> "V"
        // The "unit" column holds the number dwUnit2; the unit of measurement follows the rated
        // and range values instead.
        Line(Format("  %4d  %s %s %s %6u %10s %10s", i, Col(FieldText(c->szName), 28).c_str(),
                    Col(Coded(CodeTable::MeasCode, c->byCode), 12).c_str(),
                    Col(Coded(CodeTable::ChnlType, c->byType), 12).c_str(),
                    static_cast<unsigned>(c->dwUnit2), (Num(c->dRated) + " " + unit).c_str(),
                    (Num(c->dRange) + " " + unit).c_str()));
    }
}

void PrintDigital(CSCFFile& cfg) {
    const QB2FSCF_HEAD& h = *cfg.GetHead();
    Line("");
    Line(Format("Digital channels in use (%u of %u)", static_cast<unsigned>(cfg.GetUsedDCCount()),
                static_cast<unsigned>(h.wDChnlCount)));
    Line(Format("  %4s  %-28s %-16s %6s", "no.", "name", "function", "unit"));
    // Works like the loop in PrintAnalog, but a digital channel has no type, rated value or range
    // to show.
    for (int i = 0; i < h.wDChnlCount; ++i) {
        const CHNL_STRUCT* c = cfg.GetDChnl(i);
        if (!c || !c->bUsed) continue;
        Line(Format("  %4d  %s %s %6u", i, Col(FieldText(c->szName), 28).c_str(),
                    Col(Coded(CodeTable::MeasCode, c->byCode), 16).c_str(), static_cast<unsigned>(c->dwUnit2)));
    }
}

// These names are ASCII, so PrintMap can pad them with %-30s; the longest, "5 zero-sequence
// differential", takes 28 columns. A longer name needs a wider column there and in the heading.
const char* KindName(WORD kind) {
    switch (kind) {
    case 1: return "bus voltage";
    case 2: return "line current";
    case 3: return "longitudinal differential";
    case 4: return "per-side differential";
    case 5: return "zero-sequence differential";
    default: return "";
    }
}

void PrintMap(CSCFFile& cfg) {
    const int n = cfg.GetCount(12);
    const auto* m = static_cast<const U1U2CH_MAP*>(cfg.GetUnit(12));
    Line("");
    Line(Format("Map entries (%d)", n));
    Line(Format("  %7s  %7s  %5s  %-30s %-8s %8s  %7s", "channel", "primary", "code", "kind", "phase", "polarity",
                "unit"));
    for (int i = 0; i < n; ++i) {
        const U1U2CH_MAP& e = m[i];
        // Only the phase goes through Col, as its name comes from a code table; the other columns
        // are numbers or ASCII.
        Line(Format("  %7u  %7u  %5u  %-30s %s %8u  %7u", static_cast<unsigned>(e.wAChnl),
                    static_cast<unsigned>(e.dwUnit1), static_cast<unsigned>(e.wCode),
                    (std::to_string(e.wKind) + " " + KindName(e.wKind)).c_str(),
                    Col(Coded(CodeTable::MeasCode, e.byPhase), 8).c_str(), static_cast<unsigned>(e.byPolarity),
                    static_cast<unsigned>(e.dwUnit2)));
    }
}

}  // namespace

int CmdInfo(const Call& call) {
    // Operand 0 exists only if the command's description asks for at least one, which Call::Parse
    // checks before the command runs.
    const std::string& path = call.Operands()[0];
    CSCFFile cfg;
    // The whole file is read before anything is printed, so a failure leaves standard output empty
    // and only the reason goes to standard error.
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(cfg, path); !why.ok()) {
        std::fprintf(stderr, Tr("fdz info: %s: %s\n"), path.c_str(), qb3fdz::config::Describe(why).c_str());
        return 1;
    }
    PrintHead(cfg, path);
    PrintPrimary(cfg);
    PrintSecondary(cfg);
    PrintAnalog(cfg);
    PrintDigital(cfg);
    PrintMap(cfg);
    // Output may still sit in the buffer. Flushing it here lets a write that fails at this point,
    // on a full disk for example, turn into exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace fdz
