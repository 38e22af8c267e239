// CSCFFile storage and the native configuration file: emptying, DSP arrays, extra data,
// the consistency check, the readers that choose a format, the writer and copying.
#include <qb3fdz/scffile.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <qb3fdz/text.h>

#include "config/scf_internal.h"
#include "platform/input.h"

using qb3fdz::config::Block;
using qb3fdz::config::Cursor;
using qb3fdz::config::Fault;
using qb3fdz::config::Format;
using qb3fdz::config::Reason;
using qb3fdz::config::ScffCounts;
using qb3fdz::config::ScffLayout;
using qb3fdz::config::LayoutOf;
using qb3fdz::config::SavedCounts;
using qb3fdz::config::StampLayout;

namespace {

constexpr BYTE kMaxADsp = 6;
constexpr BYTE kMaxDDsp = 8;
constexpr char kScffMagic[] = "$QB2FSCF$";
constexpr unsigned kAPerDsp = qb3fdz::config::kAnalogPerDsp;
constexpr unsigned kDPerDsp = qb3fdz::config::kDigitalPerDsp;

bool HeadVersionIs(const QB2FSCF_HEAD& h, const char* v) {
    return qb3fdz::FieldText(h.szVersion) == v;
}

template <class T> void Release(std::vector<T>& v) { std::vector<T>().swap(v); }

Reason Native(Fault f, std::uint64_t have = 0, std::uint64_t want = 0, std::uint64_t have2 = 0,
              std::uint64_t want2 = 0) {
    return qb3fdz::config::Refuse(f, Format::Scff, have, want, have2, want2);
}

Reason TooManyDsps(BYTE a, BYTE d) { return Native(Fault::DspCount, a, kMaxADsp, d, kMaxDDsp); }

}  // namespace

// ------------------------------------------------------------ head consistency rules

namespace qb3fdz::config {

Reason CheckScffHead(const QB2FSCF_HEAD& h, std::uint64_t fileSize) {
    if (FieldText(h.szFlag) != kScffMagic) return Native(Fault::Magic);
    // Such a file fails the size rule whatever its head says; this is the reason.
    if (fileSize < sizeof h) return Native(Fault::ShortHead, fileSize, sizeof h);
    BYTE a, d;
    if (HeadVersionIs(h, "1.00")) {
        a = d = static_cast<BYTE>(h.wDSPCount & 0xFF);
    } else {
        a = h.byADSP;
        d = h.byDDSP;
    }
    if (a > kMaxADsp || d > kMaxDDsp) return TooManyDsps(a, d);
    // A head whose wDSPCount disagrees with its analog count is sized by wDSPCount for both
    // kinds (stored files of that shape exist and are accepted as they are). The check
    // assumes full DSPs.
    if (static_cast<WORD>(a) != h.wDSPCount) a = d = static_cast<BYTE>(h.wDSPCount & 0xFF);
    const ScffLayout l = LayoutOf(ScffCounts{h.wUnit1Count, h.wUnit2Count, std::uint64_t{kAPerDsp} * a,
                                             std::uint64_t{kDPerDsp} * d, h.wMapCount, h.dwExSize});
    auto misplaced = [](Block b, std::uint64_t at, std::uint64_t want) {
        Reason r = Native(Fault::BlockStart, at, want);
        r.block = b;
        return r;
    };
    if (h.dwUnit1Pos != l.unit1Pos) return misplaced(Block::Units1, h.dwUnit1Pos, l.unit1Pos);
    if (h.dwUnit2Pos != l.unit2Pos) return misplaced(Block::Units2, h.dwUnit2Pos, l.unit2Pos);
    if (h.dwAChnlPos != l.analogPos) return misplaced(Block::Analog, h.dwAChnlPos, l.analogPos);
    if (h.dwDChnlPos != l.digitalPos) return misplaced(Block::Digital, h.dwDChnlPos, l.digitalPos);
    if (l.size != fileSize) return Native(Fault::Size, fileSize, l.size);
    return {};
}

ScffCounts SavedCounts(const QB2FSCF_HEAD& h, std::size_t units1, std::size_t units2, std::size_t map,
                       std::size_t exBytes) {
    // The file's count fields are 16 bits wide.
    return ScffCounts{static_cast<WORD>(units1), static_cast<WORD>(units2), h.wAChnlCount, h.wDChnlCount,
                      StoresMap(h.RType) ? static_cast<WORD>(map) : WORD{0}, exBytes};
}

void StampLayout(QB2FSCF_HEAD& h, const ScffCounts& n) {
    const ScffLayout l = LayoutOf(n);
    h.wUnit1Count = static_cast<WORD>(n.units1);
    h.wUnit2Count = static_cast<WORD>(n.units2);
    h.wMapCount = static_cast<WORD>(n.map);
    h.dwExSize = static_cast<DWORD>(n.exBytes);
    h.dwUnit1Pos = static_cast<DWORD>(l.unit1Pos);
    h.dwUnit2Pos = static_cast<DWORD>(l.unit2Pos);
    h.dwAChnlPos = static_cast<DWORD>(l.analogPos);
    h.dwDChnlPos = static_cast<DWORD>(l.digitalPos);
    h.dwExPos = static_cast<DWORD>(l.exPos);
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
    using namespace qb3fdz::config;
    return static_cast<DWORD>(
        LayoutOf(SavedCounts(m_head, m_units1.size(), m_units2.size(), m_map.size(), m_exData.size())).size);
}

// ------------------------------------------------------------------------ reading

Reason ScffReader::ReadScff(CSCFFile& c, Cursor& head, qb3fdz::platform::InputSource& records) {
    Reason r = ReadScffBody(c, head, records);
    if (r.ok()) return r;
    // A failed read leaves what had been stored, with the head's board and channel counts
    // brought back to the channel arrays that exist, so that no later use of the object
    // (a save, a query, a copy) takes the file's counts for arrays that were never made.
    QB2FSCF_HEAD& h = c.m_head;
    h.byADSP = static_cast<BYTE>(c.m_achnls.size() / kAPerDsp);
    h.byDDSP = static_cast<BYTE>(c.m_dchnls.size() / kDPerDsp);
    h.wDSPCount = h.byADSP;
    h.wAChnlCount = static_cast<WORD>(std::min<std::size_t>(h.wAChnlCount, c.m_achnls.size()));
    h.wDChnlCount = static_cast<WORD>(std::min<std::size_t>(h.wDChnlCount, c.m_dchnls.size()));
    return r;
}

Reason ScffReader::ReadScffBody(CSCFFile& c, Cursor& in, qb3fdz::platform::InputSource& records) {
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
    if (!in.holds(1, sizeof h)) return Native(Fault::ShortHead, in.remaining(), sizeof h);
    h = in.get<QB2FSCF_HEAD>();
    if (HeadVersionIs(h, "1.00")) {
        qb3fdz::SetFieldText(h.szVersion, "2.00");
        h.byADSP = h.byDDSP = static_cast<BYTE>(h.wDSPCount & 0xFF);
    }
    const BYTE a = h.byADSP;
    const BYTE d = h.byDDSP;
    if (a > kMaxADsp || d > kMaxDDsp) return TooManyDsps(a, d);
    if (h.wAChnlCount > kAPerDsp * a || h.wDChnlCount > kDPerDsp * d)
        return Native(Fault::ChannelCount, h.wAChnlCount, a, h.wDChnlCount, d);
    // The channel counts the records have: a zero analog count means full DSPs of both kinds.
    const WORD nA = h.wAChnlCount == 0 ? static_cast<WORD>(kAPerDsp * a) : h.wAChnlCount;
    const WORD nD = h.wAChnlCount == 0 ? static_cast<WORD>(kDPerDsp * d) : h.wDChnlCount;
    const qb3fdz::config::ScffLayout layout =
        LayoutOf(ScffCounts{h.wUnit1Count, h.wUnit2Count, nA, nD, h.wMapCount, h.dwExSize});
    // Only blocks whose bytes the input has are given storage: a count is checked against the
    // bytes that remain before it sizes anything.
    const std::size_t fit = qb3fdz::config::BlocksWithin(layout, std::max(records.Rest(), layout.unit1Pos));
    h.wDSPCount = 0;
    h.byADSP = h.byDDSP = 0;
    // SetDSPCount(a, d) on the emptied object, with the old arrays when they have the size;
    // the records read over them need no zeros first.
    if (analog.size() == std::size_t{kAPerDsp} * a && digital.size() == std::size_t{kDPerDsp} * d) {
        const bool whole = fit == 6;
        auto clear = [whole](std::vector<CHNL_STRUCT>& v, std::size_t kept) {
            const std::size_t from = whole ? std::min(kept, v.size()) : 0;
            if (from < v.size()) std::memset(v.data() + from, 0, (v.size() - from) * sizeof(CHNL_STRUCT));
        };
        clear(analog, nA);
        clear(digital, nD);
        c.m_achnls.swap(analog);
        c.m_dchnls.swap(digital);
        h.byADSP = a;
        h.byDDSP = d;
        h.wDSPCount = a;
    } else if (!c.SetDSPCount(a, d)) {
        return Native(Fault::OutOfMemory);
    }
    h.wAChnlCount = nA;
    h.wDChnlCount = nD;

    std::size_t filled = 0;
    try {
        if (fit > 0) units1.resize(h.wUnit1Count);
        if (fit > 1) units2.resize(h.wUnit2Count);
        if (fit > 4) entries.resize(h.wMapCount);
        if (fit > 5 && !c.SetExData(nullptr, h.dwExSize)) return Native(Fault::OutOfMemory);
        // The blocks fit the input (fit), so their sizes fit memory.
        const auto bytes = qb3fdz::config::BlockBytes(layout);
        void* const into[] = {units1.data(), units2.data(), c.m_achnls.data(),
                              c.m_dchnls.data(), entries.data(), c.m_exData.data()};
        qb3fdz::platform::InputPiece pieces[6];
        for (std::size_t i = 0; i < 6; ++i) pieces[i] = {into[i], static_cast<std::size_t>(bytes[i])};
        filled = records.Fill(pieces, fit);
        // Arrays whose tails alone were cleared, left short by an input that ended early
        // after all, hold no records of an earlier read.
        if (fit == 6 && filled < 4) {
            std::memset(c.m_achnls.data(), 0, c.m_achnls.size() * sizeof(CHNL_STRUCT));
            std::memset(c.m_dchnls.data(), 0, c.m_dchnls.size() * sizeof(CHNL_STRUCT));
        }
    } catch (const std::bad_alloc&) {
        return Native(Fault::OutOfMemory);
    } catch (const std::length_error&) {
        return Native(Fault::OutOfMemory);
    }
    // A block that is not there whole, and what was stored before it stays.
    auto missing = [&](Block b) {
        if (records.Error()) return qb3fdz::config::SystemFault(records.Error());
        return qb3fdz::config::Truncated(Format::Scff, b);
    };
    if (filled < 1) return missing(Block::Units1);
    c.m_units1.swap(units1);   // appended unchanged: IDs are neither tested nor changed
    if (filled < 2) return missing(Block::Units2);
    c.m_units2.swap(units2);
    if (filled < 3) return missing(Block::Analog);
    if (filled < 4) return missing(Block::Digital);
    if (filled < 5) return missing(Block::Map);
    try {
        // Every entry is stored whatever the RType; a later one replaces an earlier of its key.
        if (!entries.empty() && !StoreMapEntries(c, entries)) return Native(Fault::OutOfMemory);
    } catch (const std::bad_alloc&) {
        return Native(Fault::OutOfMemory);
    }
    h.wMapCount = static_cast<WORD>(CleanMap(c));
    if (filled < 6) return missing(Block::ExData);
    return {};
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
        const ScffCounts counts = SavedCounts(h, m_units1.size(), m_units2.size(), m_map.size(), m_exData.size());
        StampLayout(h, counts);
        const ScffLayout layout = LayoutOf(counts);

        // Everything but the extra data goes out in one write.
        // Every byte of it is one of a block's (not zero-filled first).
        const std::size_t bytes = static_cast<std::size_t>(layout.exPos);
        std::unique_ptr<BYTE[]> out(new BYTE[bytes]);
        auto put = [&out](std::uint64_t at, const void* src, std::uint64_t end) {
            if (end > at) std::memcpy(out.get() + at, src, static_cast<std::size_t>(end - at));
        };
        put(0, &h, layout.unit1Pos);
        put(layout.unit1Pos, m_units1.data(), layout.unit2Pos);
        put(layout.unit2Pos, m_units2.data(), layout.analogPos);
        put(layout.analogPos, m_achnls.data(), layout.digitalPos);
        put(layout.digitalPos, m_dchnls.data(), layout.mapPos);
        put(layout.mapPos, m_map.data(), layout.exPos);
        file->Write(out.get(), static_cast<UINT>(bytes));
        if (!m_exData.empty()) file->Write(m_exData.data(), static_cast<UINT>(m_exData.size()));
    } catch (...) {
        return 0;
    }
    return 1;
}

BOOL CSCFFile::Save(const std::string& path) {
    const bool ok = qb3fdz::platform::ReplaceFileDurablyWith(path, [this](CFile& f) { return Save(&f) != 0; });
    if (!ok) return 0;
    if (const std::time_t t = qb3fdz::platform::ModificationTimeOf(path)) m_time = t;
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
