// Where the blocks of a configuration file start and how long the file is, from the counts
// of its records: the one place that knows the block arithmetic of each format. The check,
// the readers, the writer and the reasons all ask here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <qb3fdz/records.h>

namespace qb3fdz::config {

// ------------------------------------------------------------------------ native file

struct ScffCounts {
    std::uint64_t units1 = 0;
    std::uint64_t units2 = 0;
    std::uint64_t analog = 0;    // channel records
    std::uint64_t digital = 0;
    std::uint64_t map = 0;
    std::uint64_t exBytes = 0;
};

// Offsets from the file's start; sums in 64 bits, so that counts that would wrap 32-bit
// arithmetic cannot match a small file.
struct ScffLayout {
    std::uint64_t unit1Pos, unit2Pos, analogPos, digitalPos, mapPos, exPos, size;
};

constexpr ScffLayout LayoutOf(const ScffCounts& n) {
    ScffLayout l{};
    l.unit1Pos = sizeof(QB2FSCF_HEAD);
    l.unit2Pos = l.unit1Pos + sizeof(UNIT1_STRUCT) * n.units1;
    l.analogPos = l.unit2Pos + sizeof(UNIT2_STRUCT) * n.units2;
    l.digitalPos = l.analogPos + sizeof(CHNL_STRUCT) * n.analog;
    l.mapPos = l.digitalPos + sizeof(CHNL_STRUCT) * n.digital;
    l.exPos = l.mapPos + sizeof(U1U2CH_MAP) * n.map;
    l.size = l.exPos + n.exBytes;
    return l;
}

// The bytes of the six blocks after the head, in file order: primary units, secondary units,
// analog and digital channels, map entries, extra data.
constexpr std::array<std::uint64_t, 6> BlockBytes(const ScffLayout& l) {
    return {l.unit2Pos - l.unit1Pos, l.analogPos - l.unit2Pos, l.digitalPos - l.analogPos,
            l.mapPos - l.digitalPos, l.exPos - l.mapPos, l.size - l.exPos};
}

// How many of the six blocks after the head (primary units, secondary units, analog and
// digital channels, map entries, extra data) end within the first `bytes` bytes of the file.
constexpr std::size_t BlocksWithin(const ScffLayout& l, std::uint64_t bytes) {
    const std::uint64_t ends[] = {l.unit2Pos, l.analogPos, l.digitalPos, l.mapPos, l.exPos, l.size};
    std::size_t n = 0;
    if (bytes < l.unit1Pos) return 0;
    while (n < 6 && ends[n] <= bytes) ++n;
    return n;
}

// Analog and digital channels of one DSP.
constexpr unsigned kAnalogPerDsp = 16;
constexpr unsigned kDigitalPerDsp = 32;

// ------------------------------------------------------------- version-2.00 file

struct ConCounts {
    std::uint64_t buses = 0;
    std::uint64_t lines = 0;
    std::uint64_t dsps = 0;      // 16 analog and 32 digital channel records each
};

struct ConLayout {
    std::uint64_t busPos, linePos, analogPos, digitalPos, size;
};

constexpr std::uint64_t kConHeadSize = 232;
constexpr std::uint64_t kConBusSize = 72;
constexpr std::uint64_t kConLineSize = 152;
constexpr std::uint64_t kConChnlSize = 48;

constexpr ConLayout LayoutOf(const ConCounts& n) {
    ConLayout l{};
    l.busPos = kConHeadSize;
    l.linePos = l.busPos + kConBusSize * n.buses;
    l.analogPos = l.linePos + kConLineSize * n.lines;
    l.digitalPos = l.analogPos + kConChnlSize * kAnalogPerDsp * n.dsps;
    l.size = l.digitalPos + kConChnlSize * kDigitalPerDsp * n.dsps;
    return l;
}

// ------------------------------------------------------------- version-3.00 file

constexpr std::uint64_t kCon1HeadSize = 96;
constexpr std::uint64_t kCon1ElementSize = 2712;

// The bytes a version-3.00 file's head and element records take (anything after is not read).
constexpr std::uint64_t Con1Size(std::uint64_t elements) { return kCon1HeadSize + kCon1ElementSize * elements; }

}  // namespace qb3fdz::config
