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

// The compact station of the shared fixtures.
inline void SmallStation(CSCFFile& cfg) { qb3fdz::test::SmallStation(cfg); }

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
