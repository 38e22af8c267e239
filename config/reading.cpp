// Every way into the configuration readers: the checks by path, Read by path, by descriptor
// and by CFile, and the three format readers on their own. Each takes the input's bytes
// first (platform/input.h), as many as the format's head says it can use, and then parses
// them from memory; the result is a Reason, turned into BOOL only here, at the edge.
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include <qb3fdz/scffile.h>

#include "config/legacy_internal.h"
#include "config/scf_internal.h"
#include "platform/input.h"

using qb3fdz::platform::InputBytes;
using qb3fdz::platform::InputFile;
using qb3fdz::platform::InputSource;

namespace qb3fdz::config {
namespace {

constexpr std::size_t kMagicSize = 16;

// The reader chosen by the first 16 bytes of a file (read as a NUL-terminated text).
Format FormatOf(const InputBytes& in) {
    char magic[kMagicSize + 1] = {};
    if (in.size()) std::memcpy(magic, in.data(), std::min(in.size(), kMagicSize));
    if (std::strcmp(magic, "$QB2FSCF$") == 0) return Format::Scff;
    if (std::strcmp(magic, con::kMagic) == 0) return Format::Con;
    return Format::Con1;
}

// The rule of the format's check over the head that a file has (zero-filled beyond its end)
// and the bytes from the head's start to the end.
Reason CheckHead(Format format, const InputBytes& in, std::uint64_t size) {
    Cursor bytes(in.data(), in.size());
    switch (format) {
    case Format::Scff: return CheckScffHead(bytes.padded<QB2FSCF_HEAD>(), size);
    case Format::Con: {
        const auto head = bytes.padded<std::array<BYTE, kConHeadSize>>();
        return CheckConHead(Cursor(head.data(), head.size()), size);
    }
    case Format::Con1: {
        const auto head = bytes.padded<std::array<BYTE, kCon1HeadSize>>();
        const Reason r = CheckCon1Head(Cursor(head.data(), head.size()), size);
        // A file of /proc tells the size 0 and gives bytes: it is not empty, it is no file of ours.
        return r.fault == Fault::Empty && in.size() != 0 ? Refuse(Fault::ZeroSize, Format::Con1) : r;
    }
    }
    return {};
}

// Takes bytes until in holds n of them (fewer at the end of the input).
bool TakeUpTo(InputSource& src, InputBytes& in, std::uint64_t n) {
    if (n <= in.size()) return true;
    if (n > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    return src.Take(in, static_cast<std::size_t>(n) - in.size());
}

// Takes what the format's reader parses: its head, then, for the legacy formats, as much of
// the rest as the head's counts describe, never more than the input says it has. The native
// head is taken even from an input that cannot tell its length, as a reader of its records
// one by one would; the native records are read by the reader straight into their lists.
bool TakeFormat(Format format, InputSource& src, InputBytes& in) {
    const std::uint64_t rest = src.Rest();
    switch (format) {
    case Format::Scff: return TakeUpTo(src, in, sizeof(QB2FSCF_HEAD));   // the records go to their lists
    case Format::Con: {
        if (!TakeUpTo(src, in, std::min(rest, kConHeadSize))) return false;
        Cursor head(in.data(), in.size());
        const ConCounts n{head.at(con::head::kBusCountAt).get<BYTE>(), head.at(con::head::kLineCountAt).get<BYTE>(),
                          head.at(con::head::kDspCountAt).get<BYTE>()};
        return TakeUpTo(src, in, std::min(rest, LayoutOf(n).size));
    }
    case Format::Con1: {
        if (!TakeUpTo(src, in, std::min(rest, kCon1HeadSize))) return false;
        const BYTE n = Cursor(in.data(), in.size()).at(con1::head::kElementCountAt).get<BYTE>();
        return TakeUpTo(src, in, std::min(rest, Con1Size(n)));
    }
    }
    return false;
}

// One format's reader over an open input; in may already hold the input's first bytes.
Reason ReadFormat(CSCFFile& c, Format format, InputSource& src, InputBytes& in) {
    try {
        if (!TakeFormat(format, src, in)) {
            c.Empty();
            return SystemFault(src.Error());
        }
    } catch (const std::bad_alloc&) {
        c.Empty();
        return Refuse(Fault::OutOfMemory, format);
    }
    Cursor bytes(in.data(), in.size());
    Reason r;
    switch (format) {
    case Format::Scff: r = ScffReader::ReadScff(c, bytes, src); break;
    case Format::Con: r = LegacyReader::ReadCon(c, bytes); break;
    case Format::Con1: r = LegacyReader::ReadCon1(c, bytes, src.Rest()); break;
    }
    // The native records were read past the bytes the cursor saw, straight into their lists.
    src.Consumed(format == Format::Scff ? static_cast<std::size_t>(src.Taken()) : bytes.position());
    return r;
}

// What every successful Read is followed by. After the native reader the map list has just
// been cleaned, and assigning application codes changes nothing that the validity of an
// entry depends on, so Update's second cleaning could not remove anything.
void AfterRead(CSCFFile& c, Format format) {
    QB2FSCF_HEAD* h = c.GetHead();
    if (!(h->fFactor >= 0.0001f)) h->fFactor = 10.0f;   // also replaces a NaN
    if (format == Format::Scff && c.GetCount(12) != 0)
        ScffReader::AssignCodes(c);
    else
        c.Update();
}

// Read by descriptor or CFile: the reader that the first 16 bytes choose. An input that is
// not open, cannot go back or (a descriptor) has fewer than 16 bytes is refused as it is.
Reason ReadAny(CSCFFile& c, InputSource src) {
    if (!src.IsOpen()) return Refuse(Fault::NotOpen, Format::Scff);
    if (!src.CanSeek()) return Refuse(Fault::CannotSeek, Format::Scff);
    InputBytes in;
    if (!src.Take(in, kMagicSize)) return SystemFault(src.Error());
    if (src.ShortReadFails() && in.size() < kMagicSize)
        return Refuse(Fault::ShortHead, Format::Scff, in.size(), kMagicSize);
    const Format format = FormatOf(in);
    const Reason r = ReadFormat(c, format, src, in);
    if (r.ok()) AfterRead(c, format);
    return r;
}

// One format's reader on its own; it empties the configuration first, whatever the input.
BOOL ReadOne(CSCFFile& c, Format format, InputSource src) {
    if (!src.IsOpen()) {
        c.Empty();
        return 0;
    }
    InputBytes in;
    return AsBool(ReadFormat(c, format, src, in));
}

// A check by path: the file's first bytes (up to the largest head) against the rules of the
// given format, or of the one its magic names.
Reason CheckByPath(const std::string& path, std::optional<Format> format) {
    try {
        InputFile file(path);
        if (file.Error()) return SystemFault(file.Error(), file.Refusal());
        InputBytes in;
        if (!file.Source().Take(in, sizeof(QB2FSCF_HEAD))) return SystemFault(file.Source().Error());
        return CheckHead(format ? *format : FormatOf(in), in, file.Size());
    } catch (...) {
        return Refuse(Fault::OutOfMemory, Format::Scff);
    }
}

}  // namespace

Reason CheckPath(const std::string& path) { return CheckByPath(path, std::nullopt); }

// The file is opened once: the check runs on the head and size of the file that is read.
Reason ReadPath(CSCFFile& c, const std::string& path) {
    try {
        InputFile file(path);
        if (file.Error()) return SystemFault(file.Error(), file.Refusal());
        InputSource& src = file.Source();
        InputBytes in;
        if (!src.Take(in, sizeof(QB2FSCF_HEAD))) return SystemFault(src.Error());
        const Format format = FormatOf(in);
        if (Reason r = CheckHead(format, in, file.Size()); !r.ok()) return r;
        Reason r = ReadFormat(c, format, src, in);
        if (!r.ok()) return r;
        AfterRead(c, format);
        ScffReader::SetTime(c, file.ModificationTime());
        return r;
    } catch (...) {
        return Refuse(Fault::OutOfMemory, Format::Scff);
    }
}

}  // namespace qb3fdz::config

using namespace qb3fdz::config;

BOOL CSCFFile::CheckFile(const std::string& path) { return AsBool(CheckPath(path)); }
BOOL CSCFFile::CheckScff(const std::string& path) { return AsBool(CheckByPath(path, Format::Scff)); }
BOOL CSCFFile::CheckCon(const std::string& path) { return AsBool(CheckByPath(path, Format::Con)); }
BOOL CSCFFile::CheckCon1(const std::string& path) { return AsBool(CheckByPath(path, Format::Con1)); }
BOOL CSCFFile::Read(const std::string& path) { return AsBool(ReadPath(*this, path)); }
BOOL CSCFFile::Read(HANDLE fd) { return AsBool(ReadAny(*this, InputSource(fd))); }
BOOL CSCFFile::Read(CFile* file) { return AsBool(ReadAny(*this, InputSource(file))); }
BOOL CSCFFile::ReadScff(HANDLE fd) { return ReadOne(*this, Format::Scff, InputSource(fd)); }
BOOL CSCFFile::ReadScff(CFile* file) { return ReadOne(*this, Format::Scff, InputSource(file)); }
BOOL CSCFFile::ReadCon(HANDLE fd) { return ReadOne(*this, Format::Con, InputSource(fd)); }
BOOL CSCFFile::ReadCon(CFile* file) { return ReadOne(*this, Format::Con, InputSource(file)); }
BOOL CSCFFile::ReadCon1(HANDLE fd) { return ReadOne(*this, Format::Con1, InputSource(fd)); }
BOOL CSCFFile::ReadCon1(CFile* file) { return ReadOne(*this, Format::Con1, InputSource(file)); }
