// The records of the two legacy configuration formats by their named fields: offsets within
// a record and the widths of its texts. Texts are read wider than the conversion writes them
// (a version-2.00 name is read as 48 bytes and so runs into the field after it, as recorders
// wrote it), which is why these are offsets and not packed structs.
#pragma once

#include <cstddef>

#include "config/layout.h"

namespace qb3fdz::config {

// ---------------------------------------------------------------- version 2.00
namespace con {

constexpr BYTE kMaxDsp = 6;
constexpr char kMagic[] = "KqmPtrDefine";

namespace head {
constexpr std::size_t kMagicAt = 0, kMagicWidth = 16;
constexpr std::size_t kVersionAt = 16, kVersionWidth = 8;
constexpr std::size_t kStationAt = 24, kStationWidth = 48;
constexpr std::size_t kCodeAt = 64, kCodeWidth = 16;
constexpr std::size_t kRecorderAt = 80, kRecorderWidth = 48;
constexpr std::size_t kWrittenNameWidth = 40;   // station and recorder as the 3.00 conversion writes them
// f64 ranges: voltage of "3Uo" channels, of the other voltage channels, current (and the
// derived values the 3.00 conversion writes beside them).
constexpr std::size_t kRange3UoPeakAt = 120, kRange3UoAt = 128, kRange3UoSecondaryAt = 136;
constexpr std::size_t kRangeUPeakAt = 144, kRangeUAt = 152, kRangeUSecondaryAt = 160;
constexpr std::size_t kRangeIPeakAt = 168, kRangeIAt = 176, kRangeISecondaryAt = 184;
constexpr std::size_t kFreqAt = 192;
constexpr std::size_t kRatedIAt = 200;
constexpr std::size_t kBusPosAt = 208, kLinePosAt = 210, kAnalogPosAt = 212, kDigitalPosAt = 214;   // u16
constexpr std::size_t kBusCountAt = 218, kLineCountAt = 219, kDspCountAt = 221;                    // u8
static_assert(kDspCountAt < kConHeadSize);
}  // namespace head

namespace bus {
constexpr std::size_t kNameAt = 0, kNameWidth = 48, kWrittenNameWidth = 40;
constexpr std::size_t kRatioAt = 40;        // f64, written by the 3.00 conversion only
constexpr std::size_t kSecondaryAt = 48;    // f64, rated secondary voltage
constexpr std::size_t kPrimaryAt = 56;      // f64, rated primary voltage
constexpr std::size_t kIndexAt = 64;        // u8, written by the 3.00 conversion only
constexpr std::size_t kPtPosAt = 65;        // u8, position of the bus's voltage transformer
static_assert(kPtPosAt < kConBusSize);
}  // namespace bus

namespace line {
constexpr std::size_t kNameAt = 0, kNameWidth = 48, kWrittenNameWidth = 40;
constexpr std::size_t kValue40At = 40;      // f64 line value, into primary-unit offset 136
constexpr std::size_t kRatioAt = 48;        // f64, written by the 3.00 conversion only
constexpr std::size_t kPrimaryAt = 56;      // f64, rated primary current
constexpr std::size_t kSecondaryAt = 64;    // f64, rated secondary current
constexpr std::size_t kValuesAt = 72;       // f64 line values at 72, 80, ... 128
constexpr std::size_t kValuesCopied = 6;    // of them a line unit takes 72 to 112
constexpr std::size_t kValueBytesAt = 120, kValueBytesWidth = 16;
constexpr std::size_t kValue136At = 136;    // f64 line value, into primary-unit offset 6
constexpr std::size_t kBusAt = 144;         // u8, 0-based bus index
constexpr std::size_t kOwnIndexAt = 145;    // u8, written by the 3.00 conversion only
constexpr std::size_t kKindAt = 146;        // u8: 2 bypass, 3 bus coupler, 4 transformer, else a line
static_assert(kKindAt < kConLineSize && kValueBytesAt + kValueBytesWidth <= kValue136At);
}  // namespace line

namespace chnl {
constexpr std::size_t kNameAt = 0, kNameWidth = 47, kWrittenNameWidth = 40;
constexpr std::size_t kCodeAt = 40;         // u8
constexpr std::size_t kKindAt = 44;         // u8, analog: 17 U, 33 I, 34 HF, 81 DC U, 97 DC I
constexpr std::size_t kOwnerAt = 45;        // u8: bus (kind 17) or line index
constexpr std::size_t kRatedAt = 46;        // u16, rated value x 100
static_assert(kRatedAt + 2 == kConChnlSize);
constexpr BYTE kNoOwner = 255;
}  // namespace chnl

}  // namespace con

// ---------------------------------------------------------------- version 3.00
namespace con1 {

constexpr BYTE kMaxElements = 16;
constexpr WORD kMaxBuses = 4;
constexpr BYTE kMaxDsp = 4;
constexpr WORD kMaxField72 = 5;

namespace head {
constexpr std::size_t kElementCountAt = 2;       // u8
constexpr std::size_t kFreqAt = 4;               // f32
constexpr std::size_t kRange3UoAt = 12, kRangeUAt = 16, kRangeIAt = 20;   // f32
constexpr std::size_t kBelowSizeAt = 28;         // u16, smaller than the file
constexpr std::size_t kStationAt = 30, kStationWidth = 40;
constexpr std::size_t kRecorderNumberAt = 70;    // u16
constexpr std::size_t kField72At = 72;           // u16, at most 5
constexpr std::size_t kBusCountAt = 74;          // u16
constexpr std::size_t kBusPrimaryAt = 76;        // f32[4]
constexpr std::size_t kDspCountAt = 92;          // u8
static_assert(kBusPrimaryAt + 4 * kMaxBuses <= kDspCountAt && kDspCountAt < kCon1HeadSize);
}  // namespace head

namespace element {
constexpr std::size_t kValue0At = 0;             // f32, into line offset 40
constexpr std::size_t kValue4At = 4;             // f32, into line offset 136
constexpr std::size_t kRatioAt = 8;              // f32, current-transformer ratio
constexpr std::size_t kSecondaryAt = 12;         // f32, rated secondary current (0: the recorder's)
constexpr std::size_t kValuesAt = 16, kValues = 8;   // f32, into line offsets 72 ... 128
constexpr std::size_t kBusAt = 48;               // u8, 1-based bus number
constexpr std::size_t kNameAt = 51, kNameWidth = 40;
constexpr std::size_t kDigitalCountAt = 92, kHfCountAt = 93;   // u8
constexpr std::size_t kVoltageAt = 135, kCurrentAt = 311, kDigitalAt = 488, kHfAt = 1927;
constexpr std::size_t kEntrySize = 44, kDigitalEntrySize = 45;
constexpr std::size_t kVoltages = 4, kCurrents = 4, kDigitals = 32, kHfs = 16;
static_assert(kValuesAt + 4 * kValues <= kBusAt && kNameAt + kNameWidth <= kDigitalCountAt);
static_assert(kVoltageAt + kVoltages * kEntrySize == kCurrentAt);
static_assert(kCurrentAt + kCurrents * kEntrySize < kDigitalAt);
static_assert(kHfAt + kHfs * kEntrySize <= kCon1ElementSize);
}  // namespace element

// An entry of an element record: voltage, current and high-frequency entries have the used
// flag, digital entries (45 bytes apart; the last one's unread byte is the first of the
// high-frequency entries) do not.
namespace entry {
constexpr std::size_t kCodeAt = 0;
constexpr std::size_t kNameAt = 1, kNameWidth = 40;
constexpr std::size_t kNumberAt = 41;            // 1-based channel number
constexpr std::size_t kUsedAt = 42;
static_assert(element::kDigitalAt + (element::kDigitals - 1) * element::kDigitalEntrySize + kNumberAt <
              element::kHfAt);
}  // namespace entry

}  // namespace con1

}  // namespace qb3fdz::config
