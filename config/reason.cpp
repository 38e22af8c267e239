// The sentences of the reasons a configuration is refused.
#include "config/reason.h"

#include <cerrno>
#include <cstring>

namespace qb3fdz::config {
namespace {

// Turns the Reason that a check or a reader returned into one English sentence. Describe picks the
// wording by the fault and fills in the figures it carries; what have, want, have2 and want2 mean
// changes from fault to fault. BlockName supplies the noun for faults about a block, and Prefixed
// adds which legacy format the file was taken for. No state is kept between calls.
std::string Num(std::uint64_t v) { return std::to_string(v); }

// Each name has to fit both "... start at 352" and "the file ends inside ...", the two sentences
// that use it.
const char* BlockName(Block b) {
    switch (b) {
    case Block::Head: return "the head";
    case Block::Units1: return "the primary units";
    case Block::Units2: return "the secondary units";
    case Block::Analog: return "the analog channels";
    case Block::Digital: return "the digital channels";
    case Block::Map: return "the map entries";
    case Block::ExData: return "the extra data";
    case Block::Buses: return "the buses";
    case Block::Lines: return "the lines";
    case Block::Elements: return "the element records";
    }
    return "a block";
}

// Faults of the legacy formats say which format the file was taken for.
std::string Prefixed(const Reason& r, const std::string& text) {
    switch (r.format) {
    case Format::Scff: return text;
    case Format::Con: return "version-2.00 file: " + text;
    // FormatOf falls back to Con1 when neither magic matches, so the file may be something else
    // entirely; the sentence says that before the detail.
    case Format::Con1: return "not a configuration file of a known format (as a version-3.00 file: " + text + ")";
    }
    return text;
}

}  // namespace

std::string Describe(const Reason& r) {
    switch (r.fault) {
    case Fault::None: return {};
    case Fault::System:
        // what is dereferenced here and must not be null; Reason starts it as "" and SystemFault
        // keeps that when given null. Words set there win over the errno.
        if (*r.what) return r.what;
        if (r.error == EISDIR) return "is a folder, not a file";
        return r.error ? platform::ErrorText(r.error) : "cannot be read";
    case Fault::NotOpen: return "the input is not open";
    case Fault::CannotSeek: return "the input cannot go back to its first bytes";
    case Fault::Empty: return "the file is empty";
    case Fault::ZeroSize: return Prefixed(r, "its size is 0, yet it gives bytes");
    case Fault::ShortHead:
        return Prefixed(r, "truncated: " + Num(r.have) + " bytes, shorter than the " + Num(r.want) + "-byte head");
    case Fault::Magic:
        return r.format == Format::Scff ? "not a native configuration file"
                                        : "not a version-2.00 configuration file (no \"KqmPtrDefine\")";
    case Fault::DspCount:
        // The native format has a limit for each kind: 7 analog and 8 digital give "7 analog and 8
        // digital DSPs (at most 6 and 8)".
        if (r.format == Format::Scff)
            return "the head asks for " + Num(r.have) + " analog and " + Num(r.have2) + " digital DSPs (at most " +
                   Num(r.want) + " and " + Num(r.want2) + ")";
        return Prefixed(r, "the head asks for " + Num(r.have) + " DSPs (at most " + Num(r.want) + ")");
    case Fault::ChannelCount:
        return Prefixed(r, "the head counts " + Num(r.have) + " analog and " + Num(r.have2) +
                               " digital channels, more than its " + Num(r.want) + " and " + Num(r.want2) +
                               " DSPs carry");
    case Fault::BlockStart:
        return Prefixed(r, std::string("inconsistent sizes: ") + BlockName(r.block) + " start at " + Num(r.have) +
                               ", not at " + Num(r.want));
    case Fault::Size:
        // want is what the head describes and have is the real file size, so the figures appear in
        // reverse order.
        return Prefixed(r, "inconsistent sizes: the head describes " + Num(r.want) + " bytes, the file has " +
                               Num(r.have));
    case Fault::Truncated: return Prefixed(r, std::string("truncated: the file ends inside ") + BlockName(r.block));
    case Fault::HeadField:
        return Prefixed(r, std::string(r.what) + " is " + Num(r.have) + ", the limit is " + Num(r.want));
    case Fault::StationName: return Prefixed(r, "the station name fills its 40 bytes");
    case Fault::UnitRefused: return Prefixed(r, "a converted unit could not be stored");
    case Fault::OutOfMemory: return "out of memory";
    }
    return "refused";
}

}  // namespace qb3fdz::config
