// Internals of the legacy configuration readers (version 2.00 "KqmPtrDefine" files and
// version 3.00 files): the head rules of the checks, the version-3.00 to version-2.00 image,
// the calibration table and the converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

#include "config/cursor.h"
#include "config/legacy_format.h"
#include "config/reason.h"

namespace qb3fdz::config {

// The rules of CheckCon over a head (zero-filled beyond what the file holds) and the file's size.
Reason CheckConHead(const Cursor& head, std::uint64_t fileSize);
// The rules of CheckCon1 over a head and the bytes from the head's start to the input's end.
Reason CheckCon1Head(const Cursor& head, std::uint64_t rest);

// Rebuilds a version-3.00 file (its bytes from the head on, rest the bytes the input has
// from there) as the version-2.00 image that the version-2.00 converter reads.
Reason BuildConImage(Cursor& in, std::uint64_t rest, std::vector<BYTE>& image);

// The calibration coefficients of "QB-2.FKC": 300 per analog channel, coefficient k of
// channel n at n * 300 + k; 1.0 wherever the file supplies none.
class CalibrationTable {
public:
    static constexpr std::size_t kCoefficients = 24000;
    static constexpr std::size_t kPerChannel = 300;
    static constexpr char kFileName[] = "QB-2.FKC";

    CalibrationTable() = default;        // every coefficient 1.0
    // Reads folder + kFileName over the table; a missing or unreadable file leaves 1.0
    // everywhere. Only the first kCoefficients values of a longer file count.
    void Load(const std::string& folder);
    // The coefficient for analog channel n with a rated value: k is the rated value rounded
    // half up. 1.0 when k is not a coefficient of that channel (below 0, 300 or more, not a
    // number) or the index lies outside the table.
    double Coefficient(std::size_t channel, double rated) const;

private:
    std::vector<float> m_k;              // what the file supplies; damaged values are 1.0
};

// Folder the version-2.00 conversion reads the calibration file from: the running program's
// folder unless a folder was set (tests). An empty text restores the program's folder.
void SetCalibrationFolder(const std::string& folder);
std::string CalibrationFolder();

}  // namespace qb3fdz::config

// Friend of CSCFFile: the conversion of the legacy formats into its storage.
class LegacyReader {
public:
    // Converts a version-2.00 file; empties the configuration when it fails.
    static qb3fdz::config::Reason ReadCon(CSCFFile& cfg, qb3fdz::config::Cursor& in);
    // Rebuilds a version-3.00 file as a version-2.00 image and converts that.
    static qb3fdz::config::Reason ReadCon1(CSCFFile& cfg, qb3fdz::config::Cursor& in, std::uint64_t rest);

private:
    struct UnitAt {   // list positions of a bus's or a line's two units
        std::size_t unit1 = 0;
        std::size_t unit2 = 0;
    };
    static qb3fdz::config::Reason Convert(CSCFFile& c, qb3fdz::config::Cursor& in);
    static void ConvertHead(CSCFFile& c, const qb3fdz::config::Cursor& head);
    static bool ConvertBuses(CSCFFile& c, qb3fdz::config::Cursor block, unsigned n, std::vector<UnitAt>& buses);
    static bool ConvertLines(CSCFFile& c, qb3fdz::config::Cursor block, unsigned n,
                             const std::vector<UnitAt>& buses, std::vector<UnitAt>& lines);
    static void ConvertAnalog(CSCFFile& c, qb3fdz::config::Cursor block, const qb3fdz::config::Cursor& head,
                              const std::vector<UnitAt>& buses, const std::vector<UnitAt>& lines);
    static void ConvertDigital(CSCFFile& c, qb3fdz::config::Cursor block, const std::vector<UnitAt>& lines);
    // A channel in use on the secondary unit of a bus or a line.
    static void Link(CSCFFile& c, CHNL_STRUCT& ch, const UnitAt& owner);
    // Appends a unit with the next ID of the shared counter, as SaveUnit does for a new unit
    // of a configuration that only grows.
    template <class Unit> static bool Append(CSCFFile& c, std::vector<Unit>& list, Unit& unit);
};
