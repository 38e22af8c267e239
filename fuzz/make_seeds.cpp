// qb3fdz-fuzz-seeds FOLDER: writes the seed corpora of the fuzz targets below FOLDER, one
// folder per corpus, from the sample station and the fixtures of the tests. The files are
// small (each well below 64 KiB) and are committed; run this again when a format changes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <qb3fdz/qb3fdz.h>

#include "differential/trm_station.h"
#include "filemodel/exchange.h"
#include "sample/sample.h"
#include "support/legacy_files.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using qb3fdz::test::SmallStation;
using qb3fdz::test::StationBuilder;
using Bytes = std::string;

// Set by main before any seed is made, because Put builds every path from it.
std::string g_root;
// Failures are counted so that the remaining seeds can still be written; main turns the count into
// the exit code.
int g_failures = 0;

void Put(const std::string& corpus, const std::string& name, const Bytes& bytes) {
    const std::string folder = g_root + "/" + corpus;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file of exactly 65536 bytes already counts as a failure. It is still written, so the
    // message names a file that can be looked at.
    if (!out || bytes.size() >= 64 * 1024) {
        std::fprintf(stderr, "qb3fdz-fuzz-seeds: %s/%s not written or too large (%zu bytes)\n", corpus.c_str(),
                     name.c_str(), bytes.size());
        ++g_failures;
    }
}

// A failed save gives an empty string and is counted here, so the seed built from it does not go
// unnoticed.
Bytes Image(CSCFFile& cfg) {
    CSharedFile f;
    if (!cfg.Save(&f)) {
        std::fprintf(stderr, "qb3fdz-fuzz-seeds: a configuration cannot be saved\n");
        ++g_failures;
        return {};
    }
    return Bytes(f.Bytes().begin(), f.Bytes().end());
}

Bytes Record(CQB3FDZFile& file) {
    // The stored form, as WriteFile writes it.
    QB3_FDZ rec;
    std::memcpy(&rec, file.FDZFile(), sizeof rec);
    // In memory CR_Para[3] holds the difference to CR_Para[2], in the file the sum: stored values
    // 10 and 30 are 10 and 20 in memory, and this makes them 30 again. It is done on a copy, so
    // the bound record keeps its memory form. The caller must have a record bound, as the pointer
    // is not tested.
    rec.CR_Para[3] += rec.CR_Para[2];
    return qb3fdz::test::SettingsBytes(rec);
}

void NativeSeeds() {
    {
        // Only the configuration inside the settings object is filled here; the same image starts
        // both corpora.
        CQB3FDZFile file;
        sample::MakeStation(*file.SCFFile());
        Put("scff", "sample.scff", Image(*file.SCFFile()));
        Put("trm", "sample.scff", Image(*file.SCFFile()));
    }
    {
        CSCFFile cfg;   // the default head alone, version "1.00"
        Put("scff", "empty.scff", Image(cfg));
    }
    {
        CSCFFile cfg;   // version "1.00": one board count for both kinds, full boards
        cfg.SetDSPCount(2, 2);
        // Two boards of each kind carry 16 * 2 = 32 analog and 32 * 2 = 64 digital channels, the
        // most that CheckConfigInvariants accepts for them.
        cfg.GetHead()->wAChnlCount = 32;
        cfg.GetHead()->wDChnlCount = 64;
        Put("scff", "version100.scff", Image(cfg));
    }
    {
        CSCFFile cfg;   // map entries stored, extra data
        SmallStation(cfg, 5);
        const BYTE ex[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        cfg.SetExData(ex, sizeof ex);
        Put("scff", "small_map.scff", Image(cfg));
    }
    {
        CSCFFile cfg;   // map entries not stored
        SmallStation(cfg, 3);
        Put("scff", "small_rtype3.scff", Image(cfg));
    }
}

// Every block follows the same order: AddTransformer returns the unit's ID, the branches are added
// on that ID, and the finished configuration is saved as one seed.
void TrmSeeds() {
    {
        // Two-winding, Y 220 kV / D11 10.5 kV, 100 MVA, CT ratios 120 and 1200.
        trmtest::Station s;
        // The pairs stand for the high, middle and low voltage sides, so a two-winding transformer
        // leaves the middle one empty.
        const DWORD t = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
        s.AddBranch(t, 140, 120, 10);
        s.AddBranch(t, 150, 1200, 10, 5.0, 1);
        Put("trm", "two_winding.scff", Image(s.scf));
    }
    {
        // Three-winding Y/Y12/D11 with two high-voltage branches and CT self-compensation.
        trmtest::Station s(2);
        const DWORD t = s.AddTransformer(3, {101, 220}, {110, 115}, {115, 10.5}, 180, 1);
        // 140 and 141 are the two branches of the high-voltage side, both with ratio 240.
        s.AddBranch(t, 140, 240, 10);
        s.AddBranch(t, 141, 240, 10);
        s.AddBranch(t, 160, 600, 10);
        s.AddBranch(t, 150, 2000, 10);
        Put("trm", "three_winding.scff", Image(s.scf));
    }
    {
        // Autotransformer: longitudinal, per-side and zero-sequence branches.
        trmtest::Station s(2);
        const DWORD t = s.AddTransformer(1, {101, 500}, {110, 220}, {115, 35}, 750);
        // Each of the three kinds gets a branch on 140 and on 160, which makes six; with the three
        // added below, the transformer has nine.
        for (WORD kind = 3; kind <= 5; ++kind) {
            s.AddBranch(t, 140, 400, 10, 5.0, 0, kind);
            s.AddBranch(t, 160, 800, 10, 5.0, 0, kind);
        }
        s.AddBranch(t, 150, 3000, 10);
        s.AddBranch(t, 143, 600, 10, 5.0, 0, 4);
        s.AddBranch(t, 143, 600, 10, 5.0, 0, 5);
        Put("trm", "autotransformer.scff", Image(s.scf));
    }
    {
        // Delta-connected high-voltage side, a bus and a line for the phase channels.
        trmtest::Station s;
        const DWORD t = s.AddTransformer(2, {102, 110}, {}, {133, 10.5}, 50);
        s.AddBranch(t, 140, 300, 10);
        s.AddBranch(t, 150, 3000, 10);
        // The bus and its PT go through the station's own builder, so they are saved with the
        // transformer.
        StationBuilder& b = s.b;
        const DWORD bus = b.Bus("Ⅰ母", 110);
        const DWORD pt = b.Pt(bus, "Ⅰ母PT", 110000, 100);
        b.Phases(s.nextChannel, pt, {1, 2, 3, 4}, 57.74, 120);
        // The mapped channels are 3 apart, just as phases 1 and 4 are in the list given to Phases.
        b.Map(static_cast<WORD>(s.nextChannel), 101, 1, 1, bus, pt);
        b.Map(static_cast<WORD>(s.nextChannel + 3), 101, 1, 4, bus, pt);
        Put("trm", "delta_hv.scff", Image(s.scf));
    }
}

void LegacySeeds() {
    using namespace qb3fdz::test;
    {
        Con2File f;
        f.dsps = 1;
        f.buses.push_back({"Ⅰ母", 100.0, 220.0, 1});
        Con2Line line;
        line.name = "甲线";
        // An index into f.buses, so the bus has to be added for the line to refer to it.
        line.bus = 0;
        f.lines.push_back(line);
        f.Analog(0) = {"Ua", 1, 17, 0, 5770};
        f.Analog(1) = {"3Uo", 4, 17, 0, 10000};
        f.Analog(2) = {"Ia", 5, 33, 0, 500};
        f.Analog(3) = {"高频", 0, 34, 0, 1000};
        f.Analog(4) = {"直流电压", 0, 81, 0, 22000};
        f.Analog(5) = {"直流电流", 0, 97, 0, 2000};
        f.Digital(0) = {"收信", 126, 0, 0, 0};
        f.Digital(1) = {"发信", 125, 0, 0, 0};
        f.Digital(2) = {"A跳", 25, 0, 0, 0};
        Put("con", "one_bus_one_line.con", f.Bytes());
    }
    {
        Con2File f;
        // Two boards are needed for analog channel 20 below, since one board carries 16.
        f.dsps = 2;
        f.buses.push_back({"Ⅰ母", 100.0, 220.0});
        f.buses.push_back({"Ⅱ母", 100.0, 110.0, 2});
        const BYTE kinds[4] = {0, 2, 3, 4};
        for (BYTE k = 0; k < 4; ++k) {
            Con2Line line;
            line.name = std::string("线") + std::to_string(k);
            // The lines alternate between the two buses: 0, 1, 0, 1.
            line.bus = static_cast<BYTE>(k % 2);
            line.kind = kinds[k];
            // Gives 0, 1.5, 3 and 4.5, so the first line also covers a zero value.
            line.value40 = 1.5 * k;
            line.values72 = {1, 2, 3, 4, 5, 6};
            f.lines.push_back(line);
            // The lines use analog channels 0, 4, 8 and 12, which leaves gaps of three channels
            // between them.
            f.Analog(4 * k) = {"Ia", 5, 33, k, 500};
            f.Digital(k) = {"开关", static_cast<BYTE>(120 + k), 0, k, 0};
        }
        f.Analog(20) = {"Ub", 2, 17, 1, 5770};
        Put("con", "line_kinds.con", f.Bytes());
    }
    {
        Con2File f;
        // The smallest case: no boards, buses or lines are set.
        f.dsps = 0;
        Put("con", "no_boards.con", f.Bytes());
    }
    {
        Con3File g;
        g.dsps = 1;
        g.buses = 1;
        for (int j = 0; j < 2; ++j) {
            Con3Element e;
            e.name = j == 0 ? "甲线" : "乙线";
            // The bus is 1 in a file with one bus, whereas the line in the first Con2 seed names
            // its only bus as 0.
            e.bus = 1;
            // The factor 8 keeps the elements apart: the last numbers of the voltage, current and
            // hf entries are 1 to 5 for the first element and 9 to 13 for the second. The digital
            // ones are 1 and 3, then 2 and 4.
            e.voltage.push_back({1, "Ua", static_cast<BYTE>(1 + 8 * j)});
            e.voltage.push_back({4, "3Uo", static_cast<BYTE>(2 + 8 * j)});
            e.current.push_back({5, "Ia", static_cast<BYTE>(3 + 8 * j)});
            e.current.push_back({6, "Ib", static_cast<BYTE>(4 + 8 * j)});
            e.hf.push_back({31, "高频", static_cast<BYTE>(5 + 8 * j)});
            e.digital.push_back({25, "A跳", static_cast<BYTE>(1 + j)});
            e.digital.push_back({126, "收信", static_cast<BYTE>(3 + j)});
            g.elements.push_back(e);
        }
        Put("con1", "two_elements.cfg", g.Bytes());
    }
    {
        Con3File g;
        g.h = 7.07f;
        g.dsps = 2;
        g.buses = 2;
        Con3Element e;
        e.name = "丙线";
        e.bus = 2;
        e.ratedSecondary = 1.0f;
        // The last numbers 17 and 30, and 60 for the digital entry, lie beyond the 16 analog and
        // 32 digital channels of a single board.
        e.voltage.push_back({2, "Ub", 17});
        e.current.push_back({7, "Ic", 30});
        e.digital.push_back({100, "其他", 60});
        g.elements.push_back(e);
        Put("con1", "one_amp.cfg", g.Bytes());
    }
}

// The table with one row of each criterion of each section and its other lines as they are:
// the import meets every kind of row, and an execution parses a few dozen rows, not the
// hundreds of a whole station, most of which repeat the same kinds. Both formats put one row
// on a line; a row of the JSON form is an item of the "criteria" list.
Bytes OneRowOfEachCriterion(const Bytes& table, qb3fdz::TableFormat format) {
    const bool json = format == qb3fdz::TableFormat::Json;
    // Cuts out the text between the quotes after the member's name, or gives an empty string when
    // the member is not on the line. It depends on the exporter putting one space after the colon,
    // and on values without an escaped quote.
    auto jsonText = [](const std::string& line, const char* member) {
        const std::string key = std::string("\"") + member + "\": \"";
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size();
        return line.substr(from, line.find('"', from) - from);
    };
    std::vector<std::string> lines, seen;
    // While no row has been kept, firstRow is the largest possible value, so the joining loop
    // below adds no comma.
    std::size_t firstRow = std::string::npos, lastRow = 0;
    std::size_t pos = 0;
    bool header = true;
    while (pos < table.size()) {
        // A last line without a newline ends at the table's size; pos then lies past the end and
        // the loop stops.
        const std::size_t end = std::min(table.find('\n', pos), table.size());
        std::string line = table.substr(pos, end - pos);
        pos = end + 1;
        // In CSV the exchange is true just once, so the first line is the header and every later
        // one a row. In JSON a row is known by its exact indent and first member.
        const bool row = json ? line.rfind("    {\"section\"", 0) == 0 : !std::exchange(header, false);
        if (row) {
            // CSV: section, index, criterion come first and are never quoted.
            const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1), c3 = line.find(',', c2 + 1);
            // The CSV line "AC,3,Over,..." has commas at 2, 4 and 9 and gives the kind "AC/Over".
            // The index is left out, so rows that differ only in it count as the same kind.
            const std::string kind = json ? jsonText(line, "section") + "/" + jsonText(line, "criterion")
                                          : line.substr(0, c1) + "/" + line.substr(c2 + 1, c3 - c2 - 1);
            if (std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
            seen.push_back(kind);
            // The last row kept is often not the last of the table, so each row loses its comma
            // here and the joining loop sets them anew.
            if (json && line.back() == ',') line.pop_back();
            if (firstRow == std::string::npos) firstRow = lines.size();
            lastRow = lines.size();
        }
        lines.push_back(line);
    }
    Bytes out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (json && i >= firstRow && i < lastRow) out += ',';
        // The last line gets a newline only if the table ended with one.
        if (i + 1 < lines.size() || table.back() == '\n') out += '\n';
    }
    return out;
}

void SettingsSeeds() {
    {
        CQB3FDZFile file;
        sample::MakeStation(*file.SCFFile());
        // The settings are made after the station they belong to. If that fails, the remaining
        // settings seeds are given up and the failure is counted.
        if (!sample::MakeSettings(file)) {
            ++g_failures;
            return;
        }
        const Bytes rec = Record(file);
        Put("fdz", "sample.fdz", rec);
        // Seeds of this corpus are a settings record with the configuration's bytes directly after
        // it.
        Put("settings_list", "sample", rec + Image(*file.SCFFile()));
        for (const auto& [format, name] : {std::pair{qb3fdz::TableFormat::Csv, "sample.csv"},
                                           std::pair{qb3fdz::TableFormat::Json, "sample.json"}})
            Put("table", name, OneRowOfEachCriterion(qb3fdz::ExportSettings(file, format, "sample.fdz"), format));
    }
    QB3_FDZ rec = qb3fdz::test::ValidSettings(2, 1);
    // This record was never bound to a CQB3FDZFile, so it goes out as it is, without the sum that
    // Record restores.
    Put("fdz", "valid.fdz", qb3fdz::test::SettingsBytes(rec));
    rec.nContFreq = 0;
    rec.nSampFreq = 30000;
    Put("fdz", "no_continuous.fdz", qb3fdz::test::SettingsBytes(rec));
    // The same record is reused, so a nonzero value has to be set again; otherwise this seed would
    // repeat the case of the one before.
    rec.nContFreq = 1000;
    rec.nSampFreq = 25000;   // repaired to 10000 on load
    Put("fdz", "repaired.fdz", qb3fdz::test::SettingsBytes(rec));

    {
        // Every analog criterion of the small station, and its transformer's element.
        CQB3FDZFile file;
        SmallStation(*file.SCFFile(), 5);
        QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        for (int i = 0; i < 16; ++i) {
            // The first four channels get Dim 1 and the other twelve get 2. Odd channels also have
            // bits in MSKB, and fVal runs from 0.5 to 6.0 in steps of 0.5.
            r.AC[i].Dim = static_cast<BYTE>(i < 4 ? 1 : 2);
            r.AC[i].MSKA = 0x0F0F;
            r.AC[i].MSKB = static_cast<WORD>(i % 2 ? 0x0305 : 0x0000);
            for (int k = 0; k < 12; ++k) r.AC[i].fVal[k] = 0.5f * static_cast<float>(k + 1);
        }
        if (!qb3fdz::test::BindSettings(file, r)) {
            ++g_failures;
            return;
        }
        const UNIT1_STRUCT* units = static_cast<const UNIT1_STRUCT*>(file.SCFFile()->GetUnit(1));
        // The unit list may be null, so the loop tests it before each access.
        for (int i = 0; units && i < file.SCFFile()->GetCount(1); ++i)
            if (units[i].type1 == 3) file.InitTrm_Id(0, units[i].ID);
        // Called after the record is bound and the transformer entered; the seeds below take the
        // record from file, not from r, so they include what these calls changed.
        file.Default();
        Put("settings_list", "small_station", Record(file) + Image(*file.SCFFile()));
        // The same record with nothing after it, for an input that ends where the configuration
        // would begin.
        Put("settings_list", "record_only", Record(file));
    }
    {
        // A version-2.00 legacy configuration after the record.
        using namespace qb3fdz::test;
        Con2File f;
        f.buses.push_back({"Ⅰ母", 100.0, 220.0});
        Con2Line line;
        line.name = "主变";
        line.kind = 4;
        f.lines.push_back(line);
        f.Analog(0) = {"Ia", 5, 33, 0, 500};
        QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        r.AC[0].MSKA = 0x0007;
        r.AC[0].Dim = 2;
        // Entry 1 is filled while entry 0 stays as ValidSettings made it, so the first entry in
        // use is not the first in the array.
        r.Trm_Id[1].MSKA = r.Trm_Id[1].MSKB = 1;
        r.Trm_Id[1].UID = 99;
        Put("settings_list", "legacy_config", qb3fdz::test::SettingsBytes(r) + f.Bytes());
    }
}

}  // namespace

// Returns 2 for a wrong call, 1 when any seed failed and 0 otherwise, so a script can tell an
// incomplete corpus from a complete one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qb3fdz-fuzz-seeds FOLDER (writes FOLDER/<corpus>/<seed>)\n");
        return 2;
    }
    g_root = argv[1];
    NativeSeeds();
    TrmSeeds();
    LegacySeeds();
    SettingsSeeds();
    return g_failures == 0 ? 0 : 1;
}
