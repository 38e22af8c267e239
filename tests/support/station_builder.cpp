/*
 * Builds station configurations for tests directly in a CSCFFile. Units are saved first and return
 * their IDs, which link lines to buses, secondary units to primary ones, and channels and map
 * entries to both. The DSP counts come before the channels, because they set the channel counts. A
 * failed step aborts the program, so callers chain calls without checking results. SmallStation
 * and BuildLargest are two ready stations made this way, and FillUninterpreted then marks bytes of
 * a finished one without touching its texts or links.
 */
#include "support/station_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <qb3fdz/codes.h>
#include <qb3fdz/text.h>

namespace qb3fdz::test {
namespace {

// Does not return, so the code after a failed check can rely on the step having worked.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "StationBuilder: %s\n", what);
    std::abort();
}

// Channel type by measurement code.
BYTE ChannelType(BYTE code) {
    // A code that matches none of these tests, such as 41, gives type 0. Digital channels do not
    // come through here; DChnl sets their type itself.
    if ((code >= 1 && code <= 4) || code == 9 || code == 35) return 1;
    if ((code >= 5 && code <= 8) || code == 10 || code == 36) return 2;
    if (code == 16) return 3;
    if (code == 24) return 4;
    if (code == 32) return 5;
    return 0;
}

// Leaves the text and its NUL alone and fills the rest of the field; a field without a NUL is left
// unchanged. Setting the lowest bit keeps every filler byte nonzero. With "PT" in 8 bytes and p at
// 4, bytes 3 to 7 become 5, 5, 7, 7, 9. p moves on for the next field.
template <std::size_t N> void FillAfterNul(char (&field)[N], BYTE& p) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    for (std::size_t i = n + 1; i < N; ++i) field[i] = static_cast<char>(p++ | 0x01);
}

void FillBytes(BYTE* bytes, std::size_t n, BYTE& p) {
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(p++ | 0x01);
}

}  // namespace

// Keeps a reference, so cfg must outlive the builder. Whatever cfg held before is dropped.
StationBuilder::StationBuilder(CSCFFile& cfg) : m_cfg(cfg) {
    m_cfg.Empty();
    SetFieldText(m_cfg.GetHead()->szVersion, "2.00");
}

// Sets the counts to full use of the DSPs: Dsps(1, 1) gives 16 analog and 32 digital channels. A
// call after Counts therefore overwrites a smaller count.
StationBuilder& StationBuilder::Dsps(BYTE analog, BYTE digital) {
    if (!m_cfg.SetDSPCount(analog, digital)) Fail("SetDSPCount failed");
    return Counts(static_cast<WORD>(16 * analog), static_cast<WORD>(32 * digital));
}

// Checks against the DSP counts in the head, so Dsps has to come first.
StationBuilder& StationBuilder::Counts(WORD analog, WORD digital) {
    QB2FSCF_HEAD* h = m_cfg.GetHead();
    if (analog > 16 * h->byADSP || digital > 32 * h->byDDSP) Fail("channel count beyond the DSPs");
    h->wAChnlCount = analog;
    h->wDChnlCount = digital;
    return *this;
}

StationBuilder& StationBuilder::Station(const std::string& station, const std::string& recorder) {
    SetFieldText(m_cfg.GetHead()->szStation, Utf8ToGbk(station));
    SetFieldText(m_cfg.GetHead()->szRecorder, Utf8ToGbk(recorder));
    return *this;
}

StationBuilder& StationBuilder::RType(WORD rtype) {
    m_cfg.GetHead()->RType = rtype;
    return *this;
}

// The unit goes in with ID 0, and the ID returned is the one found in u after SaveUnit.
DWORD StationBuilder::Unit1(BYTE type1, BYTE type2, const std::string& name) {
    UNIT1_STRUCT u;
    std::memset(&u, 0, sizeof u);
    u.type1 = type1;
    u.type2 = type2;
    SetFieldText(u.szName, Utf8ToGbk(name));
    if (!m_cfg.SaveUnit(u)) Fail("SaveUnit (primary) failed");
    return u.ID;
}

DWORD StationBuilder::Bus(const std::string& name, double kV) {
    const DWORD id = Unit1(1, 0, name);
    // The rating is written into the stored unit, looked up by its new ID, because Unit1 knows
    // only types and name. A bus has its rated kV in the first 8 bytes of Rating, while Line uses
    // the 8 bytes after them.
    UNIT1_STRUCT* u = m_cfg.GetUnit1(id);
    std::memcpy(u->Rating, &kV, sizeof kV);
    return id;
}

DWORD StationBuilder::Line(const std::string& name, DWORD bus, double ratedA, BYTE type2) {
    const DWORD id = Unit1(2, type2, name);
    UNIT1_STRUCT* u = m_cfg.GetUnit1(id);
    std::memcpy(u->Rating + 8, &ratedA, sizeof ratedA);
    std::memcpy(u->byKind, &bus, sizeof bus);   // the bus the line hangs on
    return id;
}

DWORD StationBuilder::Transformer(const std::string& name, const TrmSpec& s) {
    const DWORD id = Unit1(3, s.type2, name);
    DEV_TRM& t = m_cfg.GetUnit1(id)->Trm;
    t.dCapacity = s.mva;
    t.byWinding = s.winding;
    auto side = [](TRM_SIDE& d, const TrmSide& v) {
        d.byConn = v.conn;
        d.dRatedU = v.kV;
        d.byBranch = v.branches;
    };
    side(t.HV, s.hv);
    side(t.MV, s.mv);
    side(t.LV, s.lv);
    t.bTASelfComp = s.selfComp ? 1 : 0;
    return id;
}

DWORD StationBuilder::Unit2(BYTE type, DWORD unit1, const std::string& name, BYTE pos, BYTE code,
                            double rated1, double rated2) {
    UNIT2_STRUCT u;
    std::memset(&u, 0, sizeof u);
    u.type = type;
    SetFieldText(u.szName, Utf8ToGbk(name));
    u.dwUnit1 = unit1;
    u.byPos = pos;
    u.byCode = code;
    // Only these two types carry ratings; for others both arguments are ignored and the fields
    // stay 0. A 600 to 5 unit gets ratio 120, and a zero second rating gives ratio 0 instead of a
    // division by zero.
    if (type == 1 || type == 2) {
        u.dRated1 = rated1;
        u.dRated2 = rated2;
        u.dRatio = rated2 != 0 ? rated1 / rated2 : 0;
    }
    if (!m_cfg.SaveUnit(u)) Fail("SaveUnit (secondary) failed");
    return u.ID;
}

CHNL_STRUCT StationBuilder::LinkedChannel(DWORD unit2, BYTE code, const std::string& name) {
    CHNL_STRUCT c;
    std::memset(&c, 0, sizeof c);
    const UNIT2_STRUCT* u2 = m_cfg.GetUnit2(unit2);
    // A given name wins; otherwise the name is the unit's name, a space and the name of the
    // measurement code. If the unit is not found, the name stays empty and the primary types stay
    // 0, but the channel still stores the ID.
    if (!name.empty())
        SetFieldText(c.szName, Utf8ToGbk(name));
    else if (u2)
        SetFieldText(c.szName, FieldText(u2->szName) + " " + CodeName(CodeTable::MeasCode, code));
    c.bUsed = 1;
    c.dwUnit2 = unit2;
    if (const UNIT1_STRUCT* u1 = u2 ? m_cfg.GetUnit1(u2->dwUnit1) : nullptr) {
        c.byU1Type = u1->type1;
        c.byU1Type2 = u1->type2;
    }
    c.byCode = code;
    return c;
}

StationBuilder& StationBuilder::AChnl(int index, DWORD unit2, BYTE code, double rated, double range,
                                      const std::string& name) {
    CHNL_STRUCT c = LinkedChannel(unit2, code, name);
    c.byType = ChannelType(code);
    c.dGain = 1.0;
    c.dRated = rated;
    c.dRange = range;
    if (!m_cfg.SetAChnl(index, &c)) Fail("SetAChnl: index out of range");
    return *this;
}

// Puts the codes on consecutive channels from first on: Phases(8, hv, {5, 6, 7}) fills channels 8,
// 9 and 10 and leaves 11 as it was.
StationBuilder& StationBuilder::Phases(int first, DWORD unit2, std::initializer_list<BYTE> codes, double rated,
                                       double range) {
    int i = first;
    for (BYTE code : codes) AChnl(i++, unit2, code, rated, range);
    return *this;
}

StationBuilder& StationBuilder::DChnl(int index, DWORD unit2, BYTE code, const std::string& name) {
    CHNL_STRUCT c = LinkedChannel(unit2, code, name);
    c.byType = 6;
    if (!m_cfg.SetDChnl(index, &c)) Fail("SetDChnl: index out of range");
    return *this;
}

StationBuilder& StationBuilder::Map(WORD achnl, WORD code, WORD kind, BYTE phase, DWORD unit1, DWORD unit2,
                                    BYTE polarity) {
    U1U2CH_MAP e;
    std::memset(&e, 0, sizeof e);
    e.wAChnl = achnl;
    e.wCode = code;
    e.wKind = kind;
    e.byPhase = phase;
    e.byPolarity = polarity;
    e.dwUnit1 = unit1;
    e.dwUnit2 = unit2;
    if (!m_cfg.SaveU1U2CHMap(e)) Fail("SaveU1U2CHMap failed");
    return *this;
}

void SmallStation(CSCFFile& cfg, WORD rtype) {
    StationBuilder b(cfg);
    b.Dsps(1, 1).RType(rtype);
    const DWORD bus = b.Bus("Ⅰ母", 110);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 110000, 100);
    const DWORD line = b.Line("一线", bus, 600);
    const DWORD ct = b.Ct(line, "一线CT", 600, 5);
    TrmSpec params;
    params.winding = 2;
    const DWORD trm = b.Transformer("1#主变", params);
    const DWORD hv = b.Ct(trm, "高压侧CT", 300, 5, 0);
    const DWORD lv = b.Ct(trm, "低压侧CT", 3000, 5, 1);
    b.Phases(0, pt, {1, 2, 3, 4}, 57.74, 120);
    b.Phases(4, ct, {5, 6, 7, 8}, 5, 100);
    b.Phases(8, hv, {5, 6, 7}, 5, 100);
    // Starts at 12 because each group of four channels begins at a multiple of 4; channel 11 stays
    // unset.
    b.Phases(12, lv, {5, 6, 7}, 5, 100);
    b.DChnl(0, ct, 41).DChnl(1, hv, 59);
    // Comes last, when all units and channels of the station are stored.
    cfg.Update();
}

// Ends with 150 primary units, 300 secondary units, 96 analog channels, 256 digital channels and
// 400 map entries. The primary units are made first, since the secondary units need their IDs.
void BuildLargest(CSCFFile& cfg) {
    StationBuilder b(cfg);
    b.Dsps(6, 8);
    DWORD busPt[30], lineCt[100], trmCt[20];
    DWORD bus[30], line[100], trm[20];
    char name[64];
    for (int i = 0; i < 30; ++i) {
        std::snprintf(name, sizeof name, "母线%d", i + 1);
        bus[i] = b.Bus(name, 220);
    }
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "线路%d", i + 1);
        // The 100 lines are spread over the 30 buses in turn, so line index 30 hangs on bus index
        // 0 again.
        line[i] = b.Line(name, bus[i % 30], 1200);
    }
    TrmSpec auto3;
    auto3.winding = 1;
    for (int i = 0; i < 20; ++i) {
        std::snprintf(name, sizeof name, "%d#主变", i + 1);
        trm[i] = b.Transformer(name, auto3);
    }
    for (int i = 0; i < 30; ++i) {
        busPt[i] = b.Pt(bus[i], "PT", 220000, 100, 0, 101);
        b.Pt(bus[i], "PT2", 220000, 100, 1, 101);
    }
    for (int i = 0; i < 100; ++i) {
        lineCt[i] = b.Ct(line[i], "CT", 1200, 5, 0, 111);
        b.Ct(line[i], "CT2", 1200, 5, 1, 112);
    }
    for (int i = 0; i < 20; ++i) {
        trmCt[i] = b.Ct(trm[i], "HV CT", 600, 5, 0, 140);
        b.Ct(trm[i], "LV CT", 3000, 5, 1, 150);
    }
    // 24 channel groups: even groups are the voltages of buses 0..11, odd groups the
    // currents of lines 0..11.
    for (int g = 0; g < 24; ++g) {
        if (g % 2 == 0)
            b.Phases(4 * g, busPt[g / 2], {1, 2, 3, 4}, 57.74, 120);
        else
            b.Phases(4 * g, lineCt[g / 2], {5, 6, 7, 8}, 5, 100);
    }
    // Lines and codes repeat at different lengths, 100 and 23, with codes from 41 to 63. Channel
    // 255 belongs to line index 55 and has code 41 + 2 = 43.
    for (int d = 0; d < 256; ++d) b.DChnl(d, lineCt[d % 100], static_cast<BYTE>(41 + d % 23));
    // These two lambdas find the channel the group loop gave to a unit and phase, and must change
    // together with it. Only 12 units of each kind have channels, so the index wraps: voltage(13,
    // 2) is 8 + 1 = 9, in the group of bus index 1, and current(13, 6) is 12 + 1 = 13.
    auto voltage = [](int unit, BYTE phase) { return static_cast<WORD>(4 * (2 * (unit % 12)) + phase - 1); };
    auto current = [](int unit, BYTE phase) { return static_cast<WORD>(4 * (2 * (unit % 12) + 1) + phase - 5); };
    for (int i = 0; i < 30; ++i)
        for (BYTE ph = 1; ph <= 4; ++ph) b.Map(voltage(i, ph), 101, 1, ph, bus[i], busPt[i]);
    for (int i = 0; i < 100; ++i)
        for (BYTE ph = 5; ph <= 6; ++ph) b.Map(current(i, ph), 111, 2, ph, line[i], lineCt[i]);
    // Transformers have no channels of their own here, so their entries point at the current
    // channels of the lines. Two kinds with two phases for 20 units make 80 entries, after 120 for
    // the buses and 200 for the lines.
    for (int i = 0; i < 20; ++i)
        for (WORD kind = 3; kind <= 4; ++kind)
            for (BYTE ph = 5; ph <= 6; ++ph) b.Map(current(i, ph), 140, kind, ph, trm[i], trmCt[i]);
}

// Call it on a finished configuration: it walks the units and channels present now, and a text set
// later would not clear the filler behind it. One counter runs through everything, so the same
// seed and station give the same bytes, and reordering the steps changes them.
void FillUninterpreted(CSCFFile& cfg, BYTE seed) {
    BYTE p = seed;
    QB2FSCF_HEAD* h = cfg.GetHead();
    FillAfterNul(h->szFlag, p);
    FillAfterNul(h->szVersion, p);
    FillAfterNul(h->szType, p);
    FillAfterNul(h->szStation, p);
    FillAfterNul(h->szCode, p);
    FillAfterNul(h->szRecorder, p);
    FillBytes(h->reserved, sizeof h->reserved, p);

    auto* u1 = static_cast<UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int i = 0; i < cfg.GetCount(1); ++i) {
        UNIT1_STRUCT& u = u1[i];
        FillAfterNul(u.szName, p);
        // What is filled depends on the unit type: a transformer keeps its ratings and windings
        // and only its reserved areas are marked.
        if (u.type1 == 3) {
            FillBytes(u.Trm.reserved1, sizeof u.Trm.reserved1, p);
            FillBytes(&u.Trm.reserved2, 1, p);
            for (TRM_SIDE* s : {&u.Trm.HV, &u.Trm.LV, &u.Trm.MV}) FillBytes(s->reserved, sizeof s->reserved, p);
            FillBytes(u.Trm.reserved3, sizeof u.Trm.reserved3, p);
            FillBytes(u.Trm.reserved4, sizeof u.Trm.reserved4, p);
        } else if (u.type1 == 2) {
            FillBytes(u.byKind + 4, sizeof u.byKind - 4, p);   // the bus ID stays
        } else {
            FillBytes(u.byKind, sizeof u.byKind, p);
        }
    }
    auto* u2 = static_cast<UNIT2_STRUCT*>(cfg.GetUnit(2));
    for (int i = 0; i < cfg.GetCount(2); ++i) {
        UNIT2_STRUCT& u = u2[i];
        FillAfterNul(u.szName, p);
        FillBytes(u.reserved1, sizeof u.reserved1, p);
        // For these types the area is a text, so only the bytes behind its NUL may change; for the
        // others it is filled whole.
        if (u.type == 3 || u.type == 4)
            FillAfterNul(u.szDCUnit, p);
        else
            FillBytes(u.reserved2, sizeof u.reserved2, p);
    }
    // Runs over used and unused channels alike and also overwrites byDFlag, which ends up nonzero.
    auto fillChannels = [&p](CHNL_STRUCT* c, int n) {
        for (int i = 0; i < n; ++i) {
            FillAfterNul(c[i].szName, p);
            FillBytes(c[i].reserved, sizeof c[i].reserved, p);
            FillBytes(&c[i].byDFlag, 1, p);
        }
    };
    fillChannels(static_cast<CHNL_STRUCT*>(cfg.GetUnit(3)), cfg.GetCount(3));
    fillChannels(static_cast<CHNL_STRUCT*>(cfg.GetUnit(4)), cfg.GetCount(4));
}

}  // namespace qb3fdz::test
