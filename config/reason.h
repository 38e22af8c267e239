// Why a configuration was refused. The checks and the readers return a Reason; the public
// BOOL operations turn it into 0 or 1 at the edge, and the tools print Describe(reason), so
// that what a user reads is what the reader itself found.
#pragma once

#include <qb3fdz/export.h>

#include <cstdint>
#include <string>

#include <qb3fdz/scffile.h>

namespace qb3fdz::config {

enum class Format : std::uint8_t { Scff, Con, Con1 };

// The block a fault is about.
enum class Block : std::uint8_t { Head, Units1, Units2, Analog, Digital, Map, ExData, Buses, Lines, Elements };

enum class Fault : std::uint8_t {
    None,
    System,        // the file cannot be found, opened or read: error holds the errno
    NotOpen,       // a descriptor that is not valid, a CFile that is not open
    CannotSeek,    // reading by descriptor looks at the first bytes and goes back
    Empty,         // a file of no bytes
    ZeroSize,      // a file whose size is 0 that gives bytes all the same (/proc, /sys)
    ShortHead,     // the input ends inside its head: have bytes, want the head's size
    Magic,         // the format's magic is missing
    DspCount,      // have/have2 analog/digital DSPs, at most want/want2
    ChannelCount,  // have/have2 analog/digital channels, more than want/want2 DSPs carry
    BlockStart,    // block does not start at want but at have
    Size,          // the head describes want bytes, the file has have
    Truncated,     // the input ends inside block
    HeadField,     // version 3.00: the field named by what holds have, the rule wants want
    StationName,   // version 3.00: the station name fills its 40 bytes
    UnitRefused,   // a converted unit could not be stored
    OutOfMemory,
};

struct Reason {
    Fault fault = Fault::None;
    Format format = Format::Scff;
    Block block = Block::Head;
    std::uint64_t have = 0, want = 0;
    std::uint64_t have2 = 0, want2 = 0;
    int error = 0;
    const char* what = "";

    bool ok() const { return fault == Fault::None; }
};

inline Reason Refuse(Fault f, Format fmt, std::uint64_t have = 0, std::uint64_t want = 0, std::uint64_t have2 = 0,
                     std::uint64_t want2 = 0) {
    Reason r;
    r.fault = f;
    r.format = fmt;
    r.have = have;
    r.want = want;
    r.have2 = have2;
    r.want2 = want2;
    return r;
}
// what: the reason in words where there is one (a file refused by its kind), else "".
inline Reason SystemFault(int error, const char* what = nullptr) {
    Reason r = Refuse(Fault::System, Format::Scff);
    r.error = error;
    if (what) r.what = what;
    return r;
}
inline Reason Truncated(Format fmt, Block block) {
    Reason r = Refuse(Fault::Truncated, fmt);
    r.block = block;
    return r;
}
inline BOOL AsBool(const Reason& r) { return r.ok() ? 1 : 0; }

// A short English sentence (ASCII), such as "No such file or directory" or "inconsistent
// sizes: the head describes 1234 bytes, the file has 1230".
QB3FDZ_INTERNAL_EXPORT std::string Describe(const Reason& r);

// CheckFile(path) with its reason.
Reason CheckPath(const std::string& path);
// Read(path) with its reason.
QB3FDZ_INTERNAL_EXPORT Reason ReadPath(CSCFFile& cfg, const std::string& path);

}  // namespace qb3fdz::config
