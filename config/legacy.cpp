// Readers of the two legacy configuration formats. A version-2.00 file ("KqmPtrDefine")
// holds buses, lines and channel records and is converted into the native model directly;
// a version-3.00 file is first rebuilt in memory as a version-2.00 image.
//
// Legacy files come from old recorders and are often damaged: every field is copied out of
// a fixed-size buffer with memcpy at its offset, every count is bounded before it sizes a
// loop or an image, and the blocks a head announces must be present before anything is
// converted. A reader that fails leaves the configuration emptied.
#include "config/legacy_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

using qb3fdz::config::ByteSource;

namespace qb3fdz::config {
namespace {

// ------------------------------------------------------- bounded field access
template <class T, class Buf> T Get(const Buf& b, std::size_t off) {
    T v{};
    if (off <= b.size() && sizeof(T) <= b.size() - off) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

template <class T> void Put(std::vector<BYTE>& b, std::size_t off, T v) {
    if (off <= b.size() && sizeof(T) <= b.size() - off) std::memcpy(b.data() + off, &v, sizeof v);
}

// A text field of the given width (cut to the buffer), up to its first NUL.
template <class Buf> std::string Text(const Buf& b, std::size_t off, std::size_t width) {
    if (off >= b.size()) return {};
    return FieldText(reinterpret_cast<const char*>(b.data() + off), std::min(width, b.size() - off));
}

void PutText(std::vector<BYTE>& b, std::size_t off, std::size_t width, const std::string& text) {
    if (off >= b.size() || width == 0) return;
    SetFieldText(reinterpret_cast<char*>(b.data() + off), std::min(width, b.size() - off), text);
}

// Secondary to primary ratio; a ratio that cannot be formed (a zero or damaged rating) is
// stored as 0 rather than as an infinity or a NaN that every later conversion would carry.
double Ratio(double primary, double secondary) {
    const double r = primary / secondary;
    return std::isfinite(r) ? r : 0.0;
}

// The version-2.00 rated value field holds the value x 100 as a u16; a value that the field
// cannot hold (negative, too large, not a number) is stored as 0.
WORD RatedField(double hundredths) {
    const double t = std::trunc(hundredths);
    return t >= 0.0 && t <= 65535.0 ? static_cast<WORD>(t) : WORD{0};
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

std::string& CalibrationFolderOverride() {
    static std::string folder;
    return folder;
}

constexpr char kConMagic[] = "KqmPtrDefine";

}  // namespace

// ------------------------------------------------------------------- head rules

bool ConHeadIsConsistent(const ConHead& h, std::uint64_t fileSize) {
    if (Text(h, 0, 16) != kConMagic) return false;
    const unsigned nBus = h[218], nLine = h[219], nDsp = h[221];
    if (nDsp > kConMaxDsp) return false;
    // The offsets are 16-bit fields; with at most 255 buses and lines and 6 DSPs none of
    // the sums exceeds them.
    const unsigned linePos = 232u + 72u * nBus;
    const unsigned aPos = linePos + 152u * nLine;
    const unsigned dPos = aPos + 768u * nDsp;
    if (Get<WORD>(h, 208) != 232 || Get<WORD>(h, 210) != static_cast<WORD>(linePos) ||
        Get<WORD>(h, 212) != static_cast<WORD>(aPos) || Get<WORD>(h, 214) != static_cast<WORD>(dPos))
        return false;
    return fileSize == std::uint64_t{Get<WORD>(h, 214)} + 1536u * nDsp;
}

bool Con1HeadIsPlausible(const Con1Head& h, std::uint64_t rest) {
    const BYTE n = h[2];
    return h[92] <= kCon1MaxDsp && Get<WORD>(h, 72) <= 5 && Get<WORD>(h, 74) <= kCon1MaxBuses &&
           n <= kCon1MaxElements && Get<WORD>(h, 28) < rest && kCon1HeadSize + kCon1ElementSize * n <= rest &&
           std::memchr(h.data() + 30, 0, 40) != nullptr;   // station name shorter than 40
}

// ----------------------------------------------------------------- calibration

CalibrationTable::CalibrationTable() : m_k(kCoefficients, 1.0f) {}

void CalibrationTable::Load(const std::string& folder) {
    m_k.assign(kCoefficients, 1.0f);
    try {
        CFile file;
        if (!file.Open(folder + kFileName, CFile::modeRead | CFile::shareDenyNone)) return;
        std::vector<BYTE> bytes(kCoefficients * sizeof(float));
        std::size_t got = 0;
        ByteSource src(&file);
        if (!src.Read(bytes.data(), bytes.size(), &got)) return;   // unreadable: 1.0 everywhere
        std::vector<float> k(kCoefficients, 1.0f);
        for (std::size_t i = 0; i < got / sizeof(float); ++i) {
            float v;
            std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
            // A damaged value is no coefficient: the channel keeps 1.0.
            if (std::isfinite(v)) k[i] = v;
        }
        m_k.swap(k);
    } catch (...) {
        m_k.assign(kCoefficients, 1.0f);
    }
}

double CalibrationTable::Coefficient(std::size_t channel, double rated) const {
    const double k = std::floor(rated + 0.5);
    // A rated value that rounds outside 0..299 names no coefficient of this channel (it would
    // otherwise reach into the next channel's coefficients).
    if (!(k >= 0.0 && k < static_cast<double>(kPerChannel))) return 1.0;
    if (channel >= m_k.size() / kPerChannel) return 1.0;
    return m_k[channel * kPerChannel + static_cast<std::size_t>(k)];
}

void SetCalibrationFolder(const std::string& folder) { CalibrationFolderOverride() = folder; }

std::string CalibrationFolder() {
    const std::string& f = CalibrationFolderOverride();
    return f.empty() ? platform::ExecutableFolder() : f;
}

// ------------------------------------------------- version 3.00 to version 2.00

bool BuildConImage(ByteSource& src, std::vector<BYTE>& image) {
    const std::uint64_t rest = src.Remaining();
    Con1Head h{};
    if (!src.Read(h.data(), h.size())) return false;
    if (!Con1HeadIsPlausible(h, rest)) return false;

    const unsigned n = h[2];
    const unsigned nBus = Get<WORD>(h, 74);
    const unsigned nDsp = h[92];
    const unsigned nAnalog = 16u * nDsp;
    const unsigned nDigital = 32u * nDsp;
    const std::size_t busPos = kConHeadSize;
    const std::size_t linePos = busPos + kConBusSize * nBus;
    const std::size_t aPos = linePos + kConLineSize * n;
    const std::size_t dPos = aPos + kConChnlSize * nAnalog;
    std::vector<BYTE> img(dPos + kConChnlSize * nDigital, BYTE{0});

    // Head. The rated current is 5 A when the current range is that of a 5 A input (20 x √2,
    // 28 in its integer part), else 1 A.
    const double f = Get<float>(h, 12), g = Get<float>(h, 16), hRange = Get<float>(h, 20);
    const double ratedI = std::trunc(hRange) == std::trunc(20.0 * std::sqrt(2.0)) ? 5.0 : 1.0;
    PutText(img, 0, 16, "Kqm&PtrDefine");
    PutText(img, 16, 8, "3.00");
    PutText(img, 24, 40, Text(h, 30, 40));
    PutText(img, 64, 16, Format("%04u", static_cast<unsigned>(Get<WORD>(h, 70))));
    PutText(img, 80, 40,
            Format(GBK("%d/U%dI%d-%.0fA录波器").c_str(), static_cast<int>(nAnalog), static_cast<int>(nBus),
                   static_cast<int>(n), ratedI));
    const double root2 = std::sqrt(2.0);
    Put<double>(img, 120, f);
    Put<double>(img, 128, f / root2 * 5.0);
    Put<double>(img, 136, 5.0);
    Put<double>(img, 144, g);
    Put<double>(img, 152, g / root2 * 5.0);
    Put<double>(img, 160, 5.0);
    Put<double>(img, 168, hRange);
    Put<double>(img, 176, hRange / root2 * ratedI);
    Put<double>(img, 184, ratedI);
    Put<double>(img, 192, static_cast<double>(Get<float>(h, 4)));
    Put<double>(img, 200, ratedI);
    Put<WORD>(img, 208, static_cast<WORD>(busPos));
    Put<WORD>(img, 210, static_cast<WORD>(linePos));
    Put<WORD>(img, 212, static_cast<WORD>(aPos));
    Put<WORD>(img, 214, static_cast<WORD>(dPos));
    img[218] = static_cast<BYTE>(nBus);
    img[219] = static_cast<BYTE>(n);
    img[221] = static_cast<BYTE>(nDsp);

    // Buses, named by their section until a line's voltage entry names them.
    const std::string* busNames[4] = {&GBK("Ⅰ段母线"), &GBK("Ⅱ段母线"), &GBK("Ⅲ段母线"), &GBK("Ⅳ段母线")};
    for (unsigned i = 0; i < nBus; ++i) {
        const std::size_t b = busPos + kConBusSize * i;
        const double primary = Get<float>(h, 76 + 4 * i);
        PutText(img, b, 40, *busNames[i]);
        Put<double>(img, b + 40, primary * 10.0);
        Put<double>(img, b + 48, 0.1);
        Put<double>(img, b + 56, primary);
        img[b + 64] = static_cast<BYTE>(i);
    }
    // No channel has an owner until an entry gives it one.
    for (unsigned r = 0; r < nAnalog + nDigital; ++r) img[aPos + kConChnlSize * r + 45] = 255;

    // One channel record of the image: code, name, analog kind, owner, rated value.
    auto channel = [&](std::size_t rec, BYTE code, const std::string& name) {
        PutText(img, rec, 40, name);   // the name stays clear of the code at 40
        img[rec + 40] = code;
    };
    auto analog = [&](std::size_t rec, BYTE kind, BYTE owner, WORD rated) {
        img[rec + 44] = kind;
        img[rec + 45] = owner;
        Put<WORD>(img, rec + 46, rated);
    };

    bool busNamed[4] = {};
    std::vector<BYTE> e(kCon1ElementSize);
    for (unsigned j = 0; j < n; ++j) {
        std::fill(e.begin(), e.end(), BYTE{0});
        if (!src.Read(e.data(), e.size())) return false;
        const std::size_t l = linePos + kConLineSize * j;
        PutText(img, l, 40, Text(e, 51, 40));
        const std::string lineName = Text(img, l, 40);
        const double ratio = Get<float>(e, 8);
        double secondary = Get<float>(e, 12);
        if (secondary == 0.0) secondary = ratedI;
        Put<double>(img, l + 40, Get<float>(e, 0));
        Put<double>(img, l + 48, ratio);
        Put<double>(img, l + 56, ratio * secondary);
        Put<double>(img, l + 64, secondary);
        for (unsigned k = 0; k < 8; ++k) Put<double>(img, l + 72 + 8 * k, Get<float>(e, 16 + 4 * k));
        Put<double>(img, l + 136, Get<float>(e, 4));
        const BYTE bus = static_cast<BYTE>(e[48] - 1);   // 1-based; 0 names no bus
        img[l + 144] = bus;
        img[l + 145] = static_cast<BYTE>(j);
        img[l + 146] = 1;

        // Channel numbers are 1-based; 0 and numbers beyond the image's channels of the
        // kind are skipped.
        auto analogRec = [&](BYTE number) -> std::size_t {
            return number == 0 || number > nAnalog ? 0 : aPos + kConChnlSize * (number - 1u);
        };
        for (unsigned v = 0; v < 4; ++v) {
            const std::size_t o = 135 + 44 * v;
            const std::size_t rec = analogRec(e[o + 41]);
            if (!e[o + 42] || !e[o] || !rec) continue;
            channel(rec, e[o], Text(e, o + 1, 40));
            analog(rec, 17, bus, 5770);   // 57.70 V
            if (bus < nBus && !busNamed[bus]) {
                busNamed[bus] = true;
                PutText(img, busPos + kConBusSize * bus, 40, lineName + GBK("电压"));
            }
        }
        for (unsigned c = 0; c < 4; ++c) {
            const std::size_t o = 311 + 44 * c;
            const std::size_t rec = analogRec(e[o + 41]);
            if (!e[o + 42] || !e[o] || !rec) continue;
            channel(rec, e[o], Text(e, o + 1, 40));
            analog(rec, 33, static_cast<BYTE>(j), RatedField(secondary * 100.0));
        }
        for (unsigned k = 0; k < std::min<unsigned>(e[93], 16); ++k) {
            const std::size_t o = 1927 + 44 * k;
            const std::size_t rec = analogRec(e[o + 41]);
            if (!rec) continue;
            channel(rec, static_cast<BYTE>(e[o] + 1), Text(e, o + 1, 40));
            analog(rec, 34, static_cast<BYTE>(j), 1000);
        }
        for (unsigned k = 0; k < std::min<unsigned>(e[92], 32); ++k) {
            const std::size_t o = 488 + 45 * k;
            const BYTE number = e[o + 41];
            if (number == 0 || number > nDigital) continue;
            const std::size_t rec = dPos + kConChnlSize * (number - 1u);
            channel(rec, e[o], Text(e, o + 1, 40));
            img[rec + 45] = static_cast<BYTE>(j);
        }
    }
    image.swap(img);
    return true;
}

}  // namespace qb3fdz::config

// ------------------------------------------------------------ the conversion

using namespace qb3fdz::config;

class LegacyReader {
public:
    // Converts a version-2.00 file; empties the configuration when it fails.
    static BOOL ReadCon(CSCFFile& c, ByteSource& src) {
        BOOL r = 0;
        try {
            r = Convert(c, src);
        } catch (...) {
            r = 0;
        }
        if (!r) c.Empty();
        return r;
    }

    static BOOL ReadCon1(CSCFFile& c, ByteSource& src) {
        c.Empty();
        try {
            std::vector<BYTE> image;
            if (!src.IsOpen() || !BuildConImage(src, image)) {
                c.Empty();
                return 0;
            }
            CSharedFile memory;
            memory.SetBytes(std::move(image));
            ByteSource isrc(&memory);
            return ReadCon(c, isrc);
        } catch (...) {
            c.Empty();
            return 0;
        }
    }

private:
    struct UnitIds {
        DWORD unit1 = 0;
        DWORD unit2 = 0;
    };

    static BOOL Convert(CSCFFile& c, ByteSource& src) {
        c.Empty();
        if (!src.IsOpen()) return 0;
        ConHead raw{};
        if (!src.Fits(1, kConHeadSize) || !src.Read(raw.data(), raw.size())) return 0;
        const unsigned nBus = raw[218], nLine = raw[219], nDsp = raw[221];
        if (nDsp > kConMaxDsp) return 0;
        // Every block the head announces must be there before anything is converted.
        if (!src.Fits(kConBusSize * nBus + kConLineSize * nLine + 3 * kConChnlSize * 16 * nDsp, 1)) return 0;

        QB2FSCF_HEAD& h = c.m_head;
        std::memset(&h, 0, sizeof h);
        qb3fdz::SetFieldText(h.szFlag, "$QB2FSCF$");
        qb3fdz::SetFieldText(h.szVersion, "2.00");
        qb3fdz::SetFieldText(h.szType, "QB-2");
        qb3fdz::SetFieldText(h.szStation, Text(raw, 24, 48));
        qb3fdz::SetFieldText(h.szCode, Text(raw, 64, 16));
        qb3fdz::SetFieldText(h.szRecorder, Text(raw, 80, 48));
        h.dFreq = Get<double>(raw, 192);
        h.nADBits = 14;
        h.dwADFull = 8192;
        h.RType = 2;
        if (!c.SetDSPCount(static_cast<BYTE>(nDsp), static_cast<BYTE>(nDsp))) return 0;
        h.wAChnlCount = static_cast<WORD>(16 * nDsp);
        h.wDChnlCount = static_cast<WORD>(32 * nDsp);

        std::vector<UnitIds> buses, lines;
        buses.reserve(nBus);
        lines.reserve(nLine);
        std::array<BYTE, kConBusSize> bus;
        for (unsigned i = 0; i < nBus; ++i) {
            bus.fill(0);
            if (!src.Read(bus.data(), bus.size())) return 0;
            const std::string name = Text(bus, 0, 48);
            const double primary = Get<double>(bus, 56), secondary = Get<double>(bus, 48);
            UNIT1_STRUCT u1;
            std::memset(&u1, 0, sizeof u1);
            u1.type1 = 1;
            std::memcpy(u1.Rating, &primary, sizeof primary);
            qb3fdz::SetFieldText(u1.szName, name);
            if (!c.SaveUnit(u1)) return 0;
            UNIT2_STRUCT u2;
            std::memset(&u2, 0, sizeof u2);
            u2.type = 1;
            qb3fdz::SetFieldText(u2.szName, name);
            u2.dwUnit1 = u1.ID;
            u2.byPos = bus[65];
            u2.dRated1 = primary;
            u2.dRated2 = secondary;
            u2.dRatio = Ratio(primary, secondary);
            if (!c.SaveUnit(u2)) return 0;
            buses.push_back({u1.ID, u2.ID});
        }

        std::array<BYTE, kConLineSize> line;
        for (unsigned j = 0; j < nLine; ++j) {
            line.fill(0);
            if (!src.Read(line.data(), line.size())) return 0;
            const std::string name = Text(line, 0, 48);
            const BYTE busIndex = line[144];
            const UnitIds busIds = busIndex < buses.size() ? buses[busIndex] : UnitIds{};
            UNIT1_STRUCT u1;
            std::memset(&u1, 0, sizeof u1);
            std::memcpy(u1.Rating, line.data() + 136, 8);
            std::memcpy(u1.Rating + 8, line.data() + 56, 8);
            qb3fdz::SetFieldText(u1.szName, name);
            // Unit offset 128: the bus the line hangs on. For a transformer these are the low
            // four bytes of dCapacity.
            std::memcpy(u1.byKind, &busIds.unit1, sizeof busIds.unit1);
            switch (line[146]) {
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
            default:  // a line with its line values
                u1.type1 = 2;
                u1.type2 = 0;
                std::memcpy(u1.byKind + 8, line.data() + 40, 8);      // unit 136
                std::memcpy(u1.byKind + 16, line.data() + 72, 48);    // unit 144..191
                std::memcpy(u1.byKind + 80, line.data() + 120, 16);   // unit 208..223
                break;
            }
            if (!c.SaveUnit(u1)) return 0;
            UNIT2_STRUCT u2;
            std::memset(&u2, 0, sizeof u2);
            u2.type = 2;
            qb3fdz::SetFieldText(u2.szName, name);
            u2.dwUnit1 = u1.ID;
            u2.dRated1 = Get<double>(line, 56);
            u2.dRated2 = Get<double>(line, 64);
            u2.dRatio = Ratio(u2.dRated1, u2.dRated2);
            u2.dwPTUnit = busIds.unit2;
            if (!c.SaveUnit(u2)) return 0;
            lines.push_back({u1.ID, u2.ID});
        }

        auto ownerUnit = [&](const std::vector<UnitIds>& list, BYTE owner) -> const UNIT2_STRUCT* {
            return owner < list.size() ? c.GetUnit2(list[owner].unit2) : nullptr;
        };
        auto link = [&](CHNL_STRUCT& ch, const UNIT2_STRUCT& u2) {
            ch.bUsed = 1;
            ch.dwUnit2 = u2.ID;
            if (const UNIT1_STRUCT* u1 = c.GetUnit1(u2.dwUnit1)) {
                ch.byU1Type = u1->type1;
                ch.byU1Type2 = u1->type2;
            }
        };

        CalibrationTable calibration;
        if (nDsp) calibration.Load(CalibrationFolder());
        const double range3Uo = Get<double>(raw, 128), rangeU = Get<double>(raw, 152);
        std::array<BYTE, kConChnlSize> rec;
        for (unsigned i = 0; i < 16u * nDsp; ++i) {
            rec.fill(0);
            if (!src.Read(rec.data(), rec.size())) return 0;
            CHNL_STRUCT& ch = c.m_achnls[i];
            qb3fdz::SetFieldText(ch.szName, Text(rec, 0, 47));
            const BYTE code = rec[40], kind = rec[44], owner = rec[45];
            const UNIT2_STRUCT* u2 = ownerUnit(kind == 17 ? buses : lines, owner);
            if (!u2) continue;   // no owner: named, not in use
            link(ch, *u2);
            ch.dRated = Get<WORD>(rec, 46) * 0.01;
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
                ch.dRange = u2->dRated2 * 20.0;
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
        for (unsigned d = 0; d < 32u * nDsp; ++d) {
            rec.fill(0);
            if (!src.Read(rec.data(), rec.size())) return 0;
            CHNL_STRUCT& ch = c.m_dchnls[d];
            qb3fdz::SetFieldText(ch.szName, Text(rec, 0, 47));
            const UNIT2_STRUCT* u2 = ownerUnit(lines, rec[45]);
            if (!u2) continue;
            link(ch, *u2);
            ch.byType = 6;
            ch.byDFlag = 1;
            ch.byCode = DigitalCode(rec[40]);
        }

        // Counts and offsets as the writer keeps them; no map entries, no extra data.
        h.wUnit1Count = static_cast<WORD>(c.m_units1.size());
        h.wUnit2Count = static_cast<WORD>(c.m_units2.size());
        h.dwUnit1Pos = 352;
        h.dwUnit2Pos = 352u + 384u * h.wUnit1Count;
        h.dwAChnlPos = h.dwUnit2Pos + 256u * h.wUnit2Count;
        h.dwDChnlPos = h.dwAChnlPos + 128u * h.wAChnlCount;
        h.wMapCount = 0;
        h.dwExSize = 0;
        h.dwExPos = h.dwDChnlPos + 128u * h.wDChnlCount;
        h.fFactor = 10.0f;
        return 1;
    }
};

// ------------------------------------------------------------------ the class

BOOL CSCFFile::CheckCon(const std::string& path) {
    try {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
        const std::uint64_t size = file.GetLength();
        ConHead head{};
        ByteSource src(&file);
        if (!src.Read(head.data(), head.size())) return 0;
        file.Close();
        return ConHeadIsConsistent(head, size) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

BOOL CSCFFile::CheckCon1(const std::string& path) {
    try {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
        ByteSource src(&file);
        const std::uint64_t rest = src.Remaining();
        Con1Head head{};
        if (!src.Read(head.data(), head.size())) return 0;
        file.Close();
        return Con1HeadIsPlausible(head, rest) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

BOOL CSCFFile::ReadCon(HANDLE fd) {
    ByteSource src(fd);
    return LegacyReader::ReadCon(*this, src);
}

BOOL CSCFFile::ReadCon(CFile* file) {
    if (!file) {
        Empty();
        return 0;
    }
    ByteSource src(file);
    return LegacyReader::ReadCon(*this, src);
}

BOOL CSCFFile::ReadCon1(HANDLE fd) {
    ByteSource src(fd);
    return LegacyReader::ReadCon1(*this, src);
}

BOOL CSCFFile::ReadCon1(CFile* file) {
    if (!file) {
        Empty();
        return 0;
    }
    ByteSource src(file);
    return LegacyReader::ReadCon1(*this, src);
}
