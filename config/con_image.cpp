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
    // Drops the fraction instead of rounding: 499.9 becomes 499. NaN fails both comparisons and so
    // takes the 0 branch, which also keeps the cast to WORD inside its defined range.
    const double t = std::trunc(hundredths);
    return t >= 0.0 && t <= 65535.0 ? static_cast<WORD>(t) : WORD{0};
}

// Builds a refusal that also carries the name of the head field, so that checks sharing the
// HeadField fault can be told apart.
Reason Field(const char* what, std::uint64_t have, std::uint64_t limit) {
    Reason r = Refuse(Fault::HeadField, Format::Con1, have, limit);
    r.what = what;
    return r;
}

}  // namespace

// ------------------------------------------------------------------- head rules

Reason CheckConHead(const Cursor& h, std::uint64_t fileSize) {
    using namespace con::head;
    // The magic is tested first, so a file of another kind is refused as such and its bytes are
    // never judged as counts or offsets.
    if (h.at(kMagicAt).text(kMagicWidth) != con::kMagic) return Refuse(Fault::Magic, Format::Con);
    const ConCounts n{h.at(kBusCountAt).get<BYTE>(), h.at(kLineCountAt).get<BYTE>(), h.at(kDspCountAt).get<BYTE>()};
    if (n.dsps > con::kMaxDsp) return Refuse(Fault::DspCount, Format::Con, n.dsps, con::kMaxDsp);
    // The offsets are 16-bit fields; with at most 255 buses and lines and 6 DSPs none of
    // the sums exceeds them.
    const ConLayout l = LayoutOf(n);
    // Each stored start is compared with the one worked out from the three counts, in file order;
    // the first that differs ends the check and names its block.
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
    // The size must match exactly: trailing bytes are refused just as a short file is.
    if (fileSize != l.size) return Refuse(Fault::Size, Format::Con, fileSize, l.size);
    return {};
}

// Besides refusing damaged files, these limits protect ConImage, which indexes arrays of kMaxBuses
// entries by the bus count and sizes its image from the counts. The checks run in order and the
// first failure is the one reported.
Reason CheckCon1Head(const Cursor& h, std::uint64_t rest) {
    using namespace con1::head;
    // Must stay ahead of the u16 check at offset 28, whose message computes rest - 1 and would
    // wrap around for an empty file.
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
    // The element count is already within its limit here; now the bytes it calls for must also fit
    // into what the input holds.
    if (Con1Size(n) > rest) return Truncated(Format::Con1, Block::Elements);
    // The station name is shorter than its 40 bytes.
    if (h.at(kStationAt).text(kStationWidth).size() >= kStationWidth) return Refuse(Fault::StationName, Format::Con1);
    return {};
}

// ------------------------------------------------- version 3.00 to version 2.00

namespace {

// The version-2.00 image of a version-3.00 file, one step per block: head, buses, and for
// each element record its line record and the channel records its entries name.
class ConImage {
public:
    // Needs a head that CheckCon1Head has accepted. The image starts as zeros, so whatever no step
    // writes reads as 0 in the converter.
    explicit ConImage(const Cursor& head)
        : m_h(head),
          m_elements(head.at(con1::head::kElementCountAt).get<BYTE>()),
          m_buses(head.at(con1::head::kBusCountAt).get<WORD>()),
          m_dsps(head.at(con1::head::kDspCountAt).get<BYTE>()),
          m_analog(kAnalogPerDsp * m_dsps),
          m_digital(kDigitalPerDsp * m_dsps),
          m_layout(LayoutOf(ConCounts{m_buses, m_elements, m_dsps})),
          m_bytes(static_cast<std::size_t>(m_layout.size), BYTE{0}),
          m_img(m_bytes.data(), m_bytes.size()) {
        // The rated current is 5 A when the current range is that of a 5 A input (20 x √2,
        // 28 in its integer part), else 1 A.
        const double range = m_h.at(con1::head::kRangeIAt).get<float>();
        // With a range of 28.28 both integer parts are 28, giving 5 A. Comparing integer parts
        // absorbs the rounding of the stored float.
        m_ratedI = std::trunc(range) == std::trunc(20.0 * std::sqrt(2.0)) ? 5.0 : 1.0;
    }
    unsigned Elements() const { return m_elements; }

    // Head and Buses are const although they fill the image: they write through m_img, a view of
    // the bytes, and change no member. Element cannot be, since it records in m_busNamed which
    // buses have a name.
    void Head() const;
    void Buses() const;
    void Element(unsigned j, const Cursor& e);
    // Call it last: the bytes move out to the caller, while m_img still points at them.
    std::vector<BYTE> Take() { return std::move(m_bytes); }

private:
    // The caller must keep i below m_buses. Patch only stops writes beyond the whole image, so a
    // larger index would land in the line records.
    Patch Bus(unsigned i) const { return m_img.at(static_cast<std::size_t>(m_layout.busPos + kConBusSize * i)); }
    // Channel record r of the image: the digital records follow the analog ones.
    Patch Channel(unsigned r) const {
        return m_img.at(static_cast<std::size_t>(m_layout.analogPos + kConChnlSize * r));
    }
    // Channel numbers are 1-based; 0 and numbers beyond the image's channels of the kind are
    // skipped.
    static bool Numbered(BYTE number, unsigned count) { return number != 0 && number <= count; }
    // Both kinds of channel share this step. The name goes in before the code, and its written
    // width ends short of the code's byte.
    static void Name(const Patch& rec, BYTE code, const Cursor& entry) {
        rec.text(con::chnl::kNameAt, con::chnl::kWrittenNameWidth,   // clear of the code at 40
                 entry.at(con1::entry::kNameAt).text(con1::entry::kNameWidth));
        rec.put<BYTE>(con::chnl::kCodeAt, code);
    }
    static void Analog(const Patch& rec, BYTE kind, BYTE owner, WORD rated) {
        rec.put<BYTE>(con::chnl::kKindAt, kind);
        rec.put<BYTE>(con::chnl::kOwnerAt, owner);
        rec.put<WORD>(con::chnl::kRatedAt, rated);
    }
    // The used voltage or current entries of an element, with their codes and records.
    template <class F> void UsedEntries(const Cursor& e, std::size_t at, unsigned count, F&& f) const {
        Cursor entries = e.at(at);
        for (unsigned k = 0; k < count; ++k) {
            const Cursor x = entries.take(con1::element::kEntrySize);
            const BYTE code = x.at(con1::entry::kCodeAt).get<BYTE>();
            const BYTE number = x.at(con1::entry::kNumberAt).get<BYTE>();
            if (!x.at(con1::entry::kUsedAt).get<BYTE>() || !code || !Numbered(number, m_analog)) continue;
            f(Channel(number - 1u), code, x);
        }
    }

    // The order of these members matters, as they are initialized in the order declared: the
    // layout needs the counts, the bytes need the layout's size, and m_img needs the bytes. A
    // copied object would still write into the first one's image, because m_img holds a plain
    // pointer.
    const Cursor m_h;
    const unsigned m_elements, m_buses, m_dsps, m_analog, m_digital;
    const ConLayout m_layout;
    std::vector<BYTE> m_bytes;
    const Patch m_img;
    double m_ratedI = 1.0;
    // Set once a voltage entry has named the bus, so that the first line wins and later ones leave
    // the name alone.
    bool m_busNamed[con1::kMaxBuses] = {};
};

void ConImage::Head() const {
    using namespace con::head;
    namespace h3 = con1::head;
    const double f = m_h.at(h3::kRange3UoAt).get<float>(), g = m_h.at(h3::kRangeUAt).get<float>();
    const double h = m_h.at(h3::kRangeIAt).get<float>();
    m_img.text(kMagicAt, kMagicWidth, "Kqm&PtrDefine");
    m_img.text(kVersionAt, kVersionWidth, "3.00");
    m_img.text(kStationAt, kWrittenNameWidth, m_h.at(h3::kStationAt).text(h3::kStationWidth));
    const unsigned number = m_h.at(h3::kRecorderNumberAt).get<WORD>();
    // Padded with zeros to at least four digits: 7 becomes "0007".
    m_img.text(kCodeAt, kCodeWidth, qb3fdz::Format("%04u", number));
    m_img.text(kRecorderAt, kWrittenNameWidth,
               qb3fdz::Format(GBK("%d/U%dI%d-%.0fA录波器").c_str(), static_cast<int>(m_analog),
                              static_cast<int>(m_buses), static_cast<int>(m_elements), m_ratedI));
    // The version-3.00 ranges are peak values. Dividing by √2 gives the effective value, which is
    // then scaled by the secondary value: a current range of 28.28 on a 5 A input gives 20 x 5 =
    // 100.
    const double root2 = std::sqrt(2.0);
    m_img.put<double>(kRange3UoPeakAt, f);
    m_img.put<double>(kRange3UoAt, f / root2 * 5.0);
    m_img.put<double>(kRange3UoSecondaryAt, 5.0);
    m_img.put<double>(kRangeUPeakAt, g);
    m_img.put<double>(kRangeUAt, g / root2 * 5.0);
    m_img.put<double>(kRangeUSecondaryAt, 5.0);
    m_img.put<double>(kRangeIPeakAt, h);
    m_img.put<double>(kRangeIAt, h / root2 * m_ratedI);
    m_img.put<double>(kRangeISecondaryAt, m_ratedI);
    m_img.put<double>(kFreqAt, static_cast<double>(m_h.at(h3::kFreqAt).get<float>()));
    m_img.put<double>(kRatedIAt, m_ratedI);
    // The same four starts that CheckConHead expects, taken from the layout by which the records
    // are placed, so offsets and contents cannot disagree.
    m_img.put<WORD>(kBusPosAt, static_cast<WORD>(m_layout.busPos));
    m_img.put<WORD>(kLinePosAt, static_cast<WORD>(m_layout.linePos));
    m_img.put<WORD>(kAnalogPosAt, static_cast<WORD>(m_layout.analogPos));
    m_img.put<WORD>(kDigitalPosAt, static_cast<WORD>(m_layout.digitalPos));
    m_img.put<BYTE>(kBusCountAt, static_cast<BYTE>(m_buses));
    m_img.put<BYTE>(kLineCountAt, static_cast<BYTE>(m_elements));
    m_img.put<BYTE>(kDspCountAt, static_cast<BYTE>(m_dsps));
}

// Must run before any Element call: it resets the owner of every channel and writes the default
// bus names, and would wipe out what the elements had stored.
void ConImage::Buses() const {
    using namespace con::bus;
    // Named by their section until a line's voltage entry names them.
    const std::string* names[con1::kMaxBuses] = {&GBK("Ⅰ段母线"), &GBK("Ⅱ段母线"), &GBK("Ⅲ段母线"), &GBK("Ⅳ段母线")};
    for (unsigned i = 0; i < m_buses; ++i) {
        const Patch bus = Bus(i);
        const double primary = m_h.at(con1::head::kBusPrimaryAt + 4 * i).get<float>();
        bus.text(kNameAt, kWrittenNameWidth, *names[i]);
        // The ratio is primary over the fixed secondary of 0.1, hence the factor 10: a primary of
        // 220 gives 2200.
        bus.put<double>(kRatioAt, primary * 10.0);
        bus.put<double>(kSecondaryAt, 0.1);
        bus.put<double>(kPrimaryAt, primary);
        bus.put<BYTE>(kIndexAt, static_cast<BYTE>(i));
    }
    // No channel has an owner until an entry gives it one.
    for (unsigned r = 0; r < m_analog + m_digital; ++r) Channel(r).put<BYTE>(con::chnl::kOwnerAt, con::chnl::kNoOwner);
}

// Fills line record j, then the channel records that the element's entries name. When two entries
// name the same channel, the later one overwrites the earlier, also across elements.
void ConImage::Element(unsigned j, const Cursor& e) {
    namespace el = con1::element;
    using namespace con::line;
    const Patch line = m_img.at(static_cast<std::size_t>(m_layout.linePos + kConLineSize * j));
    line.text(kNameAt, kWrittenNameWidth, e.at(el::kNameAt).text(el::kNameWidth));
    // Read back from the image, so that a bus named after this line carries the name as cut to the
    // field.
    const std::string lineName = line.textAt(kNameAt, kWrittenNameWidth);
    const double ratio = e.at(el::kRatioAt).get<float>();
    double secondary = e.at(el::kSecondaryAt).get<float>();
    // A zero here would make the converter store a ratio of 0 and a current range of 0, so the
    // recorder's rated current stands in.
    if (secondary == 0.0) secondary = m_ratedI;
    line.put<double>(kValue40At, e.at(el::kValue0At).get<float>());
    line.put<double>(kRatioAt, ratio);
    // The element gives ratio and secondary, the line record wants the primary: 120 x 5 A = 600 A.
    // The converter divides the two again and gets back 120.
    line.put<double>(kPrimaryAt, ratio * secondary);
    line.put<double>(kSecondaryAt, secondary);
    Cursor values = e.at(el::kValuesAt);
    for (unsigned k = 0; k < el::kValues; ++k) line.put<double>(kValuesAt + 8 * k, values.get<float>());
    line.put<double>(kValue136At, e.at(el::kValue4At).get<float>());
    // For 0 the subtraction wraps to 255. The image's bus count is a single byte, so index 255 is
    // beyond any bus list and the converter leaves the line without a bus.
    const BYTE bus = static_cast<BYTE>(e.at(el::kBusAt).get<BYTE>() - 1);   // 1-based; 0 names no bus
    line.put<BYTE>(kBusAt, bus);
    line.put<BYTE>(kOwnIndexAt, static_cast<BYTE>(j));
    // Kind 1 falls into the converter's default case, a plain line, which is the case that copies
    // the values written above.
    line.put<BYTE>(kKindAt, 1);

    UsedEntries(e, el::kVoltageAt, el::kVoltages, [&](const Patch& rec, BYTE code, const Cursor& x) {
        Name(rec, code, x);
        // A voltage channel is owned by the bus, unlike the other kinds, which are owned by the
        // line: the converter looks up the owner of kind 17 among the buses.
        Analog(rec, 17, bus, 5770);   // 57.70 V
        if (bus < m_buses && !m_busNamed[bus]) {
            m_busNamed[bus] = true;
            Bus(bus).text(con::bus::kNameAt, con::bus::kWrittenNameWidth, lineName + GBK("电压"));
        }
    });
    UsedEntries(e, el::kCurrentAt, el::kCurrents, [&](const Patch& rec, BYTE code, const Cursor& x) {
        Name(rec, code, x);
        // Stored in hundredths: 5 A becomes 500, which the converter multiplies by 0.01.
        Analog(rec, 33, static_cast<BYTE>(j), RatedField(secondary * 100.0));
    });
    Cursor hf = e.at(el::kHfAt);
    // The count comes from the file, so it is capped at the number of entries an element has room
    // for.
    const unsigned hfs = std::min<unsigned>(e.at(el::kHfCountAt).get<BYTE>(), el::kHfs);
    for (unsigned k = 0; k < hfs; ++k) {
        const Cursor x = hf.take(el::kEntrySize);
        const BYTE number = x.at(con1::entry::kNumberAt).get<BYTE>();
        // Only the channel number decides here; the used flag and a zero code do not exclude a
        // high-frequency entry.
        if (!Numbered(number, m_analog)) continue;
        const Patch rec = Channel(number - 1u);
        Name(rec, static_cast<BYTE>(x.at(con1::entry::kCodeAt).get<BYTE>() + 1), x);
        // 1000 hundredths are 10.00, which the converter takes both as the rated value and as the
        // range of a high-frequency channel.
        Analog(rec, 34, static_cast<BYTE>(j), 1000);
    }
    // Digital entries are 45 bytes apart.
    const unsigned digitals = std::min<unsigned>(e.at(el::kDigitalCountAt).get<BYTE>(), el::kDigitals);
    for (unsigned k = 0; k < digitals; ++k) {
        const Cursor x = e.at(el::kDigitalAt + el::kDigitalEntrySize * k).take(el::kDigitalEntrySize);
        const BYTE number = x.at(con1::entry::kNumberAt).get<BYTE>();
        if (!Numbered(number, m_digital)) continue;
        // Digital numbers start again at 1, so they are shifted past the analog records: number 1
        // is record m_analog.
        const Patch rec = Channel(m_analog + number - 1u);
        // The code is stored as it comes; DigitalCode translates it when the image is converted.
        Name(rec, x.at(con1::entry::kCodeAt).get<BYTE>(), x);
        rec.put<BYTE>(con::chnl::kOwnerAt, static_cast<BYTE>(j));
    }
}

}  // namespace

// Leaves image untouched unless the whole input was read, as it is assigned only after the last
// element.
Reason BuildConImage(Cursor& in, std::uint64_t rest, std::vector<BYTE>& image) {
    const Cursor head = in.take(kCon1HeadSize);
    if (Reason r = CheckCon1Head(head, rest); !r.ok()) return r;
    // A head cut short reads as zeros, which can pass the limits above, so the cursor itself has
    // to be asked before the counts are used.
    if (!head.ok()) return Truncated(Format::Con1, Block::Head);
    ConImage img(head);
    img.Head();
    img.Buses();
    for (unsigned j = 0; j < img.Elements(); ++j) {
        const Cursor e = in.take(kCon1ElementSize);
        if (!e.ok()) return Truncated(Format::Con1, Block::Elements);
        img.Element(j, e);
    }
    image = img.Take();
    return {};
}

}  // namespace qb3fdz::config
