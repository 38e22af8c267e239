// CSCFFile storage and the native configuration file: emptying, DSP arrays, extra data,
// the consistency check, the readers that choose a format, the writer and copying.
#include <qb3fdz/scffile.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <qb3fdz/text.h>

#include "config/byte_source.h"
#include "config/scf_internal.h"

using qb3fdz::config::ByteSource;

namespace {

constexpr std::size_t kHeadSize = sizeof(QB2FSCF_HEAD);
constexpr int kAPerDsp = 16;
constexpr int kDPerDsp = 32;
constexpr BYTE kMaxADsp = 6;
constexpr BYTE kMaxDDsp = 8;
constexpr char kScffMagic[] = "$QB2FSCF$";
constexpr char kConMagic[] = "KqmPtrDefine";

bool HeadVersionIs(const QB2FSCF_HEAD& h, const char* v) {
    return qb3fdz::FieldText(h.szVersion) == v;
}

// The reader chosen by the first 16 bytes of a file (read as a NUL-terminated text).
enum class Format { Scff, Con, Con1 };
Format FormatOf(const char (&magic)[17]) {
    if (std::strcmp(magic, kScffMagic) == 0) return Format::Scff;
    if (std::strcmp(magic, kConMagic) == 0) return Format::Con;
    return Format::Con1;
}

// The file image of Read(path). Images of ordinary size reuse one block per thread (as
// large as the largest such image read so far), so that reading a configuration again does
// not fault in a fresh block each time; a larger image gets a block of its own.
class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t n) {
        constexpr std::size_t kKept = std::size_t{1} << 20;
        if (n <= kKept) {
            thread_local std::vector<BYTE> kept;
            if (kept.size() < n) kept.resize(n);
            m_data = kept.data();
        } else {
            m_own.reset(new BYTE[n]);
            m_data = m_own.get();
        }
    }
    BYTE* Data() { return m_data; }

private:
    std::unique_ptr<BYTE[]> m_own;
    BYTE* m_data = nullptr;
};

bool IsValidHandle(HANDLE fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

// The native reader takes every block whole on both paths: a file that ends inside a
// block is truncated, not a configuration with zeros in its place.
bool ReadFull(ByteSource& src, void* buf, std::size_t n) {
    std::size_t got = 0;
    return src.Read(buf, n, &got) && got == n;
}

// Makes list n records read from the source, once the bytes are known to be there. The
// list's old records are overwritten whole (only a grown part is zero-filled first).
template <class T> bool ReadRecords(ByteSource& src, std::vector<T>& list, std::size_t n) {
    if (!src.Fits(n, sizeof(T))) return false;
    list.resize(n);
    return n == 0 || ReadFull(src, list.data(), n * sizeof(T));
}

template <class T> void Release(std::vector<T>& v) { std::vector<T>().swap(v); }

}  // namespace

// ------------------------------------------------------------ head consistency rules

namespace qb3fdz::config {

ScffHeadCheck CheckScffHead(const QB2FSCF_HEAD& h, std::uint64_t fileSize) {
    ScffHeadCheck r;
    if (FieldText(h.szFlag) != kScffMagic) {
        r.fault = ScffHeadFault::Flag;
        return r;
    }
    BYTE a, d;
    if (HeadVersionIs(h, "1.00")) {
        a = d = static_cast<BYTE>(h.wDSPCount & 0xFF);
    } else {
        a = h.byADSP;
        d = h.byDDSP;
    }
    if (a > kMaxADsp || d > kMaxDDsp) {
        r.fault = ScffHeadFault::DspCount;
        return r;
    }
    // A head whose wDSPCount disagrees with its analog count is sized by wDSPCount for both
    // kinds (stored files of that shape exist and are accepted as they are).
    if (static_cast<WORD>(a) != h.wDSPCount) a = d = static_cast<BYTE>(h.wDSPCount & 0xFF);
    r.analogDsps = a;
    r.digitalDsps = d;

    const std::uint64_t unit2Pos = 352u + 384ull * h.wUnit1Count;
    const std::uint64_t aPos = std::uint64_t{h.dwUnit2Pos} + 256ull * h.wUnit2Count;
    const std::uint64_t dPos = std::uint64_t{h.dwAChnlPos} + 2048ull * a;
    if (h.dwUnit1Pos != 352) r.fault = ScffHeadFault::Unit1Pos;
    else if (h.dwUnit2Pos != unit2Pos) r.fault = ScffHeadFault::Unit2Pos;
    else if (h.dwAChnlPos != aPos) r.fault = ScffHeadFault::AChnlPos;
    else if (h.dwDChnlPos != dPos) r.fault = ScffHeadFault::DChnlPos;
    if (r.fault != ScffHeadFault::None) return r;
    r.expectedSize = std::uint64_t{h.dwDChnlPos} + 4096ull * d + h.dwExSize + 16ull * h.wMapCount;
    if (r.expectedSize != fileSize) r.fault = ScffHeadFault::Size;
    return r;
}

}  // namespace qb3fdz::config

// ------------------------------------------------------------------------ storage

CSCFFile::CSCFFile() { Empty(); }

CSCFFile::~CSCFFile() { Empty(); }

void CSCFFile::Empty() {
    m_time = 0;
    std::memset(&m_head, 0, sizeof m_head);
    Release(m_achnls);
    Release(m_dchnls);
    Release(m_exData);
    Release(m_units1);
    Release(m_units2);
    Release(m_map);

    qb3fdz::SetFieldText(m_head.szFlag, kScffMagic);
    qb3fdz::SetFieldText(m_head.szVersion, "1.00");
    qb3fdz::SetFieldText(m_head.szCode, "0001");
    qb3fdz::SetFieldText(m_head.szStation, GBK("1#电站"));
    qb3fdz::SetFieldText(m_head.szRecorder, GBK("1#录波器"));
    qb3fdz::SetFieldText(m_head.szType, "RE-3");
    m_head.dFreq = 50.0;
    m_head.RType = 5;
    m_head.nADBits = 14;
    m_head.dwADFull = 8192;
    m_head.fFactor = 10.0f;
}

BOOL CSCFFile::SetDSPCount(BYTE a, BYTE d) {
    if (a > kMaxADsp || d > kMaxDDsp) return 0;
    try {
        std::vector<CHNL_STRUCT> analog(static_cast<std::size_t>(kAPerDsp) * a);
        std::vector<CHNL_STRUCT> digital(static_cast<std::size_t>(kDPerDsp) * d);
        if (!analog.empty()) std::memset(analog.data(), 0, analog.size() * sizeof(CHNL_STRUCT));
        if (!digital.empty()) std::memset(digital.data(), 0, digital.size() * sizeof(CHNL_STRUCT));
        if (m_head.byADSP != 0) {
            const std::size_t n = std::min(analog.size(), m_achnls.size());
            if (n) std::memcpy(analog.data(), m_achnls.data(), n * sizeof(CHNL_STRUCT));
        }
        if (m_head.byDDSP != 0) {
            const std::size_t n = std::min(digital.size(), m_dchnls.size());
            if (n) std::memcpy(digital.data(), m_dchnls.data(), n * sizeof(CHNL_STRUCT));
        }
        m_achnls.swap(analog);
        m_dchnls.swap(digital);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_head.byADSP = a;
    m_head.byDDSP = d;
    m_head.wDSPCount = a;
    if (m_head.wAChnlCount > kAPerDsp * a) m_head.wAChnlCount = static_cast<WORD>(kAPerDsp * a);
    if (m_head.wDChnlCount > kDPerDsp * d) m_head.wDChnlCount = static_cast<WORD>(kDPerDsp * d);
    return 1;
}

BOOL CSCFFile::SetExData(const BYTE* source, DWORD length) {
    Release(m_exData);
    if (length == 0) return 1;
    try {
        m_exData.assign(length, BYTE{0});
    } catch (const std::bad_alloc&) {
        Release(m_exData);
        return 0;
    } catch (const std::length_error&) {
        Release(m_exData);
        return 0;
    }
    if (source) std::memcpy(m_exData.data(), source, length);
    return 1;
}

BYTE* CSCFFile::GetExData(DWORD& length) {
    length = static_cast<DWORD>(m_exData.size());
    return m_exData.empty() ? nullptr : m_exData.data();
}

std::time_t CSCFFile::GetTime() const { return m_time; }

DWORD CSCFFile::GetSize() const {
    // The file's count fields are 16 bits wide.
    const DWORD u1 = static_cast<WORD>(m_units1.size());
    const DWORD u2 = static_cast<WORD>(m_units2.size());
    const DWORD map = qb3fdz::config::StoresMap(m_head.RType) ? static_cast<WORD>(m_map.size()) : 0;
    return static_cast<DWORD>(kHeadSize + 384u * u1 + 256u * u2 + 128u * m_head.wAChnlCount +
                              128u * m_head.wDChnlCount + 16u * map + m_exData.size());
}

// ------------------------------------------------------------------------- checks

BOOL CSCFFile::CheckScff(const std::string& path) {
    try {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
        const std::uint64_t size = file.GetLength();
        QB2FSCF_HEAD head;
        std::memset(&head, 0, sizeof head);
        ByteSource src(&file);
        if (!src.Read(&head, sizeof head)) return 0;
        file.Close();
        return qb3fdz::config::CheckScffHead(head, size).fault == qb3fdz::config::ScffHeadFault::None;
    } catch (...) {
        return 0;
    }
}

BOOL CSCFFile::CheckFile(const std::string& path) {
    char magic[17] = {};
    try {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
        ByteSource src(&file);
        if (!src.Read(magic, 16)) return 0;
        file.Close();
    } catch (...) {
        return 0;
    }
    switch (FormatOf(magic)) {
    case Format::Scff: return CheckScff(path);
    case Format::Con: return CheckCon(path);
    case Format::Con1: return CheckCon1(path);
    }
    return 0;
}

// ------------------------------------------------------------------------ reading

BOOL ScffReader::ReadScff(CSCFFile& c, ByteSource& src) {
    if (ReadScffBody(c, src)) return 1;
    // A failed read leaves what had been stored, with the head's board and channel counts
    // brought back to the channel arrays that exist, so that no later use of the object
    // (a save, a query, a copy) takes the file's counts for arrays that were never made.
    QB2FSCF_HEAD& h = c.m_head;
    h.byADSP = static_cast<BYTE>(c.m_achnls.size() / kAPerDsp);
    h.byDDSP = static_cast<BYTE>(c.m_dchnls.size() / kDPerDsp);
    h.wDSPCount = h.byADSP;
    h.wAChnlCount = static_cast<WORD>(std::min<std::size_t>(h.wAChnlCount, c.m_achnls.size()));
    h.wDChnlCount = static_cast<WORD>(std::min<std::size_t>(h.wDChnlCount, c.m_dchnls.size()));
    return 0;
}

BOOL ScffReader::ReadScffBody(CSCFFile& c, ByteSource& src) {
    // Emptied, but the records are read into the storage of the lists that emptying drops:
    // reading a configuration again then neither faults in fresh pages nor zero-fills
    // records that the read overwrites whole.
    std::vector<UNIT1_STRUCT> units1 = std::move(c.m_units1);
    std::vector<UNIT2_STRUCT> units2 = std::move(c.m_units2);
    std::vector<U1U2CH_MAP> entries = std::move(c.m_map);
    std::vector<CHNL_STRUCT> analog = std::move(c.m_achnls);
    std::vector<CHNL_STRUCT> digital = std::move(c.m_dchnls);
    c.Empty();

    QB2FSCF_HEAD& h = c.m_head;
    if (!ReadFull(src, &h, sizeof h)) return 0;
    if (HeadVersionIs(h, "1.00")) {
        qb3fdz::SetFieldText(h.szVersion, "2.00");
        h.byADSP = h.byDDSP = static_cast<BYTE>(h.wDSPCount & 0xFF);
    }
    const BYTE a = h.byADSP;
    const BYTE d = h.byDDSP;
    if (a > kMaxADsp || d > kMaxDDsp) return 0;
    if (h.wAChnlCount > kAPerDsp * a || h.wDChnlCount > kDPerDsp * d) return 0;
    h.wDSPCount = 0;
    h.byADSP = h.byDDSP = 0;
    // SetDSPCount(a, d) on the emptied object, with the old arrays when they have the size.
    if (analog.size() == std::size_t{kAPerDsp} * a && digital.size() == std::size_t{kDPerDsp} * d) {
        if (!analog.empty()) std::memset(analog.data(), 0, analog.size() * sizeof(CHNL_STRUCT));
        if (!digital.empty()) std::memset(digital.data(), 0, digital.size() * sizeof(CHNL_STRUCT));
        c.m_achnls.swap(analog);
        c.m_dchnls.swap(digital);
        h.byADSP = a;
        h.byDDSP = d;
        h.wDSPCount = a;
    } else if (!c.SetDSPCount(a, d)) {
        return 0;
    }
    if (h.wAChnlCount == 0) {
        h.wAChnlCount = static_cast<WORD>(kAPerDsp * h.byADSP);
        h.wDChnlCount = static_cast<WORD>(kDPerDsp * h.byDDSP);
    }

    // Every count is checked against the bytes that remain before it sizes anything.
    try {
        if (!ReadRecords(src, units1, h.wUnit1Count)) return 0;
        c.m_units1.swap(units1);   // appended unchanged: IDs are neither tested nor changed
        if (!ReadRecords(src, units2, h.wUnit2Count)) return 0;
        c.m_units2.swap(units2);
        if (!src.Fits(h.wAChnlCount, sizeof(CHNL_STRUCT))) return 0;
        if (h.wAChnlCount && !ReadFull(src, c.m_achnls.data(), std::size_t{h.wAChnlCount} * sizeof(CHNL_STRUCT)))
            return 0;
        if (!src.Fits(h.wDChnlCount, sizeof(CHNL_STRUCT))) return 0;
        if (h.wDChnlCount && !ReadFull(src, c.m_dchnls.data(), std::size_t{h.wDChnlCount} * sizeof(CHNL_STRUCT)))
            return 0;

        // Every entry is stored whatever the RType; a later one replaces an earlier of its key.
        if (!ReadRecords(src, entries, h.wMapCount)) return 0;
        if (!entries.empty() && !StoreMapEntries(c, entries)) return 0;
        h.wMapCount = static_cast<WORD>(CleanMap(c));

        if (h.dwExSize != 0) {
            if (!src.Fits(h.dwExSize, 1)) return 0;
            if (!c.SetExData(nullptr, h.dwExSize)) return 0;
            if (!ReadFull(src, c.m_exData.data(), c.m_exData.size())) return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return 1;
}

BOOL CSCFFile::ReadScff(HANDLE fd) {
    ByteSource src(fd);
    return ScffReader::ReadScff(*this, src);
}

BOOL CSCFFile::ReadScff(CFile* file) {
    if (!file) {
        Empty();
        return 0;
    }
    ByteSource src(file);
    return ScffReader::ReadScff(*this, src);
}

namespace {

// What every reader's success is followed by. After the native reader the map list has
// just been cleaned, and assigning application codes changes nothing that the validity of
// an entry depends on, so Update's second cleaning could not remove anything.
void AfterRead(CSCFFile& c, bool mapJustCleaned = false) {
    QB2FSCF_HEAD* h = c.GetHead();
    if (!(h->fFactor >= 0.0001f)) h->fFactor = 10.0f;   // also replaces a NaN
    if (mapJustCleaned && c.GetCount(12) != 0)
        ScffReader::AssignCodes(c);
    else
        c.Update();
}

}  // namespace

BOOL CSCFFile::Read(HANDLE fd) {
    if (!IsValidHandle(fd)) return 0;
    char magic[17] = {};
    ByteSource src(fd);
    if (!src.Read(magic, 16)) return 0;
    if (!src.SeekBy(-16)) return 0;
    BOOL r = 0;
    const Format format = FormatOf(magic);
    switch (format) {
    case Format::Scff: r = ReadScff(fd); break;
    case Format::Con: r = ReadCon(fd); break;
    case Format::Con1: r = ReadCon1(fd); break;
    }
    if (r) AfterRead(*this, format == Format::Scff);
    return r;
}

BOOL CSCFFile::Read(CFile* file) {
    ByteSource src(file);
    if (!file || !src.IsOpen()) return 0;
    char magic[17] = {};
    std::size_t got = 0;
    if (!src.Read(magic, 16, &got)) return 0;
    if (!src.SeekBy(-static_cast<std::int64_t>(got))) return 0;
    BOOL r = 0;
    const Format format = FormatOf(magic);
    switch (format) {
    case Format::Scff: r = ReadScff(file); break;
    case Format::Con: r = ReadCon(file); break;
    case Format::Con1: r = ReadCon1(file); break;
    }
    if (r) AfterRead(*this, format == Format::Scff);
    return r;
}

BOOL CSCFFile::Read(const std::string& path) {
    try {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
        struct stat st;
        if (::fstat(file.m_hFile, &st) != 0 || st.st_size < 0) return 0;
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        // What CheckFile and CheckScff look at: the first 352 bytes, zero-filled.
        QB2FSCF_HEAD head;
        std::memset(&head, 0, sizeof head);
        ByteSource src(&file);
        std::size_t got = 0;
        if (!src.Read(&head, sizeof head, &got)) return 0;
        char magic[17] = {};
        std::memcpy(magic, &head, 16);

        BOOL r = 0;
        if (FormatOf(magic) == Format::Scff) {
            // The native check runs on the open file itself, and the reader gets exactly the
            // bytes it allowed, read in one go and parsed from memory.
            if (qb3fdz::config::CheckScffHead(head, size).fault != qb3fdz::config::ScffHeadFault::None) return 0;
            if (size > std::numeric_limits<std::size_t>::max()) return 0;
            ScratchBuffer scratch(static_cast<std::size_t>(size));
            BYTE* bytes = scratch.Data();
            std::memcpy(bytes, &head, got);
            std::size_t rest = 0;
            if (!src.Read(bytes + got, static_cast<std::size_t>(size) - got, &rest) || got + rest != size) return 0;
            file.Close();
            ByteSource image(bytes, static_cast<std::size_t>(size));
            r = ScffReader::ReadScff(*this, image);
            if (r) AfterRead(*this, true);
        } else {
            // The legacy checks take a path; the file they check must be the one read.
            file.Close();
            if (!CheckFile(path)) return 0;
            if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
            struct stat again;
            if (::fstat(file.m_hFile, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino ||
                again.st_size != st.st_size)
                return 0;
            r = Read(&file);
            file.Close();
        }
        if (r) m_time = st.st_mtime;
        return r;
    } catch (...) {
        return 0;
    }
}

// ------------------------------------------------------------------------ writing

int CSCFFile::CleanU2() {
    // A secondary unit stays while an analog channel (in use or not) names it or while its
    // primary unit exists.
    const std::size_t n = std::min<std::size_t>(m_head.wAChnlCount, m_achnls.size());
    const qb3fdz::config::IdIndex primaries(m_units1);
    std::vector<DWORD> named;
    bool sorted = true;
    try {
        named.reserve(n);
        for (std::size_t i = 0; i < n; ++i) named.push_back(DWORD{m_achnls[i].dwUnit2});
        std::sort(named.begin(), named.end());
    } catch (...) {
        sorted = false;
    }
    auto isNamed = [&](DWORD id) {
        if (sorted) return std::binary_search(named.begin(), named.end(), id);
        for (std::size_t i = 0; i < n; ++i)
            if (m_achnls[i].dwUnit2 == id) return true;
        return false;
    };
    auto orphan = [&](const UNIT2_STRUCT& u) { return !isNamed(u.ID) && !primaries.Has(u.dwUnit1); };
    m_units2.erase(std::remove_if(m_units2.begin(), m_units2.end(), orphan), m_units2.end());
    return static_cast<int>(m_units2.size());
}

BOOL CSCFFile::Save(CFile* file) {
    if (!file) return 0;
    // A head whose channel counts (changed through GetHead) exceed the channel arrays would
    // describe more records than the file holds; nothing is cleaned or written for it.
    if (m_head.wAChnlCount > m_achnls.size() || m_head.wDChnlCount > m_dchnls.size()) return 0;
    try {
        CleanU2();
        CleanU1U2CHMap();
        const bool storesMap = qb3fdz::config::StoresMap(m_head.RType);
        // The 16-bit counts of the file cannot describe more records: writing them would
        // give a file whose head disagrees with its blocks.
        if (m_units1.size() > 0xFFFF || m_units2.size() > 0xFFFF || (storesMap && m_map.size() > 0xFFFF))
            return 0;
        QB2FSCF_HEAD& h = m_head;
        // A "1.00" head has one board count for both kinds; a configuration whose digital
        // count differs must be stored as "2.00" to be read back as it is.
        if (HeadVersionIs(h, "1.00") && (h.byDDSP != h.byADSP)) qb3fdz::SetFieldText(h.szVersion, "2.00");
        h.wUnit1Count = static_cast<WORD>(m_units1.size());
        h.wUnit2Count = static_cast<WORD>(m_units2.size());
        h.dwUnit1Pos = 352;
        h.dwUnit2Pos = 352u + 384u * h.wUnit1Count;
        h.dwAChnlPos = h.dwUnit2Pos + 256u * h.wUnit2Count;
        h.dwDChnlPos = h.dwAChnlPos + 128u * h.wAChnlCount;
        h.wMapCount = storesMap ? static_cast<WORD>(m_map.size()) : 0;
        h.dwExSize = static_cast<DWORD>(m_exData.size());
        h.dwExPos = h.dwDChnlPos + 128u * h.wDChnlCount + 16u * h.wMapCount;

        // Everything but the extra data goes out in one write.
        const std::size_t nA = h.wAChnlCount;
        const std::size_t nD = h.wDChnlCount;
        const std::size_t bytes = kHeadSize + sizeof(UNIT1_STRUCT) * m_units1.size() +
                                  sizeof(UNIT2_STRUCT) * m_units2.size() + sizeof(CHNL_STRUCT) * (nA + nD) +
                                  sizeof(U1U2CH_MAP) * h.wMapCount;
        std::vector<BYTE> out(bytes);
        BYTE* p = out.data();
        auto put = [&p](const void* src, std::size_t n) {
            if (n) std::memcpy(p, src, n);
            p += n;
        };
        put(&h, kHeadSize);
        put(m_units1.data(), sizeof(UNIT1_STRUCT) * m_units1.size());
        put(m_units2.data(), sizeof(UNIT2_STRUCT) * m_units2.size());
        put(m_achnls.data(), sizeof(CHNL_STRUCT) * nA);
        put(m_dchnls.data(), sizeof(CHNL_STRUCT) * nD);
        put(m_map.data(), sizeof(U1U2CH_MAP) * h.wMapCount);
        file->Write(out.data(), static_cast<UINT>(out.size()));
        if (!m_exData.empty()) file->Write(m_exData.data(), static_cast<UINT>(m_exData.size()));
    } catch (...) {
        return 0;
    }
    return 1;
}

BOOL CSCFFile::Save(const std::string& path) {
    const bool ok = qb3fdz::platform::ReplaceFileDurablyWith(path, [this](CFile& f) { return Save(&f) != 0; });
    if (!ok) return 0;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) m_time = st.st_mtime;
    return 1;
}

BOOL CSCFFile::Copy(const CSCFFile* source) {
    if (!source) return 0;
    if (source == this) {
        Update();
        return 1;
    }
    const QB2FSCF_HEAD& sh = source->m_head;
    if ((sh.byADSP != m_head.byADSP || sh.byDDSP != m_head.byDDSP) && !SetDSPCount(sh.byADSP, sh.byDDSP)) return 0;
    try {
        // Copies are made first, so that running out of memory leaves nothing half done.
        std::vector<BYTE> ex(source->m_exData);
        std::vector<UNIT1_STRUCT> u1(source->m_units1);
        std::vector<UNIT2_STRUCT> u2(source->m_units2);
        std::vector<U1U2CH_MAP> map(source->m_map);
        std::memcpy(&m_head, &sh, sizeof m_head);
        // The whole arrays, so that the records beyond the channel counts (which the group
        // rules look at) are those of the source as well.
        const std::size_t nA = std::min(m_achnls.size(), source->m_achnls.size());
        const std::size_t nD = std::min(m_dchnls.size(), source->m_dchnls.size());
        if (nA) std::memcpy(m_achnls.data(), source->m_achnls.data(), nA * sizeof(CHNL_STRUCT));
        if (nD) std::memcpy(m_dchnls.data(), source->m_dchnls.data(), nD * sizeof(CHNL_STRUCT));
        m_exData.swap(ex);
        m_units1.swap(u1);
        m_units2.swap(u2);
        m_map.swap(map);
        m_time = source->m_time;
    } catch (const std::bad_alloc&) {
        Empty();
        return 0;
    }
    Update();
    return 1;
}
