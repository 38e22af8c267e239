// Reasons for a configuration that cannot be read, derived from the same rules as the
// checks and the readers (CheckScffHead), not from a second reader.
#include "config/diagnose.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "config/byte_source.h"
#include "config/scf_internal.h"

namespace qb3fdz::config {
namespace {

// One look at the file: its size and first 352 bytes. The reasons below are worked out from this
// copy, so they don't reopen the file for each field.
struct Peek {
    std::string error;            // set when the file cannot be looked at
    std::uint64_t size = 0;
    // One byte longer than the 16-byte flag, so strcmp finds a NUL even when the flag fills its
    // field.
    char magic[17] = {};
    QB2FSCF_HEAD head{};          // zero-filled beyond what the file holds
};

Peek Look(const std::string& path) {
    Peek p;
    // Read whole as every reader of the module reads: devices, named pipes and folders are
    // refused by kind, and a file of /proc has the size of what it gives, not 0.
    const platform::WholeFile whole = platform::ReadWholeFile(path, std::uint64_t{1} << 28);
    // On this path size stays 0 and the head stays zeroed, so callers must test error first or
    // they would report an empty file.
    if (whole.error) {
        p.error = whole.reason;
        return p;
    }
    p.size = whole.bytes.size();
    std::memset(&p.head, 0, sizeof p.head);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!whole.bytes.empty())
        std::memcpy(&p.head, whole.bytes.data(), std::min<std::size_t>(whole.bytes.size(), sizeof p.head));
    std::memcpy(p.magic, &p.head, 16);
    return p;
}

std::string Num(std::uint64_t v) { return std::to_string(v); }

std::string ScffFault(const Peek& p) {
    const QB2FSCF_HEAD& h = p.head;
    // Comes before any field is judged, because the zero fill of a short file would otherwise pass
    // for stored values.
    if (p.size < sizeof(QB2FSCF_HEAD))
        return "truncated: " + Num(p.size) + " bytes, shorter than the 352-byte head";
    const ScffHeadCheck c = CheckScffHead(h, p.size);
    // A 1.00 head keeps one DSP count for both kinds, in the low byte of wDSPCount: 0x0107 reads
    // as 7 analog and 7 digital.
    const bool v1 = FieldText(h.szVersion) == "1.00";
    switch (c.fault) {
    case ScffHeadFault::None: return {};
    case ScffHeadFault::Flag: return "not a native configuration file";
    case ScffHeadFault::DspCount:
        return "the head asks for " + Num(v1 ? (h.wDSPCount & 0xFF) : h.byADSP) + " analog and " +
               Num(v1 ? (h.wDSPCount & 0xFF) : h.byDDSP) + " digital DSPs (at most 6 and 8)";
    case ScffHeadFault::Unit1Pos:
        return "inconsistent sizes: the primary units start at " + Num(h.dwUnit1Pos) + ", not at 352";
    case ScffHeadFault::Unit2Pos:
        return "inconsistent sizes: the secondary units start at " + Num(h.dwUnit2Pos) + ", not at " +
               Num(352ull + 384ull * h.wUnit1Count);
    case ScffHeadFault::AChnlPos:
        // Counted from the stored start of the secondary units: 1120 with 3 units of 256 bytes
        // gives 1888. The 64-bit sum keeps a large stored position from wrapping.
        return "inconsistent sizes: the analog channels start at " + Num(h.dwAChnlPos) + ", not at " +
               Num(std::uint64_t{h.dwUnit2Pos} + 256ull * h.wUnit2Count);
    case ScffHeadFault::DChnlPos:
        // 2048 is 16 channels of 128 bytes, the analog share of one DSP.
        return "inconsistent sizes: the digital channels start at " + Num(h.dwDChnlPos) + ", not at " +
               Num(std::uint64_t{h.dwAChnlPos} + 2048ull * c.analogDsps);
    case ScffHeadFault::Size:
        return "inconsistent sizes: the head describes " + Num(c.expectedSize) + " bytes, the file has " +
               Num(p.size);
    }
    return {};
}

}  // namespace

// CheckFile alone decides acceptance; the flag only selects the wording of a refusal.
std::string CheckFailure(const std::string& path) {
    const Peek p = Look(path);
    if (!p.error.empty()) return p.error;
    if (CSCFFile::CheckFile(path)) return {};
    if (p.size == 0) return "the file is empty";
    if (std::strcmp(p.magic, "$QB2FSCF$") == 0) {
        std::string f = ScffFault(p);
        // An empty result would mean acceptance, so a refusal that ScffFault cannot explain gets a
        // general reason.
        return f.empty() ? "not a consistent native configuration file" : f;
    }
    if (std::strcmp(p.magic, "KqmPtrDefine") == 0)
        return "inconsistent sizes for a version-2.00 configuration file";
    return "not a configuration file of a known format";
}

// Never returns empty, so call it only after a read has failed.
std::string ReadFailure(const std::string& path) {
    std::string f = CheckFailure(path);
    if (!f.empty()) return f;
    const Peek p = Look(path);
    if (!p.error.empty()) return p.error;
    if (std::strcmp(p.magic, "$QB2FSCF$") == 0) {
        const QB2FSCF_HEAD& h = p.head;
        unsigned a = h.byADSP, d = h.byDDSP;
        if (FieldText(h.szVersion) == "1.00") a = d = h.wDSPCount & 0xFF;
        if (a > 6 || d > 8)
            return "the head asks for " + Num(a) + " analog and " + Num(d) + " digital DSPs (at most 6 and 8)";
        // With 2 analog DSPs the limit is 32 channels, so a count of 33 is reported here.
        if (h.wAChnlCount > 16 * a || h.wDChnlCount > 32 * d)
            return "the head counts " + Num(h.wAChnlCount) + " analog and " + Num(h.wDChnlCount) +
                   " digital channels, more than its " + Num(a) + " and " + Num(d) + " DSPs carry";
        return "the configuration could not be read (out of memory or changed while reading)";
    }
    if (std::strcmp(p.magic, "KqmPtrDefine") == 0) return "the version-2.00 configuration could not be converted";
    // Reached by elimination: CheckFile accepted the file and neither flag matched.
    return "the version-3.00 configuration could not be converted";
}

}  // namespace qb3fdz::config
