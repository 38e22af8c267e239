// Small helpers of the configuration tests: a compact station, its file image, and reading
// an image through each of the three reading paths.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/scffile.h>

#include "support/station_builder.h"
#include "support/temp_dir.h"

namespace scf_test {

using Bytes = std::vector<BYTE>;

// One bus with its PT, one line with its CT, a two-winding transformer with two CTs,
// 1 analog and 1 digital DSP, codes and map filled by Update.
inline void SmallStation(CSCFFile& cfg) {
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    const DWORD bus = b.Bus("Ⅰ母", 110);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 110000, 100);
    const DWORD line = b.Line("一线", bus, 600);
    const DWORD ct = b.Ct(line, "一线CT", 600, 5);
    qb3fdz::test::TrmSpec params;
    params.winding = 2;
    const DWORD trm = b.Transformer("1#主变", params);
    const DWORD hv = b.Ct(trm, "高压侧CT", 300, 5, 0);
    const DWORD lv = b.Ct(trm, "低压侧CT", 3000, 5, 1);
    b.Phases(0, pt, {1, 2, 3, 4}, 57.74, 120);
    b.Phases(4, ct, {5, 6, 7, 8}, 5, 100);
    b.Phases(8, hv, {5, 6, 7}, 5, 100);
    b.Phases(12, lv, {5, 6, 7}, 5, 100);
    b.DChnl(0, ct, 41).DChnl(1, hv, 59);
    cfg.Update();
}

// The bytes that Save writes.
inline Bytes Image(CSCFFile& cfg) {
    CSharedFile f;
    if (!cfg.Save(&f)) return {};
    return f.Bytes();
}

inline std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes FromStr(const std::string& s) { return Bytes(s.begin(), s.end()); }

template <class T> T HeadField(const Bytes& b, std::size_t off) {
    T v{};
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}
template <class T> void SetHeadField(Bytes& b, std::size_t off, T v) { std::memcpy(b.data() + off, &v, sizeof v); }

// Results of reading one image through the path, the descriptor and the CFile readers.
struct ReadResults {
    BOOL path = 0;
    BOOL handle = 0;
    BOOL file = 0;
};

inline BOOL ReadByHandle(CSCFFile& cfg, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const BOOL r = cfg.Read(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

inline ReadResults ReadAllWays(const Bytes& image, const qb3fdz_test::TempDir& dir) {
    const std::string path = dir / "image.scff";
    qb3fdz_test::WriteAll(path, Str(image));
    ReadResults r;
    CSCFFile a, b, c;
    r.path = a.Read(path);
    r.handle = ReadByHandle(b, path);
    CSharedFile mem;
    mem.SetBytes(image);
    r.file = c.Read(&mem);
    return r;
}

}  // namespace scf_test
