// A small station for the differential tests over the shared builder: one analog DSP,
// transformers, CT units, phase channels and the map records that tie them to branches.
#pragma once

#include <cstring>
#include <string>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "support/station_builder.h"

namespace trmtest {

struct Side {
    BYTE conn = 0;
    double kv = 0;
};

struct Station {
    CSCFFile scf;
    qb3fdz::test::StationBuilder b{scf};
    int nextChannel = 0;

    explicit Station(BYTE dsps = 1) { b.Dsps(dsps, 0); }

    DWORD AddTransformer(BYTE winding, Side hv, Side mv, Side lv, double mva, BYTE selfComp = 0,
                         const char* name = "1#主变") {
        qb3fdz::test::TrmSpec params;
        params.winding = winding;
        params.mva = mva;
        params.hv = {hv.conn, hv.kv};
        params.mv = {mv.conn, mv.kv};
        params.lv = {lv.conn, lv.kv};
        params.selfComp = selfComp != 0;
        return b.Transformer(name, params);
    }

    // A CT unit of the transformer: application code, ratio (primary A per secondary A).
    DWORD AddCT(DWORD unit1, BYTE appCode, double ratio, const std::string& name, BYTE pos = 0) {
        return b.Ct(unit1, name, ratio * 5.0, 5.0, pos, appCode);
    }

    // Three phase channels Ia, Ib, Ic of a CT at the next free channels, named prefix + "A"
    // to "C"; returns the first.
    int AddPhaseChannels(DWORD unit2, double range, double rated, const std::string& prefix) {
        const int first = nextChannel;
        for (int p = 0; p < 3; ++p)
            b.AChnl(first + p, unit2, static_cast<BYTE>(5 + p), rated, range, std::string(prefix).append(1, char('A' + p)));
        nextChannel += 3;
        return first;
    }

    void Map(DWORD unit1, DWORD unit2, WORD appCode, WORD kind, WORD channel, BYTE phase,
             BYTE polarity = 0) {
        b.Map(channel, appCode, kind, phase, unit1, unit2, polarity);
    }

    // A complete branch: CT unit, three channels and the three map records of the kind.
    // Returns the first channel.
    int AddBranch(DWORD unit1, WORD appCode, double ratio, double range, double rated = 5.0,
                  BYTE polarityA = 0, WORD kind = 3, BYTE pos = 0) {
        const std::string code = std::to_string(appCode);
        const DWORD ct = AddCT(unit1, static_cast<BYTE>(appCode), ratio, std::string("TA").append(code), pos);
        const int first = AddPhaseChannels(ct, range, rated, std::string("I").append(code));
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
