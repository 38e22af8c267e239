// The version-2.00 converter: a "KqmPtrDefine" file of buses, lines and channel records
// becomes the native model, one step per block. Legacy files come from old recorders and are
// often damaged: every block the head announces must be there before anything is converted,
// and a converter that fails leaves the configuration emptied.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "config/legacy_internal.h"
#include "config/scf_internal.h"

using namespace qb3fdz::config;

namespace {

// Secondary to primary ratio; a ratio that cannot be formed (a zero or damaged rating) is
// stored as 0 rather than as an infinity or a NaN that every later conversion would carry.
double Ratio(double primary, double secondary) {
    const double r = primary / secondary;
    return std::isfinite(r) ? r : 0.0;
}

// Digital function codes of the version-2.00 format and their native codes.
BYTE DigitalCode(BYTE legacy) {
    switch (legacy) {
    case 25: return 41;   // A跳
    case 26: return 42;   // B跳
    case 27: return 43;   // C跳
    case 28: return 44;   // 三跳
    case 29: return 45;   // 重合闸
    case 120: return 46;  // 永跳
    case 121: return 47;  // 相间
    case 122: return 48;  // 加速
    case 123: return 49;  // 接地
    case 124: return 50;  // 零序
    case 125: return 52;  // 发信
    case 126: return 51;  // 收信
    case 127: return 53;  // 母差
    case 100: return 63;  // 其他
    default: return 40;   // 开关量
    }
}

Reason Refuse(Fault f, std::uint64_t have = 0, std::uint64_t want = 0) {
    return qb3fdz::config::Refuse(f, Format::Con, have, want);
}

// The secondary unit of a bus (type 1) or a line (type 2) on its primary unit.
UNIT2_STRUCT SecondaryOn(const UNIT1_STRUCT& u1, BYTE type, const std::string& name, double rated1, double rated2) {
    UNIT2_STRUCT u2;
    std::memset(&u2, 0, sizeof u2);
    u2.type = type;
    qb3fdz::SetFieldText(u2.szName, name);
    u2.dwUnit1 = u1.ID;
    u2.dRated1 = rated1;
    u2.dRated2 = rated2;
    u2.dRatio = Ratio(rated1, rated2);
    return u2;
}

}  // namespace

Reason LegacyReader::ReadCon(CSCFFile& c, Cursor& in) {
    Reason r;
    try {
        r = Convert(c, in);
    } catch (...) {
        r = Refuse(Fault::OutOfMemory);
    }
    if (!r.ok()) c.Empty();
    return r;
}

Reason LegacyReader::Convert(CSCFFile& c, Cursor& in) {
    c.Empty();
    if (!in.holds(1, kConHeadSize)) return Refuse(Fault::ShortHead, in.remaining(), kConHeadSize);
    const Cursor head = in.take(kConHeadSize);
    const ConCounts counts{head.at(con::head::kBusCountAt).get<BYTE>(), head.at(con::head::kLineCountAt).get<BYTE>(),
                           head.at(con::head::kDspCountAt).get<BYTE>()};
    if (counts.dsps > con::kMaxDsp) return Refuse(Fault::DspCount, counts.dsps, con::kMaxDsp);
    // Every block the head announces must be there before anything is converted.
    const ConLayout layout = LayoutOf(counts);
    if (!in.holds(layout.size - kConHeadSize, 1)) return Truncated(Format::Con, Block::Buses);

    ConvertHead(c, head);
    const BYTE nDsp = static_cast<BYTE>(counts.dsps);
    if (!c.SetDSPCount(nDsp, nDsp)) return Refuse(Fault::OutOfMemory);
    QB2FSCF_HEAD& h = c.m_head;
    h.wAChnlCount = static_cast<WORD>(kAnalogPerDsp * nDsp);
    h.wDChnlCount = static_cast<WORD>(kDigitalPerDsp * nDsp);

    std::vector<UnitAt> buses, lines;
    c.m_units1.reserve(counts.buses + counts.lines);   // one primary and one secondary unit each
    c.m_units2.reserve(counts.buses + counts.lines);
    if (!ConvertBuses(c, in.take(layout.linePos - layout.busPos), static_cast<unsigned>(counts.buses), buses) ||
        !ConvertLines(c, in.take(layout.analogPos - layout.linePos), static_cast<unsigned>(counts.lines), buses,
                      lines))
        return Refuse(Fault::UnitRefused);
    ConvertAnalog(c, in.take(layout.digitalPos - layout.analogPos), head, buses, lines);
    ConvertDigital(c, in.take(layout.size - layout.digitalPos), lines);

    // Counts and offsets as the writer keeps them; no map entries, no extra data.
    StampLayout(h, ScffCounts{c.m_units1.size(), c.m_units2.size(), h.wAChnlCount, h.wDChnlCount, 0, 0});
    h.fFactor = 10.0f;
    return {};
}

void LegacyReader::ConvertHead(CSCFFile& c, const Cursor& head) {
    using namespace con::head;
    QB2FSCF_HEAD& h = c.m_head;
    std::memset(&h, 0, sizeof h);
    qb3fdz::SetFieldText(h.szFlag, "$QB2FSCF$");
    qb3fdz::SetFieldText(h.szVersion, "2.00");
    qb3fdz::SetFieldText(h.szType, "QB-2");
    qb3fdz::SetFieldText(h.szStation, head.at(kStationAt).text(kStationWidth));
    qb3fdz::SetFieldText(h.szCode, head.at(kCodeAt).text(kCodeWidth));
    qb3fdz::SetFieldText(h.szRecorder, head.at(kRecorderAt).text(kRecorderWidth));
    h.dFreq = head.at(kFreqAt).get<double>();
    h.nADBits = 14;
    h.dwADFull = 8192;
    h.RType = 2;
}

template <class Unit> bool LegacyReader::Append(CSCFFile& c, std::vector<Unit>& list, Unit& unit) {
    // The configuration was emptied and only grows: the next ID is free.
    const DWORD id = c.m_head.dwLastID + 1;
    if (id == 0) return false;
    unit.ID = id;
    try {
        list.push_back(unit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.m_head.dwLastID = id;
    return true;
}

bool LegacyReader::ConvertBuses(CSCFFile& c, Cursor block, unsigned n, std::vector<UnitAt>& buses) {
    using namespace con::bus;
    buses.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const Cursor rec = block.take(kConBusSize);
        const std::string name = rec.at(kNameAt).text(kNameWidth);
        const double primary = rec.at(kPrimaryAt).get<double>(), secondary = rec.at(kSecondaryAt).get<double>();
        UNIT1_STRUCT u1;
        std::memset(&u1, 0, sizeof u1);
        u1.type1 = 1;
        std::memcpy(u1.Rating, &primary, sizeof primary);
        qb3fdz::SetFieldText(u1.szName, name);
        if (!Append(c, c.m_units1, u1)) return false;
        UNIT2_STRUCT u2 = SecondaryOn(u1, 1, name, primary, secondary);
        u2.byPos = rec.at(kPtPosAt).get<BYTE>();
        if (!Append(c, c.m_units2, u2)) return false;
        buses.push_back({c.m_units1.size() - 1, c.m_units2.size() - 1});
    }
    return true;
}

bool LegacyReader::ConvertLines(CSCFFile& c, Cursor block, unsigned n, const std::vector<UnitAt>& buses,
                                std::vector<UnitAt>& lines) {
    using namespace con::line;
    lines.reserve(n);
    for (unsigned j = 0; j < n; ++j) {
        const Cursor rec = block.take(kConLineSize);
        const std::string name = rec.at(kNameAt).text(kNameWidth);
        const BYTE busIndex = rec.at(kBusAt).get<BYTE>();
        const bool onBus = busIndex < buses.size();
        const DWORD busUnit1 = onBus ? c.m_units1[buses[busIndex].unit1].ID : 0;
        const DWORD busUnit2 = onBus ? c.m_units2[buses[busIndex].unit2].ID : 0;
        UNIT1_STRUCT u1;
        std::memset(&u1, 0, sizeof u1);
        rec.at(kValue136At).read(u1.Rating, 8);
        rec.at(kPrimaryAt).read(u1.Rating + 8, 8);
        qb3fdz::SetFieldText(u1.szName, name);
        // Unit offset 128: the bus the line hangs on. For a transformer these are the low
        // four bytes of dCapacity.
        std::memcpy(u1.byKind, &busUnit1, sizeof busUnit1);
        switch (rec.at(kKindAt).get<BYTE>()) {
        case 2:   // bypass
            u1.type1 = 2;
            u1.type2 = 1;
            break;
        case 3:   // bus coupler
            u1.type1 = 2;
            u1.type2 = 2;
            break;
        case 4:   // three-winding main transformer
            u1.type1 = 3;
            u1.type2 = 0;
            u1.Trm.byWinding = 3;
            u1.Trm.reserved2 = 0;
            break;
        default: {  // a line with its line values: unit offsets 136, 144 to 191, 208 to 223
            u1.type1 = 2;
            u1.type2 = 0;
            rec.at(kValue40At).read(u1.byKind + 8, 8);
            rec.at(kValuesAt).read(u1.byKind + 16, 8 * kValuesCopied);
            rec.at(kValueBytesAt).read(u1.byKind + 80, kValueBytesWidth);
            break;
        }
        }
        if (!Append(c, c.m_units1, u1)) return false;
        UNIT2_STRUCT u2 =
            SecondaryOn(u1, 2, name, rec.at(kPrimaryAt).get<double>(), rec.at(kSecondaryAt).get<double>());
        u2.dwPTUnit = busUnit2;
        if (!Append(c, c.m_units2, u2)) return false;
        lines.push_back({c.m_units1.size() - 1, c.m_units2.size() - 1});
    }
    return true;
}

void LegacyReader::Link(CSCFFile& c, CHNL_STRUCT& ch, const UnitAt& owner) {
    const UNIT1_STRUCT& u1 = c.m_units1[owner.unit1];   // the secondary unit's own primary unit
    ch.bUsed = 1;
    ch.dwUnit2 = c.m_units2[owner.unit2].ID;
    ch.byU1Type = u1.type1;
    ch.byU1Type2 = u1.type2;
}

void LegacyReader::ConvertAnalog(CSCFFile& c, Cursor block, const Cursor& head, const std::vector<UnitAt>& buses,
                                 const std::vector<UnitAt>& lines) {
    using namespace con::chnl;
    const std::size_t n = c.m_achnls.size();
    CalibrationTable calibration;
    if (n) calibration.Load(CalibrationFolder());
    const double range3Uo = head.at(con::head::kRange3UoAt).get<double>();
    const double rangeU = head.at(con::head::kRangeUAt).get<double>();
    for (std::size_t i = 0; i < n; ++i) {
        const Cursor rec = block.take(kConChnlSize);
        CHNL_STRUCT& ch = c.m_achnls[i];
        qb3fdz::SetFieldText(ch.szName, rec.at(kNameAt).text(kNameWidth));
        const BYTE code = rec.at(kCodeAt).get<BYTE>(), kind = rec.at(kKindAt).get<BYTE>();
        const BYTE owner = rec.at(kOwnerAt).get<BYTE>();
        const std::vector<UnitAt>& owners = kind == 17 ? buses : lines;
        if (owner >= owners.size()) continue;   // no owner: named, not in use
        const std::size_t unit2 = owners[owner].unit2;
        Link(c, ch, owners[owner]);
        ch.dRated = rec.at(kRatedAt).get<WORD>() * 0.01;
        ch.dGain = calibration.Coefficient(i, ch.dRated);
        switch (kind) {
        case 17:   // AC voltage
            ch.byType = 1;
            ch.byCode = code;
            ch.dRange = code == 4 ? range3Uo : rangeU;
            break;
        case 33:   // AC current
            ch.byType = 2;
            ch.byCode = code;
            ch.dRange = c.m_units2[unit2].dRated2 * 20.0;
            break;
        case 34:   // high frequency
            ch.byType = 5;
            ch.byCode = 32;
            ch.dRange = ch.dRated;
            break;
        case 81:   // DC voltage
            ch.byType = 3;
            ch.byCode = 16;
            ch.dRange = ch.dRated;
            break;
        case 97:   // DC current
            ch.byType = 4;
            ch.byCode = 24;
            ch.dRange = ch.dRated;
            break;
        default: break;
        }
    }
}

void LegacyReader::ConvertDigital(CSCFFile& c, Cursor block, const std::vector<UnitAt>& lines) {
    using namespace con::chnl;
    for (CHNL_STRUCT& ch : c.m_dchnls) {
        const Cursor rec = block.take(kConChnlSize);
        qb3fdz::SetFieldText(ch.szName, rec.at(kNameAt).text(kNameWidth));
        const BYTE owner = rec.at(kOwnerAt).get<BYTE>();
        if (owner >= lines.size()) continue;
        Link(c, ch, lines[owner]);
        ch.byType = 6;
        ch.byDFlag = 1;
        ch.byCode = DigitalCode(rec.at(kCodeAt).get<BYTE>());
    }
}

Reason LegacyReader::ReadCon1(CSCFFile& c, Cursor& in, std::uint64_t rest) {
    c.Empty();
    Reason r;
    try {
        std::vector<BYTE> image;
        r = BuildConImage(in, rest, image);
        if (r.ok()) {
            Cursor converted(image.data(), image.size());
            return ReadCon(c, converted);
        }
    } catch (...) {
        r = qb3fdz::config::Refuse(Fault::OutOfMemory, Format::Con1);
    }
    c.Empty();
    return r;
}
