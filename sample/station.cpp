// The sample station: a 220 kV substation with two buses, four outgoing lines and one
// three-winding main transformer (220/115/10.5 kV, 180 MVA, YN/yn0/d11), watched by a
// recorder with 2 analog and 2 digital DSPs.
//
// Analog channels (32):
//   0..3   220kV Ⅰ母 PT      Ua Ub Uc 3Uo      8..11  线路一 CT   Ia Ib Ic 3Io
//   4..7   220kV Ⅱ母 PT      Ua Ub Uc 3Uo      12..15 线路二 CT   Ia Ib Ic 3Io
//   16..18 线路三 CT  Ia Ib Ic                 19..21 线路四 CT   Ia Ib Ic
//   22..24 主变高压侧 CT Ia Ib Ic              25..27 主变中压侧 CT Ia Ib Ic
//   28..30 主变低压侧 CT Ia Ib Ic              31     直流母线电压 (220 V DC)
// Digital channels: breaker and protection contacts of the lines and the transformer.
#include <cstring>
#include <string>

#include "sample.h"

namespace sample {
namespace {

class Station {
public:
    explicit Station(CSCFFile& cfg) : m_cfg(cfg) {}

    DWORD Primary(BYTE type1, BYTE type2, const std::string& utf8Name, UNIT1_STRUCT* fill = nullptr) {
        UNIT1_STRUCT u;
        if (fill)
            std::memcpy(&u, fill, sizeof u);
        else
            std::memset(&u, 0, sizeof u);
        u.ID = 0;
        u.type1 = type1;
        u.type2 = type2;
        qb3fdz::SetFieldText(u.szName, qb3fdz::Utf8ToGbk(utf8Name));
        return m_cfg.SaveUnit(u) ? u.ID : 0;
    }

    DWORD Bus(const std::string& name, double kV) {
        UNIT1_STRUCT u;
        std::memset(&u, 0, sizeof u);
        std::memcpy(u.Rating, &kV, sizeof kV);   // rated primary voltage
        return Primary(1, 0, name, &u);
    }

    DWORD Line(const std::string& name, DWORD bus, double ratedA) {
        UNIT1_STRUCT u;
        std::memset(&u, 0, sizeof u);
        std::memcpy(u.Rating + 8, &ratedA, sizeof ratedA);   // rated primary current
        std::memcpy(u.byKind, &bus, sizeof bus);              // the bus the line hangs on
        return Primary(2, 0, name, &u);
    }

    DWORD Secondary(BYTE type, DWORD unit1, const std::string& name, BYTE pos, double rated1, double rated2) {
        UNIT2_STRUCT u;
        std::memset(&u, 0, sizeof u);
        u.type = type;
        qb3fdz::SetFieldText(u.szName, qb3fdz::Utf8ToGbk(name));
        u.dwUnit1 = unit1;
        u.byPos = pos;
        u.byCode = 0;   // assigned by Update
        u.dRated1 = rated1;
        u.dRated2 = rated2;
        u.dRatio = rated1 / rated2;
        return m_cfg.SaveUnit(u) ? u.ID : 0;
    }

    // Analog channels from first on, one per measurement code.
    void Analog(int first, DWORD unit2, std::initializer_list<BYTE> codes, double rated, double range,
                const char* prefix) {
        const UNIT2_STRUCT* u2 = m_cfg.GetUnit2(unit2);
        const UNIT1_STRUCT* u1 = u2 ? m_cfg.GetUnit1(u2->dwUnit1) : nullptr;
        int i = first;
        for (BYTE code : codes) {
            CHNL_STRUCT c;
            std::memset(&c, 0, sizeof c);
            qb3fdz::SetFieldText(c.szName, qb3fdz::Utf8ToGbk(prefix) +
                                               qb3fdz::CodeName(qb3fdz::CodeTable::MeasCode, code));
            c.bUsed = 1;
            c.dwUnit2 = unit2;
            if (u1) {
                c.byU1Type = u1->type1;
                c.byU1Type2 = u1->type2;
            }
            const bool volts = (code >= 1 && code <= 4) || code == 9;
            c.byType = volts ? 1 : 2;
            c.byCode = code;
            c.dGain = 1.0;
            // A zero-sequence voltage input is rated 100 V (open delta); phase inputs 57.74 V.
            c.dRated = volts && code == 4 ? 100.0 : rated;
            c.dRange = volts && code == 4 ? 200.0 : range;
            m_cfg.SetAChnl(i++, &c);
        }
    }

    void Digital(int index, DWORD unit2, BYTE code, const std::string& name) {
        const UNIT2_STRUCT* u2 = m_cfg.GetUnit2(unit2);
        const UNIT1_STRUCT* u1 = u2 ? m_cfg.GetUnit1(u2->dwUnit1) : nullptr;
        CHNL_STRUCT c;
        std::memset(&c, 0, sizeof c);
        qb3fdz::SetFieldText(c.szName, qb3fdz::Utf8ToGbk(name));
        c.bUsed = 1;
        c.dwUnit2 = unit2;
        if (u1) {
            c.byU1Type = u1->type1;
            c.byU1Type2 = u1->type2;
        }
        c.byType = 6;
        c.byCode = code;
        m_cfg.SetDChnl(index, &c);
    }

private:
    CSCFFile& m_cfg;
};

void Side(TRM_SIDE& s, BYTE conn, double kV) {
    s.byConn = conn;
    s.dRatedU = kV;
    s.byBranch = 1;
}

}  // namespace

void MakeStation(CSCFFile& cfg) {
    cfg.Empty();
    QB2FSCF_HEAD* h = cfg.GetHead();
    qb3fdz::SetFieldText(h->szVersion, "2.00");
    qb3fdz::SetFieldText(h->szStation, GBK("江南220kV变电站"));
    qb3fdz::SetFieldText(h->szRecorder, GBK("1#故障录波器"));
    qb3fdz::SetFieldText(h->szCode, "0001");
    cfg.SetDSPCount(2, 2);
    h = cfg.GetHead();
    h->wAChnlCount = 32;
    h->wDChnlCount = 64;

    Station s(cfg);
    const DWORD bus1 = s.Bus("220kV Ⅰ母", 220.0);
    const DWORD bus2 = s.Bus("220kV Ⅱ母", 220.0);
    const DWORD pt1 = s.Secondary(1, bus1, "220kV Ⅰ母PT", 0, 220000.0, 100.0);
    const DWORD pt2 = s.Secondary(1, bus2, "220kV Ⅱ母PT", 0, 220000.0, 100.0);

    const char* lineNames[4] = {"江南一线", "江南二线", "江北一线", "江北二线"};
    const DWORD lineBus[4] = {bus1, bus2, bus1, bus2};
    DWORD lines[4], cts[4];
    for (int i = 0; i < 4; ++i) {
        lines[i] = s.Line(lineNames[i], lineBus[i], 1200.0);
        cts[i] = s.Secondary(2, lines[i], std::string(lineNames[i]) + "CT", 0, 1200.0, 1.0);
    }

    UNIT1_STRUCT t;
    std::memset(&t, 0, sizeof t);
    t.Trm.dCapacity = 180.0;
    t.Trm.byWinding = 3;
    Side(t.Trm.HV, 101, 220.0);   // Y
    Side(t.Trm.MV, 110, 115.0);   // Y12
    Side(t.Trm.LV, 115, 10.5);    // D11
    const DWORD trm = s.Primary(3, 0, "1#主变", &t);
    const DWORD hvCt = s.Secondary(2, trm, "1#主变高压侧CT", 0, 600.0, 5.0);
    const DWORD lvCt = s.Secondary(2, trm, "1#主变低压侧CT", 1, 12000.0, 5.0);
    const DWORD mvCt = s.Secondary(2, trm, "1#主变中压侧CT", 2, 1200.0, 5.0);

    // The station's 220 V DC system, watched through a voltage transducer.
    const DWORD dc = s.Primary(0, 0, "直流系统");
    UNIT2_STRUCT dcu;
    std::memset(&dcu, 0, sizeof dcu);
    dcu.type = 3;
    qb3fdz::SetFieldText(dcu.szName, GBK("直流母线电压变送器"));
    dcu.dwUnit1 = dc;
    dcu.dDCRatio = 1.0;
    cfg.SaveUnit(dcu);

    s.Analog(0, pt1, {1, 2, 3, 4}, 57.74, 120.0, "Ⅰ母");
    s.Analog(4, pt2, {1, 2, 3, 4}, 57.74, 120.0, "Ⅱ母");
    s.Analog(8, cts[0], {5, 6, 7, 8}, 1.0, 20.0, "江南一线");
    s.Analog(12, cts[1], {5, 6, 7, 8}, 1.0, 20.0, "江南二线");
    s.Analog(16, cts[2], {5, 6, 7}, 1.0, 20.0, "江北一线");
    s.Analog(19, cts[3], {5, 6, 7}, 1.0, 20.0, "江北二线");
    s.Analog(22, hvCt, {5, 6, 7}, 5.0, 100.0, "主变高压侧");
    s.Analog(25, mvCt, {5, 6, 7}, 5.0, 100.0, "主变中压侧");
    s.Analog(28, lvCt, {5, 6, 7}, 5.0, 100.0, "主变低压侧");
    CHNL_STRUCT dcv;
    std::memset(&dcv, 0, sizeof dcv);
    qb3fdz::SetFieldText(dcv.szName, GBK("直流母线电压"));
    dcv.bUsed = 1;
    dcv.dwUnit2 = dcu.ID;
    dcv.byType = 3;     // DC voltage
    dcv.byCode = 16;
    dcv.dGain = 1.0;
    dcv.dRated = 220.0;
    dcv.dRange = 300.0;
    cfg.SetAChnl(31, &dcv);

    // Contacts: per line the breaker, the three trips, reclosing and a permanent trip.
    int d = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string n = lineNames[i];
        s.Digital(d++, cts[i], 40, n + "开关");
        s.Digital(d++, cts[i], 41, n + "A跳");
        s.Digital(d++, cts[i], 42, n + "B跳");
        s.Digital(d++, cts[i], 43, n + "C跳");
        s.Digital(d++, cts[i], 45, n + "重合闸");
        s.Digital(d++, cts[i], 46, n + "永跳");
        s.Digital(d++, cts[i], 52, n + "发信");
        s.Digital(d++, cts[i], 51, n + "收信");
    }
    s.Digital(d++, hvCt, 40, "1#主变高压侧开关");
    s.Digital(d++, mvCt, 40, "1#主变中压侧开关");
    s.Digital(d++, lvCt, 40, "1#主变低压侧开关");
    s.Digital(d++, hvCt, 59, "1#主变差动保护");
    s.Digital(d++, hvCt, 60, "1#主变高压侧后备");
    s.Digital(d++, mvCt, 61, "1#主变中压侧后备");
    s.Digital(d++, lvCt, 62, "1#主变低压侧后备");
    s.Digital(d++, pt1, 53, "220kV母差保护");

    // Application codes (140, 160, 150 for the transformer's sides) and the map entries,
    // as a read would bring them.
    cfg.Update();
}

}  // namespace sample
