// Internals of the legacy configuration readers (version 2.00 "KqmPtrDefine" files and
// version 3.00 files): the record sizes, the head rules of the checks, the calibration
// table and the version-3.00 to version-2.00 image conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

#include "config/byte_source.h"

namespace qb3fdz::config {

// Version 2.00: head, bus, line and channel records.
constexpr std::size_t kConHeadSize = 232;
constexpr std::size_t kConBusSize = 72;
constexpr std::size_t kConLineSize = 152;
constexpr std::size_t kConChnlSize = 48;
constexpr BYTE kConMaxDsp = 6;

// Version 3.00: head and element (line) records.
constexpr std::size_t kCon1HeadSize = 96;
constexpr std::size_t kCon1ElementSize = 2712;
constexpr BYTE kCon1MaxElements = 16;
constexpr WORD kCon1MaxBuses = 4;
constexpr BYTE kCon1MaxDsp = 4;

using ConHead = std::array<BYTE, kConHeadSize>;
using Con1Head = std::array<BYTE, kCon1HeadSize>;

// The rules of CheckCon over a head (zero-filled beyond what the file held) and the file's size.
bool ConHeadIsConsistent(const ConHead& head, std::uint64_t fileSize);
// The rules of CheckCon1 over a head and the bytes from the head's start to the file's end.
bool Con1HeadIsPlausible(const Con1Head& head, std::uint64_t rest);

// Rebuilds a version-3.00 file, read from src at its head, as the version-2.00 image that
// the version-2.00 conversion reads. False when the head fails the checks or a read fails.
bool BuildConImage(ByteSource& src, std::vector<BYTE>& image);

// The calibration coefficients of "QB-2.FKC": 300 per analog channel, coefficient k of
// channel n at n * 300 + k; 1.0 wherever the file supplies none.
class CalibrationTable {
public:
    static constexpr std::size_t kCoefficients = 24000;
    static constexpr std::size_t kPerChannel = 300;
    static constexpr char kFileName[] = "QB-2.FKC";

    CalibrationTable();                  // every coefficient 1.0
    // Reads folder + kFileName over the table; a missing or unreadable file leaves 1.0
    // everywhere. Only the first kCoefficients values of a longer file count.
    void Load(const std::string& folder);
    // The coefficient for analog channel n with a rated value: k is the rated value rounded
    // half up. 1.0 when k is not a coefficient of that channel (below 0, 300 or more, not a
    // number) or the index lies outside the table.
    double Coefficient(std::size_t channel, double rated) const;

private:
    std::vector<float> m_k;
};

// Folder the version-2.00 conversion reads the calibration file from: the running program's
// folder unless a folder was set (tests). An empty text restores the program's folder.
void SetCalibrationFolder(const std::string& folder);
std::string CalibrationFolder();

}  // namespace qb3fdz::config
