// The sentences of the reasons a configuration is refused.
#include "config/reason.h"

#include <cerrno>
#include <cstring>

#include <qb3fdz/text.h>

#include "platform/messages.h"

namespace qb3fdz::config {
namespace {

// Turns a Reason into one sentence for the user. Describe picks the sentence by the fault and
// fills in the figures the reason carries; BlockName supplies the words for a block, and Prefixed
// puts the legacy format in front. Nothing is kept between calls, and the texts go through Tr
// before any figures are filled in. Num widens each figure to the exact type that %llu takes,
// since std::uint64_t may be a different type on some platforms.
unsigned long long Num(std::uint64_t v) { return static_cast<unsigned long long>(v); }

const char* BlockName(Block b) {
    switch (b) {
    case Block::Head: return Tr("the head");
    case Block::Units1: return Tr("the primary units");
    case Block::Units2: return Tr("the secondary units");
    case Block::Analog: return Tr("the analog channels");
    case Block::Digital: return Tr("the digital channels");
    case Block::Map: return Tr("the map entries");
    case Block::ExData: return Tr("the extra data");
    case Block::Buses: return Tr("the buses");
    case Block::Lines: return Tr("the lines");
    case Block::Elements: return Tr("the element records");
    }
    return Tr("a block");
}

// Faults of the legacy formats say which format the file was taken for.
std::string Prefixed(const Reason& r, const std::string& text) {
    // Con1 is also what FormatOf falls back to when no magic matches, so its wording says the
    // format is unknown before giving the version-3.00 finding.
    switch (r.format) {
    case Format::Scff: return text;
    case Format::Con: return qb3fdz::Format(Tr("version-2.00 file: %s"), text.c_str());
    case Format::Con1:
        return qb3fdz::Format(Tr("not a configuration file of a known format (as a version-3.00 file: %s)"), text.c_str());
    }
    return text;
}

}  // namespace

std::string Describe(const Reason& r) {
    switch (r.fault) {
    case Fault::None: return {};
    case Fault::System:
        // The order matters: words given with the refusal win over the errno, and error 0 has no
        // system text, so it gets a general sentence. what must not be null here; SystemFault
        // keeps the default "" when it is passed none.
        if (*r.what) return Tr(r.what);
        if (r.error == EISDIR) return Tr("is a folder, not a file");
        return r.error ? platform::ErrorText(r.error) : Tr("cannot be read");
    case Fault::NotOpen: return Tr("the input is not open");
    case Fault::CannotSeek: return Tr("the input cannot go back to its first bytes");
    // Left without a prefix: with no bytes FormatOf yields Con1, and the prefix would call an
    // empty file one of unknown format.
    case Fault::Empty: return Tr("the file is empty");
    case Fault::ZeroSize: return Prefixed(r, Tr("its size is 0, yet it gives bytes"));
    case Fault::ShortHead:
        // A descriptor giving 10 bytes reaches this from ReadAny with have 10 and want 16:
        // "truncated: 10 bytes, shorter than the 16-byte head".
        return Prefixed(r, qb3fdz::Format(Tr("truncated: %llu bytes, shorter than the %llu-byte head"), Num(r.have), Num(r.want)));
    case Fault::Magic:
        return r.format == Format::Scff ? Tr("not a native configuration file")
                                        : Tr("not a version-2.00 configuration file (no \"KqmPtrDefine\")");
    case Fault::DspCount:
        // Only the native format has separate analog and digital limits; the legacy sentence uses
        // have and want alone.
        if (r.format == Format::Scff)
            return qb3fdz::Format(Tr("the head asks for %llu analog and %llu digital DSPs (at most %llu and %llu)"), Num(r.have),
                                  Num(r.have2), Num(r.want), Num(r.want2));
        return Prefixed(r, qb3fdz::Format(Tr("the head asks for %llu DSPs (at most %llu)"), Num(r.have), Num(r.want)));
    case Fault::ChannelCount:
        return Prefixed(r, qb3fdz::Format(Tr("the head counts %llu analog and %llu digital channels, more than its %llu and %llu DSPs carry"),
                                          Num(r.have), Num(r.have2), Num(r.want), Num(r.want2)));
    case Fault::BlockStart:
        return Prefixed(r, qb3fdz::Format(Tr("inconsistent sizes: %s start at %llu, not at %llu"), BlockName(r.block), Num(r.have),
                                          Num(r.want)));
    case Fault::Size:
        // want goes before have, the reverse of BlockStart, because this sentence names the
        // described size first.
        return Prefixed(r, qb3fdz::Format(Tr("inconsistent sizes: the head describes %llu bytes, the file has %llu"), Num(r.want),
                                          Num(r.have)));
    case Fault::Truncated:
        return Prefixed(r, qb3fdz::Format(Tr("truncated: the file ends inside %s"), BlockName(r.block)));
    case Fault::HeadField:
        return Prefixed(r, qb3fdz::Format(Tr("%s is %llu, the limit is %llu"), r.what, Num(r.have), Num(r.want)));
    case Fault::StationName: return Prefixed(r, Tr("the station name fills its 40 bytes"));
    case Fault::UnitRefused: return Prefixed(r, Tr("a converted unit could not be stored"));
    case Fault::OutOfMemory: return Tr("out of memory");
    }
    return Tr("refused");
}

}  // namespace qb3fdz::config
