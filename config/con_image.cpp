// The head rules of the two legacy checks, and the version-3.00 file rebuilt in memory as
// the version-2.00 image that the version-2.00 converter reads.
#include <cmath>
#include <string>

#include <qb3fdz/text.h>

#include "config/legacy_internal.h"

namespace qb3fdz::config {
namespace {

// The version-2.00 rated value field holds the value x 100 as a u16; a value that the field
// cannot hold (negative, too large, not a number) is stored as 0.
WORD RatedField(double hundredths) {
    const double t = std::trunc(hundredths);
    return t >= 0.0 && t <= 65535.0 ? static_cast<WORD>(t) : WORD{0};
}

Reason Field(const char* what, std::uint64_t have, std::uint64_t limit) {
    Reason r = Refuse(Fault::HeadField, Format::Con1, have, limit);
    r.what = what;
    return r;
}

}  // namespace

// ------------------------------------------------------------------- head rules

Reason CheckConHead(const Cursor& h, std::uint64_t fileSize) {
    using namespace con::head;
    if (h.at(kMagicAt).text(kMagicWidth) != con::kMagic) return Refuse(Fault::Magic, Format::Con);
    const ConCounts n{h.at(kBusCountAt).get<BYTE>(), h.at(kLineCountAt).get<BYTE>(), h.at(kDspCountAt).get<BYTE>()};
    if (n.dsps > con::kMaxDsp) return Refuse(Fault::DspCount, Format::Con, n.dsps, con::kMaxDsp);
    // The offsets are 16-bit fields; with at most 255 buses and lines and 6 DSPs none of
    // the sums exceeds them.
    const ConLayout l = LayoutOf(n);
    const struct {
        std::size_t at;
        Block block;
        std::uint64_t want;
    } starts[] = {{kBusPosAt, Block::Buses, l.busPos},
                  {kLinePosAt, Block::Lines, l.linePos},
                  {kAnalogPosAt, Block::Analog, l.analogPos},
                  {kDigitalPosAt, Block::Digital, l.digitalPos}};
    for (const auto& s : starts) {
        const WORD at = h.at(s.at).get<WORD>();
        if (at != static_cast<WORD>(s.want)) {
            Reason r = Refuse(Fault::BlockStart, Format::Con, at, s.want);
            r.block = s.block;
            return r;
        }
    }
    if (fileSize != l.size) return Refuse(Fault::Size, Format::Con, fileSize, l.size);
    return {};
}

Reason CheckCon1Head(const Cursor& h, std::uint64_t rest) {
    using namespace con1::head;
    if (rest == 0) return Refuse(Fault::Empty, Format::Con1);
    const BYTE dsps = h.at(kDspCountAt).get<BYTE>();
    if (dsps > con1::kMaxDsp) return Field("the DSP count at offset 92", dsps, con1::kMaxDsp);
    const WORD field72 = h.at(kField72At).get<WORD>();
    if (field72 > con1::kMaxField72) return Field("the u16 at offset 72", field72, con1::kMaxField72);
    const WORD buses = h.at(kBusCountAt).get<WORD>();
    if (buses > con1::kMaxBuses) return Field("the bus count at offset 74", buses, con1::kMaxBuses);
    const BYTE n = h.at(kElementCountAt).get<BYTE>();
    if (n > con1::kMaxElements) return Field("the element count at offset 2", n, con1::kMaxElements);
    const WORD belowSize = h.at(kBelowSizeAt).get<WORD>();
    if (belowSize >= rest) return Field("the u16 at offset 28 (below the file's size)", belowSize, rest - 1);
    if (Con1Size(n) > rest) return Truncated(Format::Con1, Block::Elements);
    // The station name is shorter than its 40 bytes.
    if (h.at(kStationAt).text(kStationWidth).size() >= kStationWidth) return Refuse(Fault::StationName, Format::Con1);
    return {};
}

// ------------------------------------------------- version 3.00 to version 2.00

Reason BuildConImage(Cursor& in, std::uint64_t rest, std::vector<BYTE>& image) {
    const Cursor h = in.take(kCon1HeadSize);
    if (Reason r = CheckCon1Head(h, rest); !r.ok()) return r;
    if (!h.ok()) return Truncated(Format::Con1, Block::Head);

    namespace h3 = con1::head;
    const unsigned n = h.at(h3::kElementCountAt).get<BYTE>();
    const unsigned nBus = h.at(h3::kBusCountAt).get<WORD>();
    const unsigned nDsp = h.at(h3::kDspCountAt).get<BYTE>();
    const unsigned nAnalog = kAnalogPerDsp * nDsp;
    const unsigned nDigital = kDigitalPerDsp * nDsp;
    const ConLayout l = LayoutOf(ConCounts{nBus, n, nDsp});
    std::vector<BYTE> bytes(static_cast<std::size_t>(l.size), BYTE{0});
    const Patch img(bytes.data(), bytes.size());

    // Head. The rated current is 5 A when the current range is that of a 5 A input (20 x √2,
    // 28 in its integer part), else 1 A.
    const double hRange = h.at(h3::kRangeIAt).get<float>();
    const double ratedI = std::trunc(hRange) == std::trunc(20.0 * std::sqrt(2.0)) ? 5.0 : 1.0;
    {
        using namespace con::head;
        const Patch head = img;
        const double f = h.at(h3::kRange3UoAt).get<float>(), g = h.at(h3::kRangeUAt).get<float>();
        head.text(kMagicAt, kMagicWidth, "Kqm&PtrDefine");
        head.text(kVersionAt, kVersionWidth, "3.00");
        head.text(kStationAt, kWrittenNameWidth, h.at(h3::kStationAt).text(h3::kStationWidth));
        const unsigned number = h.at(h3::kRecorderNumberAt).get<WORD>();
        head.text(kCodeAt, kCodeWidth, qb3fdz::Format("%04u", number));
        head.text(kRecorderAt, kWrittenNameWidth,
                  qb3fdz::Format(GBK("%d/U%dI%d-%.0fA录波器").c_str(), static_cast<int>(nAnalog), static_cast<int>(nBus),
                         static_cast<int>(n), ratedI));
        const double root2 = std::sqrt(2.0);
        head.put<double>(kRange3UoPeakAt, f);
        head.put<double>(kRange3UoAt, f / root2 * 5.0);
        head.put<double>(kRange3UoSecondaryAt, 5.0);
        head.put<double>(kRangeUPeakAt, g);
        head.put<double>(kRangeUAt, g / root2 * 5.0);
        head.put<double>(kRangeUSecondaryAt, 5.0);
        head.put<double>(kRangeIPeakAt, hRange);
        head.put<double>(kRangeIAt, hRange / root2 * ratedI);
        head.put<double>(kRangeISecondaryAt, ratedI);
        head.put<double>(kFreqAt, static_cast<double>(h.at(h3::kFreqAt).get<float>()));
        head.put<double>(kRatedIAt, ratedI);
        head.put<WORD>(kBusPosAt, static_cast<WORD>(l.busPos));
        head.put<WORD>(kLinePosAt, static_cast<WORD>(l.linePos));
        head.put<WORD>(kAnalogPosAt, static_cast<WORD>(l.analogPos));
        head.put<WORD>(kDigitalPosAt, static_cast<WORD>(l.digitalPos));
        head.put<BYTE>(kBusCountAt, static_cast<BYTE>(nBus));
        head.put<BYTE>(kLineCountAt, static_cast<BYTE>(n));
        head.put<BYTE>(kDspCountAt, static_cast<BYTE>(nDsp));
    }

    // Buses, named by their section until a line's voltage entry names them.
    const std::string* busNames[4] = {&GBK("Ⅰ段母线"), &GBK("Ⅱ段母线"), &GBK("Ⅲ段母线"), &GBK("Ⅳ段母线")};
    auto busRecord = [&](unsigned i) { return img.at(static_cast<std::size_t>(l.busPos + kConBusSize * i)); };
    for (unsigned i = 0; i < nBus; ++i) {
        using namespace con::bus;
        const Patch bus = busRecord(i);
        const double primary = h.at(h3::kBusPrimaryAt + 4 * i).get<float>();
        bus.text(kNameAt, kWrittenNameWidth, *busNames[i]);
        bus.put<double>(kRatioAt, primary * 10.0);
        bus.put<double>(kSecondaryAt, 0.1);
        bus.put<double>(kPrimaryAt, primary);
        bus.put<BYTE>(kIndexAt, static_cast<BYTE>(i));
    }
    // No channel has an owner until an entry gives it one.
    auto analogRecord = [&](unsigned r) { return img.at(static_cast<std::size_t>(l.analogPos + kConChnlSize * r)); };
    for (unsigned r = 0; r < nAnalog + nDigital; ++r)
        analogRecord(r).put<BYTE>(con::chnl::kOwnerAt, con::chnl::kNoOwner);

    // One channel record of the image: code and name; for analog records kind, owner, rated.
    auto channel = [](const Patch& rec, BYTE code, const std::string& name) {
        rec.text(con::chnl::kNameAt, con::chnl::kWrittenNameWidth, name);   // clear of the code at 40
        rec.put<BYTE>(con::chnl::kCodeAt, code);
    };
    auto analog = [](const Patch& rec, BYTE kind, BYTE owner, WORD rated) {
        rec.put<BYTE>(con::chnl::kKindAt, kind);
        rec.put<BYTE>(con::chnl::kOwnerAt, owner);
        rec.put<WORD>(con::chnl::kRatedAt, rated);
    };
    // Channel numbers are 1-based; 0 and numbers beyond the image's channels of the kind are
    // skipped.
    auto numbered = [](BYTE number, unsigned count) { return number != 0 && number <= count; };

    bool busNamed[4] = {};
    for (unsigned j = 0; j < n; ++j) {
        namespace el = con1::element;
        namespace en = con1::entry;
        using namespace con::line;
        const Cursor e = in.take(kCon1ElementSize);
        if (!e.ok()) return Truncated(Format::Con1, Block::Elements);
        const Patch line = img.at(static_cast<std::size_t>(l.linePos + kConLineSize * j));
        line.text(kNameAt, kWrittenNameWidth, e.at(el::kNameAt).text(el::kNameWidth));
        const std::string lineName = line.textAt(kNameAt, kWrittenNameWidth);
        const double ratio = e.at(el::kRatioAt).get<float>();
        double secondary = e.at(el::kSecondaryAt).get<float>();
        if (secondary == 0.0) secondary = ratedI;
        line.put<double>(kValue40At, e.at(el::kValue0At).get<float>());
        line.put<double>(kRatioAt, ratio);
        line.put<double>(kPrimaryAt, ratio * secondary);
        line.put<double>(kSecondaryAt, secondary);
        Cursor values = e.at(el::kValuesAt);
        for (unsigned k = 0; k < el::kValues; ++k) line.put<double>(kValuesAt + 8 * k, values.get<float>());
        line.put<double>(kValue136At, e.at(el::kValue4At).get<float>());
        const BYTE bus = static_cast<BYTE>(e.at(el::kBusAt).get<BYTE>() - 1);   // 1-based; 0 names no bus
        line.put<BYTE>(kBusAt, bus);
        line.put<BYTE>(kOwnIndexAt, static_cast<BYTE>(j));
        line.put<BYTE>(kKindAt, 1);

        Cursor entries = e.at(el::kVoltageAt);
        for (unsigned v = 0; v < el::kVoltages; ++v) {
            const Cursor x = entries.take(el::kEntrySize);
            const BYTE code = x.at(en::kCodeAt).get<BYTE>(), number = x.at(en::kNumberAt).get<BYTE>();
            if (!x.at(en::kUsedAt).get<BYTE>() || !code || !numbered(number, nAnalog)) continue;
            const Patch rec = analogRecord(number - 1u);
            channel(rec, code, x.at(en::kNameAt).text(en::kNameWidth));
            analog(rec, 17, bus, 5770);   // 57.70 V
            if (bus < nBus && !busNamed[bus]) {
                busNamed[bus] = true;
                busRecord(bus).text(con::bus::kNameAt, con::bus::kWrittenNameWidth, lineName + GBK("电压"));
            }
        }
        entries = e.at(el::kCurrentAt);
        for (unsigned c = 0; c < el::kCurrents; ++c) {
            const Cursor x = entries.take(el::kEntrySize);
            const BYTE code = x.at(en::kCodeAt).get<BYTE>(), number = x.at(en::kNumberAt).get<BYTE>();
            if (!x.at(en::kUsedAt).get<BYTE>() || !code || !numbered(number, nAnalog)) continue;
            const Patch rec = analogRecord(number - 1u);
            channel(rec, code, x.at(en::kNameAt).text(en::kNameWidth));
            analog(rec, 33, static_cast<BYTE>(j), RatedField(secondary * 100.0));
        }
        entries = e.at(el::kHfAt);
        const unsigned hfs = std::min<unsigned>(e.at(el::kHfCountAt).get<BYTE>(), el::kHfs);
        for (unsigned k = 0; k < hfs; ++k) {
            const Cursor x = entries.take(el::kEntrySize);
            const BYTE number = x.at(en::kNumberAt).get<BYTE>();
            if (!numbered(number, nAnalog)) continue;
            const Patch rec = analogRecord(number - 1u);
            channel(rec, static_cast<BYTE>(x.at(en::kCodeAt).get<BYTE>() + 1), x.at(en::kNameAt).text(en::kNameWidth));
            analog(rec, 34, static_cast<BYTE>(j), 1000);
        }
        // Digital entries are 45 bytes apart; the digital block follows the analog one.
        const unsigned digitals = std::min<unsigned>(e.at(el::kDigitalCountAt).get<BYTE>(), el::kDigitals);
        for (unsigned k = 0; k < digitals; ++k) {
            const Cursor x = e.at(el::kDigitalAt + el::kDigitalEntrySize * k).take(el::kDigitalEntrySize);
            const BYTE number = x.at(en::kNumberAt).get<BYTE>();
            if (!numbered(number, nDigital)) continue;
            const Patch rec = analogRecord(nAnalog + number - 1u);
            channel(rec, x.at(en::kCodeAt).get<BYTE>(), x.at(en::kNameAt).text(en::kNameWidth));
            rec.put<BYTE>(con::chnl::kOwnerAt, static_cast<BYTE>(j));
        }
    }
    image.swap(bytes);
    return {};
}

}  // namespace qb3fdz::config
