// StationBuilder: configurations built in code for the tests of every suite (and the
// benchmarks), over the public calls SetDSPCount, SaveUnit and SetAChnl/SetDChnl.
//
//   CSCFFile cfg;
//   qb3fdz::test::StationBuilder b(cfg);          // empties cfg; version "2.00"
//   b.Dsps(2, 1);                                 // 32 analog, 32 digital channels, all counted
//   DWORD bus = b.Bus("Ⅰ母", 220);
//   DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
//   b.Phases(0, pt, {1, 2, 3, 4}, 57.74, 120);     // channels 0..3: Ua Ub Uc 3Uo
//   DWORD t = b.Transformer("1#主变", qb3fdz::test::TrmSpec{});
//   DWORD hv = b.Ct(t, "高压侧CT", 600, 5, /*pos*/ 0);
//   b.Phases(4, hv, {5, 6, 7}, 5, 100);
//   cfg.Update();                                 // codes and map, as after a read
//
// Names are given in UTF-8 and stored as GBK. Every call stores at once, so the
// configuration can be inspected or changed in between. Channel types follow from the
// measurement codes (1..4, 9 AC voltage; 5..8, 10 AC current; 16 DC voltage; 24 DC
// current; 32 high frequency; digital channels 6). Failures (a full list, an index out
// of range) abort the test program: a fixture that cannot be built is a broken test.
#pragma once

#include <initializer_list>
#include <string>

#include <qb3fdz/scffile.h>

namespace qb3fdz::test {

// A transformer's DEV_TRM parameters. The defaults are a 220/115/10.5 kV three-winding
// main transformer, YN/yn0/d11 (connection codes 101, 110, 115), one branch per side.
struct TrmSide {
    BYTE conn;
    double kV;
    BYTE branches = 1;
};
struct TrmSpec {
    BYTE type2 = 0;            // 0 main, 1 station service, 2 excitation
    BYTE winding = 3;          // 1 autotransformer, 2 two-winding, 3 three-winding
    double mva = 180.0;
    TrmSide hv{101, 220.0};
    TrmSide mv{110, 115.0};
    TrmSide lv{115, 10.5};
    bool selfComp = false;     // bTASelfComp
};

class StationBuilder {
public:
    // Starts from an emptied configuration with version "2.00" (as a configuration tool
    // writes it). Station and recorder names are the defaults of Empty.
    explicit StationBuilder(CSCFFile& cfg);

    CSCFFile& Cfg() { return m_cfg; }

    // Head.
    StationBuilder& Dsps(BYTE analog, BYTE digital);   // and counts every channel of them
    StationBuilder& Counts(WORD analog, WORD digital); // wAChnlCount / wDChnlCount
    StationBuilder& Station(const std::string& utf8Name, const std::string& utf8Recorder);
    StationBuilder& RType(WORD rtype);

    // Primary units; each returns the new unit's ID.
    DWORD Unit1(BYTE type1, BYTE type2, const std::string& utf8Name);
    DWORD Bus(const std::string& utf8Name, double kV);          // Rating: kV at offset 6
    DWORD Line(const std::string& utf8Name, DWORD bus = 0, double ratedA = 0, BYTE type2 = 0);
    DWORD Transformer(const std::string& utf8Name, const TrmSpec& params = TrmSpec{});
    DWORD Generator(const std::string& utf8Name) { return Unit1(4, 0, utf8Name); }
    DWORD Exciter(const std::string& utf8Name) { return Unit1(5, 0, utf8Name); }

    // Secondary units; each returns the new unit's ID. code 0 leaves the application code to
    // Update. Pt and Ct set dRated1, dRated2 and dRatio = dRated1 / dRated2.
    DWORD Unit2(BYTE type, DWORD unit1, const std::string& utf8Name, BYTE pos = 0, BYTE code = 0,
                double rated1 = 0, double rated2 = 0);
    DWORD Pt(DWORD unit1, const std::string& utf8Name, double primaryV, double secondaryV, BYTE pos = 0,
             BYTE code = 0) {
        return Unit2(1, unit1, utf8Name, pos, code, primaryV, secondaryV);
    }
    DWORD Ct(DWORD unit1, const std::string& utf8Name, double primaryA, double secondaryA, BYTE pos = 0,
             BYTE code = 0) {
        return Unit2(2, unit1, utf8Name, pos, code, primaryA, secondaryA);
    }

    // Analog channel index in use on secondary unit unit2 with measurement code code, rated
    // secondary value and range; the name defaults to "<unit name> <code name>".
    // byU1Type/byU1Type2 are copied from the primary unit, dGain is 1.0.
    StationBuilder& AChnl(int index, DWORD unit2, BYTE code, double rated, double range,
                          const std::string& utf8Name = {});
    // Consecutive analog channels from first, one per code (e.g. {5, 6, 7, 8}).
    StationBuilder& Phases(int first, DWORD unit2, std::initializer_list<BYTE> codes, double rated,
                           double range);
    // Digital channel index in use on unit2 with function code code (40 plain contact).
    StationBuilder& DChnl(int index, DWORD unit2, BYTE code = 40, const std::string& utf8Name = {});

    // Stores a map entry as it is (SaveU1U2CHMap), valid or not.
    StationBuilder& Map(WORD achnl, WORD code, WORD kind, BYTE phase, DWORD unit1, DWORD unit2,
                        BYTE polarity = 0);

private:
    // A channel in use of unit2 with code, named name or else after its unit and code.
    CHNL_STRUCT LinkedChannel(DWORD unit2, BYTE code, const std::string& name);
    CSCFFile& m_cfg;
};

// A compact station: one bus with its PT, one line with its CT, a two-winding transformer
// with two CTs, 1 analog and 1 digital DSP, codes and map filled by Update.
void SmallStation(CSCFFile& cfg, WORD rtype = 5);

// The largest configuration: 6 analog and 8 digital DSPs with every one of the 96 analog
// and 256 digital channels in use, 150 primary units (30 buses, 100 lines, 20
// autotransformers), 300 secondary units (codes assigned), 400 valid map entries.
void BuildLargest(CSCFFile& cfg);

// Fills every byte that the module does not interpret (reserved areas, the bytes after the
// NUL of text fields, unused kind areas) with a pattern derived from seed, so that a round
// trip shows whether they pass through unchanged.
void FillUninterpreted(CSCFFile& cfg, BYTE seed);

}  // namespace qb3fdz::test
