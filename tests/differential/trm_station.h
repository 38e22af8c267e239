// A small station for the differential tests: one analog DSP, transformers, CT units,
// phase channels and the map records that tie them to branches.
#pragma once

#include <cstring>
#include <string>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

namespace trmtest {

struct Side {
    BYTE conn = 0;
    double kv = 0;
};

struct Station {
    CSCFFile scf;
    int nextChannel = 0;

    explicit Station(BYTE dsps = 1) {
        scf.SetDSPCount(dsps, 0);
        scf.GetHead()->wAChnlCount = static_cast<WORD>(16 * dsps);
    }

    DWORD AddTransformer(BYTE winding, Side hv, Side mv, Side lv, double mva, BYTE selfComp = 0,
                         const char* name = "1#主变") {
        UNIT1_STRUCT u;
        std::memset(&u, 0, sizeof u);
        u.type1 = 3;
        qb3fdz::SetFieldText(u.szName, qb3fdz::Utf8ToGbk(name));
        u.Trm.dCapacity = mva;
        u.Trm.byWinding = winding;
        u.Trm.HV.byConn = hv.conn;
        u.Trm.HV.dRatedU = hv.kv;
        u.Trm.HV.byBranch = 1;
        u.Trm.MV.byConn = mv.conn;
        u.Trm.MV.dRatedU = mv.kv;
        u.Trm.MV.byBranch = 1;
        u.Trm.LV.byConn = lv.conn;
        u.Trm.LV.dRatedU = lv.kv;
        u.Trm.LV.byBranch = 1;
        u.Trm.bTASelfComp = selfComp;
        scf.SaveUnit(u);
        return u.ID;
    }

    // A CT unit of the transformer: application code, ratio (primary A per secondary A).
    DWORD AddCT(DWORD unit1, BYTE appCode, double ratio, const std::string& name, BYTE pos = 0) {
        UNIT2_STRUCT u;
        std::memset(&u, 0, sizeof u);
        u.type = 2;
        qb3fdz::SetFieldText(u.szName, qb3fdz::Utf8ToGbk(name));
        u.dwUnit1 = unit1;
        u.byPos = pos;
        u.byCode = appCode;
        u.dRated2 = 5.0;
        u.dRated1 = ratio * 5.0;
        u.dRatio = ratio;
        scf.SaveUnit(u);
        return u.ID;
    }

    // Three phase channels Ia, Ib, Ic of a CT at the next free channels; returns the first.
    int AddPhaseChannels(DWORD unit2, double range, double rated, const std::string& prefix) {
        const int first = nextChannel;
        for (int p = 0; p < 3; ++p) {
            CHNL_STRUCT c;
            std::memset(&c, 0, sizeof c);
            qb3fdz::SetFieldText(c.szName, qb3fdz::Utf8ToGbk(prefix + char('A' + p)));
            c.bUsed = 1;
            c.dwUnit2 = unit2;
            c.byU1Type = 3;
            c.byType = 2;
            c.byCode = static_cast<BYTE>(5 + p);
            c.dGain = 1.0;
            c.dRated = rated;
            c.dRange = range;
            scf.SetAChnl(first + p, &c);
        }
        nextChannel += 3;
        return first;
    }

    void Map(DWORD unit1, DWORD unit2, WORD appCode, WORD kind, WORD channel, BYTE phase,
             BYTE polarity = 0) {
        U1U2CH_MAP e;
        std::memset(&e, 0, sizeof e);
        e.wAChnl = channel;
        e.wCode = appCode;
        e.wKind = kind;
        e.byPhase = phase;
        e.byPolarity = polarity;
        e.dwUnit1 = unit1;
        e.dwUnit2 = unit2;
        scf.SaveU1U2CHMap(e);
    }

    // A complete branch: CT unit, three channels and the three map records of the kind.
    // Returns the first channel.
    int AddBranch(DWORD unit1, WORD appCode, double ratio, double range, double rated = 5.0,
                  BYTE polarityA = 0, WORD kind = 3, BYTE pos = 0) {
        const std::string name = "TA" + std::to_string(appCode);
        const DWORD ct = AddCT(unit1, static_cast<BYTE>(appCode), ratio, name, pos);
        const int first = AddPhaseChannels(ct, range, rated, "I" + std::to_string(appCode));
        for (int p = 0; p < 3; ++p)
            Map(unit1, ct, appCode, kind, static_cast<WORD>(first + p), static_cast<BYTE>(5 + p),
                p == 0 ? polarityA : 0);
        return first;
    }

    QB3C_FDZ_TRM_Id Id(DWORD id) {
        QB3C_FDZ_TRM_Id rec;
        std::memset(&rec, 0xAB, sizeof rec);   // every byte must be written
        scf.TrmFdzId_Init(id, &rec);
        return rec;
    }
};

}  // namespace trmtest
