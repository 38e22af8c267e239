/*
 * Carries fuzz bytes to the readers as a named file, a descriptor or a memory file, checks the
 * configuration that comes out, and mends mutated inputs. Setup makes the work folder once per
 * process, and WriteInput reuses file names in it from one input to the next. The round-trip
 * checks build on one another: save, read back, check the invariants, save again and compare
 * bytes. A broken property or a failed system call ends in abort, so callers get no error to
 * handle. The mending functions change the input in place and rely on the buffer having room for
 * maxSize bytes.
 */
#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb3fdz::fuzz {

namespace {

// Takes /dev/shm only when it is a directory this process may write to; otherwise TMPDIR if set
// and not empty, and last /tmp.
std::string MakeWorkFolder() {
    std::string base = "/dev/shm";
    struct stat st;
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string tmpl = base + "/qb3fdz-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        std::perror("qb3fdz fuzz: cannot make a work folder");
        std::abort();
    }
    std::string folder(buf.data());
    // The exit handler cannot capture, so the path has to be static. It cannot use the static in
    // WorkFolder either: that one is finished after the handler is registered and is therefore
    // destroyed before the handler runs, while this one is built earlier and outlives it.
    static std::string removeAtExit;
    removeAtExit = folder;
    std::atexit([] {
        // The error_code form keeps a failed removal from throwing during exit. After abort the
        // handler does not run, so the folder of a failed run stays.
        std::error_code ec;
        std::filesystem::remove_all(removeAtExit, ec);
    });
    return folder;
}

// Carries on after a short write: of 10 bytes with 6 taken, the next call offers the remaining 4.
// An interrupted call is repeated, and a result of 0 counts as failure because repeating it could
// loop forever.
bool WriteAllTo(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// Making the folder here means that a missing or full file system stops the run before the first
// input.
void Setup() {
    qb3fdz::platform::testing::SetDurableSync(false);
    (void)WorkFolder();
}

// The folder is made on the first call, and the reference stays good until the statics are
// destroyed at exit.
const std::string& WorkFolder() {
    static const std::string folder = MakeWorkFolder();
    return folder;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = WorkFolder() + "/" + name;
    // O_TRUNC matters because names are reused: without it a short input would keep the tail of a
    // longer one written before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAllTo(fd, data, size)) {
        std::perror("qb3fdz fuzz: cannot write the input file");
        std::abort();
    }
    ::close(fd);
    return path;
}

MemFd::MemFd(const std::uint8_t* data, std::size_t size) {
    m_fd = ::memfd_create("qb3fdz-fuzz", MFD_CLOEXEC);
    if (m_fd < 0 || !WriteAllTo(m_fd, data, size)) {
        std::perror("qb3fdz fuzz: cannot make the input descriptor");
        std::abort();
    }
    // Writing left the offset at the end, where a reader would see an empty file.
    Rewind();
}

MemFd::~MemFd() {
    if (m_fd >= 0) ::close(m_fd);
}

void MemFd::Rewind() const { ::lseek(m_fd, 0, SEEK_SET); }

// The check macro joins its message to an empty literal, so what is "" when no message is given,
// and a message has to be a string literal.
void Fail(const char* file, int line, const char* cond, const char* what) {
    std::fprintf(stderr, "\n*** qb3fdz fuzz property failed at %s:%d: %s %s\n", file, line, cond, what);
    std::abort();
}

// An empty result stands for a failed save, so a comparison with an image known to be non-empty
// catches the failure too.
std::vector<BYTE> SavedImage(CSCFFile& cfg) {
    CSharedFile f;
    if (!cfg.Save(&f)) return {};
    return f.Bytes();
}

BOOL ReadFromMemory(CSCFFile& cfg, const std::uint8_t* data, std::size_t size) {
    CSharedFile f;
    f.SetBytes(std::vector<BYTE>(data, data + size));
    return cfg.Read(&f);
}

void CheckConfigInvariants(CSCFFile& cfg) {
    // Codes 10 and 11 give the analog and digital board counts. Two analog boards and one digital
    // board allow at most 16 * 2 = 32 analog and 32 * 1 = 32 digital channels.
    const WORD a = cfg.GetCount(10), d = cfg.GetCount(11);
    QB3FDZ_FUZZ_CHECK(a <= 6 && d <= 8, "board counts beyond the limits");
    QB3FDZ_FUZZ_CHECK(cfg.GetCount(3) <= 16 * a, "more analog channels than the boards carry");
    QB3FDZ_FUZZ_CHECK(cfg.GetCount(4) <= 32 * d, "more digital channels than the boards carry");
    for (int i = 0; i < cfg.GetCount(3); ++i) QB3FDZ_FUZZ_CHECK(cfg.GetAChnl(i) != nullptr, "counted analog channel missing");
    for (int i = 0; i < cfg.GetCount(4); ++i) QB3FDZ_FUZZ_CHECK(cfg.GetDChnl(i) != nullptr, "counted digital channel missing");
    // The first index past the end and -1 must both give null, so a query with a bad index can be
    // told from a counted channel.
    QB3FDZ_FUZZ_CHECK(cfg.GetAChnl(cfg.GetCount(3)) == nullptr && cfg.GetAChnl(-1) == nullptr);
    QB3FDZ_FUZZ_CHECK(cfg.GetDChnl(cfg.GetCount(4)) == nullptr && cfg.GetDChnl(-1) == nullptr);
    // A list pointer is null exactly when its count is zero; ExerciseQueries relies on this when
    // it walks the lists.
    QB3FDZ_FUZZ_CHECK((cfg.GetUnit(1) != nullptr) == (cfg.GetCount(1) != 0));
    QB3FDZ_FUZZ_CHECK((cfg.GetUnit(2) != nullptr) == (cfg.GetCount(2) != 0));
    QB3FDZ_FUZZ_CHECK((cfg.GetUnit(12) != nullptr) == (cfg.GetCount(12) != 0));
    DWORD exLength = 0;
    const BYTE* ex = cfg.GetExData(exLength);
    QB3FDZ_FUZZ_CHECK((ex != nullptr) == (exLength != 0), "extra data and its length disagree");
    // 352 is also where MendScff puts the first unit block, so a configuration without units still
    // has this size.
    QB3FDZ_FUZZ_CHECK(cfg.GetSize() >= 352);
}

void ExerciseQueries(CSCFFile& cfg) {
    const int nA = cfg.GetCount(3), nD = cfg.GetCount(4);
    for (int what = 0; what <= 13; ++what) (void)cfg.GetCount(what);
    (void)cfg.GetUsedACCount();
    (void)cfg.GetUsedDCCount();

    // Lookups are linear searches, so a configuration of hundreds of units makes passes over
    // every channel or unit quadratic: the first ones and the last one stand for all of them.
    constexpr int kSampled = 8;
    // With n = 20 the indices are 0 to 7, then 19, then 20, which ends the loop. With n = 8 or
    // fewer every index is visited.
    auto next = [](int i, int n) { return (i + 1 == kSampled && n > kSampled) ? n - 1 : i + 1; };
    std::string unit;
    for (int i = 0; i < nA; i = next(i, nA)) {
        CHNL_STRUCT* c = cfg.GetAChnl(i);
        const WORD w = static_cast<WORD>(i);
        (void)cfg.GetK_Sto2(w);
        (void)cfg.GetK_2to1(w, &unit);
        (void)cfg.Convert_2to1(w, 1.5, &unit);
        CSCFFile::GetAChnlUnit(c->byType, &unit);
        (void)cfg.GetUnit1(c);
        // A channel may have no such unit, so the queries that need its ID run only when one is
        // found.
        if (UNIT2_STRUCT* u2 = cfg.GetUnit2(c)) {
            (void)cfg.IsExchangeAC(u2->ID);
            BYTE abcn[4];
            (void)cfg.GetABCN_OnPtCt(u2->ID, abcn);
        }
    }
    // This pass compares neighbours only, so it stays linear and can cover every channel. The
    // group comparison reads up to record i + 3, hence its tighter bound.
    for (int i = 0; i < nA; ++i) {
        const CHNL_STRUCT* c = cfg.GetAChnl(i);
        if (i + 1 < nA) {
            const CHNL_STRUCT* after = cfg.GetAChnl(i + 1);
            (void)CSCFFile::SameAsAChnl(c, after);
            (void)CSCFFile::SameAsAChnlEx(c, after);
            // Three records from each pointer.
            if (i + 3 < nA) (void)CSCFFile::SameAsChnlGroup(c, after);
        }
    }
    (void)cfg.GetK_Sto2(static_cast<WORD>(nA));
    (void)cfg.GetK_2to1(0xFFFF, &unit);
    for (int i = 0; i + 1 < nD; ++i) (void)CSCFFile::SameAsDChnl(cfg.GetDChnl(i), cfg.GetDChnl(i + 1));
    // The range runs past both ends on purpose: with two boards, g goes from -1 to 9.
    for (int g = -1; g <= 4 * cfg.GetCount(10) + 1; ++g) (void)cfg.GetChnlGroupType(g);
    for (WORD dsp = 0; dsp <= cfg.GetCount(10); ++dsp) {
        (void)cfg.CanCheckFreq(dsp);
        (void)cfg.CanCheckExci(dsp);
        (void)cfg.CanCheckLowExci(dsp);
        (void)cfg.CanCheckRealPwr(dsp);
        (void)cfg.CanCheckTrnExci(dsp);
        (void)cfg.CanCheckCurErr(dsp);
    }

    // Units by ID and by name, and the channel lists on them. IDs are copied out first:
    // the pointers into the lists are not kept across calls.
    constexpr int kUnits = kSampled;
    std::vector<DWORD> ids1, ids2;
    std::vector<std::string> names1, names2;
    if (const auto* u = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1)))
        for (int i = 0, n = cfg.GetCount(1); i < n; i = (i + 1 == kUnits && n > kUnits) ? n - 1 : i + 1) {
            ids1.push_back(u[i].ID);
            names1.push_back(FieldText(u[i].szName));
        }
    if (const auto* u = static_cast<const UNIT2_STRUCT*>(cfg.GetUnit(2)))
        for (int i = 0, n = cfg.GetCount(2); i < n; i = (i + 1 == kUnits && n > kUnits) ? n - 1 : i + 1) {
            ids2.push_back(u[i].ID);
            names2.push_back(FieldText(u[i].szName));
        }
    std::vector<DWORD> u2s;
    std::vector<WORD> chans;
    // Names cross into the window's texts through the converter, whatever their bytes.
    for (const std::string& n : names1) (void)Utf8ToGbk(GbkToUtf8(n));
    for (const std::string& n : names2) (void)GbkToUtf8(n);
    for (int i = 0; i < nA; ++i) (void)GbkToUtf8(FieldText(cfg.GetAChnl(i)->szName));
    (void)GbkToUtf8(FieldText(cfg.GetHead()->szStation));
    for (std::size_t i = 0; i < ids1.size(); ++i) {
        UNIT1_STRUCT copy;
        (void)cfg.GetUnit(ids1[i], copy);
        (void)cfg.FindUnit1(names1[i]);
        // Both lists start empty for each unit, but the digital query is handed the list as the
        // analog query left it.
        u2s.clear();
        chans.clear();
        (void)cfg.GetU2sOnU1(ids1[i], u2s);
        (void)cfg.GetAChnlsOnU1(ids1[i], chans);
        (void)cfg.GetDChnlsOnU1(ids1[i], chans);
    }
    for (std::size_t i = 0; i < ids2.size(); ++i) {
        UNIT2_STRUCT copy;
        (void)cfg.GetUnit(ids2[i], copy);
        (void)cfg.FindUnit2(names2[i]);
        chans.clear();
        (void)cfg.GetAChnlsOnU2(ids2[i], chans);
        (void)cfg.GetDChnlsOnU2(ids2[i], chans);
    }
    (void)cfg.GetUnit1(DWORD{0});
    (void)cfg.GetUnit2(DWORD{0xFFFFFFFF});

    // The map list: lookups by each entry's key and the validity test.
    if (auto* map = static_cast<U1U2CH_MAP*>(cfg.GetUnit(12))) {
        const int n = cfg.GetCount(12);
        // The queries work on copies, so the validity test gets a pointer to a copy and not into
        // the configuration's own list.
        std::vector<U1U2CH_MAP> entries(map, map + n);
        for (U1U2CH_MAP& e : entries) {
            (void)cfg.GetU1U2CHMap(e.dwUnit1, e.wCode, e.wKind, e.byPhase);
            (void)cfg.U1U2CHMapIsValid(&e);
        }
    }
    (void)CSCFFile::SameAsHead(cfg.GetHead(), cfg.GetHead());
}

namespace {

// The saved image of cfg, which reads back as a configuration that saves the same bytes. The
// images stay in their memory files: a large configuration's images are hundreds of KiB,
// and every copy of them costs an execution its own mapping under the sanitizer.
void SavedAndReadBack(CSCFFile& cfg, CSharedFile& first) {
    QB3FDZ_FUZZ_CHECK(cfg.Save(&first) && !first.Bytes().empty(), "a configuration that was read cannot be saved");
    // GetSize is compared only after Save has run, since the size is expected to match once saving
    // has cleaned the configuration.
    QB3FDZ_FUZZ_CHECK(cfg.GetSize() == first.Bytes().size(), "GetSize differs from the saved size after cleaning");
    CSCFFile again;
    // The image was just written through this same file, so it is rewound before it is read.
    first.SeekToBegin();
    QB3FDZ_FUZZ_CHECK(again.Read(&first), "a saved configuration does not read back");
    CheckConfigInvariants(again);
    CSharedFile second;
    QB3FDZ_FUZZ_CHECK(again.Save(&second) && second.Bytes() == first.Bytes(),
                      "a saved configuration reads back as another one");
}

}  // namespace

void CheckSavedReadsBack(CSCFFile& cfg) {
    CSharedFile image;
    SavedAndReadBack(cfg, image);
}

void CheckRoundTrip(CSCFFile& cfg) {
    CSharedFile image;
    SavedAndReadBack(cfg, image);
    const std::vector<BYTE>& first = image.Bytes();
    // SavedAndReadBack has already shown that first is not empty, so a second save that fails is
    // caught here as a difference.
    QB3FDZ_FUZZ_CHECK(SavedImage(cfg) == first, "saving twice gives different files");
    CSCFFile copy;
    QB3FDZ_FUZZ_CHECK(copy.Copy(&cfg), "a configuration cannot be copied");
    QB3FDZ_FUZZ_CHECK(SavedImage(copy) == first, "a copy saves other bytes than its source");
}

namespace {

// Copying by memcpy lets a field lie at any offset, aligned or not.
template <class T> T Field(const std::uint8_t* data, std::size_t off) {
    T v;
    std::memcpy(&v, data + off, sizeof v);
    return v;
}
template <class T> void SetField(std::uint8_t* data, std::size_t off, T v) { std::memcpy(data + off, &v, sizeof v); }

// Grows (zero-filled) or cuts the input to want bytes; false when want exceeds maxSize.
bool Resize(std::uint8_t* data, std::size_t& size, std::uint64_t want, std::size_t maxSize) {
    if (want > maxSize) return false;
    // The fill has to come before size is overwritten, since it needs the old size to know where
    // the new bytes begin.
    if (want > size) std::memset(data + size, 0, static_cast<std::size_t>(want) - size);
    size = static_cast<std::size_t>(want);
    return true;
}

}  // namespace

std::size_t MendScff(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    // Ten bytes are compared, the nine characters and their terminating zero. Without the magic
    // the input is returned unchanged.
    if (size < sizeof(QB2FSCF_HEAD) || std::memcmp(data, "$QB2FSCF$", 10) != 0) return size;
    QB2FSCF_HEAD h;
    std::memcpy(&h, data, sizeof h);
    const bool v1 = FieldText(h.szVersion) == "1.00";
    BYTE a = v1 ? static_cast<BYTE>(h.wDSPCount) : h.byADSP;
    BYTE d = v1 ? a : h.byDDSP;
    a %= 7;
    d %= 9;
    // Version "1.00" has one count for both kinds, and the two remainders can split it: a count of
    // 8 gives a = 1 but d = 8, so d is set back to a.
    if (v1) d = a;
    h.byADSP = a;
    h.byDDSP = d;
    h.wDSPCount = a;
    h.dwUnit1Pos = 352;
    // Each block starts where the one before it ends. With 2 and 3 units and one board of each
    // kind, the positions are 352, 1120, 1888 and 3936, and without map entries the blocks end at
    // 8032. A file of 9000 bytes then has 968 bytes of extra data.
    h.dwUnit2Pos = 352u + 384u * h.wUnit1Count;
    h.dwAChnlPos = h.dwUnit2Pos + 256u * h.wUnit2Count;
    h.dwDChnlPos = h.dwAChnlPos + 2048u * a;
    const std::uint64_t blocks = std::uint64_t{h.dwDChnlPos} + 4096u * d + 16u * h.wMapCount;
    // The extra data takes up whatever the file holds beyond the blocks.
    if (blocks <= size) {
        h.dwExSize = static_cast<DWORD>(size - blocks);
    } else {
        h.dwExSize = 0;
        if (!Resize(data, size, blocks, maxSize)) return size;
    }
    // The head is written back last, so an input that cannot grow far enough keeps its old bytes.
    std::memcpy(data, &h, sizeof h);
    return size;
}

std::size_t MendCon(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    if (size < 232 || std::memcmp(data, "KqmPtrDefine", 13) != 0) return size;
    data[221] %= 7;
    const unsigned nBus = data[218], nLine = data[219], nDsp = data[221];
    // One bus, two lines and one board give positions 304, 608 and 1376 and a size of 2912. The
    // largest dPos, with 255 buses, 255 lines and 6 boards, is 61960, so the positions fit a WORD.
    const unsigned linePos = 232u + 72u * nBus, aPos = linePos + 152u * nLine, dPos = aPos + 768u * nDsp;
    SetField<WORD>(data, 208, 232);
    SetField<WORD>(data, 210, static_cast<WORD>(linePos));
    SetField<WORD>(data, 212, static_cast<WORD>(aPos));
    SetField<WORD>(data, 214, static_cast<WORD>(dPos));
    Resize(data, size, std::uint64_t{static_cast<WORD>(dPos)} + 1536u * nDsp, maxSize);
    return size;
}

std::size_t MendFdz(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    // The size is made exact first, so the writes below stay inside the record even for an empty
    // input.
    if (!Resize(data, size, sizeof(QB3_FDZ), maxSize)) return size;
    std::memcpy(data, "QB3XFDZFILE", 12);
    // Only versions below 5628 are raised; higher values from the mutation stay.
    if (Field<WORD>(data, offsetof(QB3_FDZ, wVersion)) < 5628) SetField<WORD>(data, offsetof(QB3_FDZ, wVersion), 5628);
    return size;
}

}  // namespace qb3fdz::fuzz
