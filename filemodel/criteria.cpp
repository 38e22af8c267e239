// The criterion table, the listing of a record's criteria, writing one back, and the
// comparison of two settings files.
#include <qb3fdz/criteria.h>

#include <algorithm>
#include <charconv>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

namespace qb3fdz {

// ----------------------------------------------------------------- the criterion table

namespace {

// Every criterion of a settings record is addressed through one fixed table of rows and one
// listing order. Layout works out from the configuration how many positions a record has, EntryAt
// turns a position into a table row, a 1-based index and a state, and CriterionPosition goes the
// other way. Describe adds names, units and value texts, which cost most and are therefore left
// until a criterion is to be shown. SetCriterion checks a new state and writes it into the record
// that the file holds. Two records of equal layout are compared position by position, others by
// merging their listings on section, index and row.
constexpr int kAcEntries = 96;
// Each entry covers 32 channels, so at most 256 digital channels are listed.
constexpr int kDgEntries = 8;
constexpr int kTrmGroups = 2;
constexpr BYTE kZeroSequenceCurrent = 8;   // measurement code "3Io"

// The bit is the criterion's place in the mask words and, for FQ and AC, also the index of its
// value. -1 marks a row without a fixed mask bit: a DG bit follows from the channel index.
struct Row {
    Section section;
    const char* key;
    int bit;
    UnitKind unit;
    const char* pageText;     // UTF-8 here; the table holds GBK
    const char* headerText;   // null: as pageText
    const char* listText;     // null: not in the settings list
};

constexpr Row kRows[] = {
    {Section::CR, "cont_freq", -1, UnitKind::Hertz, "连续记录采样频率", nullptr, "连续记录采样频率"},
    {Section::FQ, "rate", 0, UnitKind::HertzPerSecond, "频率变化率", nullptr, nullptr},
    {Section::FQ, "high", 1, UnitKind::Hertz, "频率高越限", nullptr, nullptr},
    {Section::FQ, "low", 2, UnitKind::Hertz, "频率低越限", nullptr, nullptr},
    {Section::AC, "change", 0, UnitKind::VoltOrAmpere, "突变量", nullptr, "通道突变量"},
    {Section::AC, "rms_high", 1, UnitKind::VoltOrAmpere, "高越限", nullptr, "通道有效值高越限"},
    {Section::AC, "rms_low", 2, UnitKind::VoltOrAmpere, "低越限", nullptr, "通道有效值低越限"},
    {Section::AC, "h3", 3, UnitKind::Percent, "３次谐波越限", "３次谐波越限(%)", "３次谐波越限"},
    {Section::AC, "variation", 4, UnitKind::Percent, "相电流变差", nullptr, nullptr},
    {Section::AC, "pos_high", 5, UnitKind::VoltOrAmpere, "正序高越限", nullptr, nullptr},
    {Section::AC, "pos_low", 6, UnitKind::VoltOrAmpere, "正序低越限", nullptr, nullptr},
    {Section::AC, "neg", 7, UnitKind::VoltOrAmpere, "负序越限", nullptr, nullptr},
    {Section::AC, "h2", 8, UnitKind::Percent, "２次谐波越限", "２次谐波越限(%)", "２次谐波越限"},
    {Section::AC, "h5", 9, UnitKind::Percent, "５次谐波越限", "５次谐波越限(%)", "５次谐波越限"},
    {Section::AC, "aper_init", 10, UnitKind::VoltOrAmpere, "非周期初始值", nullptr, nullptr},
    {Section::AC, "aper_tau", 11, UnitKind::Second, "非周期时间常数", "非周期时间常数(S)", nullptr},
    {Section::DG, "change_of_state", -1, UnitKind::Unitless, "变位启动", nullptr, nullptr},
    {Section::TRM, "transformer", -1, UnitKind::Unitless, "相关变压器", nullptr, nullptr},
    {Section::TRM, "start", 0, UnitKind::Ampere, "纵向差动启动定值", "整定值(A)", "纵向电流差动启动值"},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

// Positions in the table, used by the walk over a record.
constexpr int kCrRow = 0;
// These offsets are kept by hand. The static_assert notices a changed number of rows, but not two
// rows that trade places.
constexpr int kFqFirstRow = 1;
constexpr int kAcFirstRow = 4;   // rows 4..15 are bits 0..11
constexpr int kDgRow = 16;
constexpr int kTrmTransformerRow = 17;
constexpr int kTrmStartRow = 18;
static_assert(kRowCount == 19);

}  // namespace

// The table is built on the first call and never changes afterwards, so pointers into it stay
// valid. SetCriterion relies on this when it compares addresses, and KeyOf when it subtracts them.
const std::vector<CriterionInfo>& Criteria() {
    static const std::vector<CriterionInfo> table = [] {
        std::vector<CriterionInfo> t;
        t.reserve(kRowCount);
        for (const Row& r : kRows) {
            const std::string page = Utf8ToGbk(r.pageText);
            // Without a header text the page text serves for both; without a list text the entry
            // gets an empty string.
            t.push_back({r.section, r.key, r.bit, r.unit, page, r.headerText ? Utf8ToGbk(r.headerText) : page,
                         r.listText ? Utf8ToGbk(r.listText) : std::string()});
        }
        return t;
    }();
    return table;
}

const char* SectionCode(Section section) {
    switch (section) {
    case Section::CR: return "CR";
    case Section::FQ: return "FQ";
    case Section::AC: return "AC";
    case Section::DG: return "DG";
    case Section::TRM: return "TRM";
    }
    // A value outside the five cases gives an empty string, not null, so callers can compare or
    // print the result directly.
    return "";
}

// The match is exact and case-sensitive. It goes through SectionCode, so the two directions cannot
// drift apart.
std::optional<Section> SectionFromCode(std::string_view code) {
    for (Section s : {Section::CR, Section::FQ, Section::AC, Section::DG, Section::TRM})
        if (code == SectionCode(s)) return s;
    return std::nullopt;
}

// The result points into the static table and is null when no row has both this section and this
// key.
const CriterionInfo* FindCriterion(Section section, std::string_view key) {
    for (const CriterionInfo& c : Criteria())
        if (c.section == section && key == c.key) return &c;
    return nullptr;
}

// Bit 1, for example, gives row 2, the high frequency limit.
const CriterionInfo* FqCriterion(int bit) {
    if (bit < 0 || bit > 2) return nullptr;
    return &Criteria()[kFqFirstRow + bit];
}

// Bit 11 gives row 15, the last AC row; a larger bit would run into the DG row, hence the range
// check.
const CriterionInfo* AcCriterion(int bit) {
    if (bit < 0 || bit > 11) return nullptr;
    return &Criteria()[kAcFirstRow + bit];
}

std::string UnitSymbol(UnitKind kind, BYTE dim) {
    switch (kind) {
    case UnitKind::Unitless: return {};
    case UnitKind::VoltOrAmpere:
        switch (dim & 0x0F) {
        case 1: case 3: case 5: return "V";
        case 2: case 4: return "A";
        default: return {};
        }
    case UnitKind::Ampere: return "A";
    case UnitKind::Percent: return "%";
    case UnitKind::Second: return "s";
    case UnitKind::Hertz: return "Hz";
    case UnitKind::HertzPerSecond: return "Hz/s";
    }
    return {};
}

// "A" becomes "(A)", "%" stays bare, and an empty symbol stays empty so that no "()" appears.
std::string UnitSuffix(const std::string& unitSymbol) {
    if (unitSymbol.empty() || unitSymbol == "%") return unitSymbol;
    return "(" + unitSymbol + ")";
}

// Only AC bit 4 depends on the measured quantity: on a 3Io channel it is worded as a zero-sequence
// variation.
const std::string& CriterionText(const CriterionInfo& info, BYTE measCode) {
    if (info.section == Section::AC && info.bit == 4 && measCode == kZeroSequenceCurrent)
        return GBK("零序电流变差");
    return info.pageText;
}

// ------------------------------------------------------------ walking a record's criteria

namespace {

// One criterion of a record without its texts: what the comparison needs.
struct Entry {
    int row;                 // position in the table
    int index;               // 1-based
    CriterionState state;
    // The group's UID in both TRM rows, 0 in the other sections. Describe finds the transformer's
    // name by it.
    DWORD transformerId;
};

// The header's count is capped so that indexes into the AC array stay below kAcEntries: 120
// channels count as 96.
int AcCount(CSCFFile& scf) { return std::min<int>(scf.GetHead()->wAChnlCount, kAcEntries); }
// A byDDSP of 3 gives 96 channels; 20 is capped to 8 and gives 256.
int DgChannelCount(CSCFFile& scf) { return 32 * std::min<int>(scf.GetHead()->byDDSP, kDgEntries); }

// The A mask tells whether a criterion is available, the B mask whether it is on. The two are read
// independently, so a state can be on yet unavailable.
CriterionState Masked(unsigned mska, unsigned mskb, unsigned bit, std::optional<double> value) {
    return {(mska & bit) != 0, (mskb & bit) != 0, value};
}

// Where each criterion of a record sits in the listing: CR, FQ, AC, DG, TRM.
struct Layout {
    int analog;    // channels with AC entries
    int digital;   // digital channels of the digital DSPs
    explicit Layout(CSCFFile& scf) : analog(AcCount(scf)), digital(DgChannelCount(scf)) {}
    // The 4 is the CR row plus three FQ rows; each transformer group adds two. With 8 analog and
    // 32 digital channels the count is 4 + 96 + 32 + 4 = 136.
    int Count() const { return 4 + 12 * analog + digital + 2 * kTrmGroups; }
    // When both counts agree, a position means the same criterion in both records, which is what
    // the paired comparison needs.
    bool operator==(const Layout&) const = default;
};

// The k-th criterion of the record in listing order, k below layout.Count().
Entry EntryAt(const QB3_FDZ& r, const Layout& l, int k) {
    // The sampling frequency has no mask, so it counts as available and on in every record.
    if (k == 0) return Entry{kCrRow, 1, {true, true, double(r.nContFreq)}, 0};
    if (k < 4) {
        // The array follows the bit order of the FQ rows: rate, high, low.
        const float fq[3] = {r.FQ_Rate, r.FQ_High, r.FQ_Low};
        const int bit = k - 1;
        return Entry{kFqFirstRow + bit, 1, Masked(r.FQ_MSKA, r.FQ_MSKB, 1u << bit, double(fq[bit])), 0};
    }
    // From here k is relative to the current block. Position 30 becomes 26, which is i = 2 and bit
    // 2: the low limit of analog channel 3.
    k -= 4;
    if (k < 12 * l.analog) {
        const int i = k / 12, bit = k % 12;
        const FDZ_AC_STRUCT& ac = r.AC[i];
        return Entry{kAcFirstRow + bit, i + 1, Masked(ac.MSKA, ac.MSKB, 1u << bit, double(ac.fVal[bit])), 0};
    }
    k -= 12 * l.analog;
    if (k < l.digital) {
        const FDZ_DG_STRUCT& dg = r.DG[k / 32];
        // A channel is on when either the B or the C mask has its bit, and it carries no value. A
        // relative k of 37 is bit 5 of DG[1], channel 38.
        return Entry{kDgRow, k + 1, Masked(dg.MSKA, dg.MSKB | dg.MSKC, DWORD{1} << (k % 32), std::nullopt), 0};
    }
    k -= l.digital;
    const QB3C_FDZ_TRM_Id& t = r.Trm_Id[k / 2];
    // Each group has two positions: the even one is the transformer itself, the odd one its start
    // value.
    if (k % 2 == 0) {
        // A group with UID 0 counts as unavailable and off, so two groups without a transformer
        // compare as equal.
        const bool named = t.UID != 0;
        return Entry{kTrmTransformerRow, k / 2 + 1, {named, named, double(t.UID)}, t.UID};
    }
    return Entry{kTrmStartRow, k / 2 + 1, Masked(t.MSKA, t.MSKB, 1u, double(t.fStart)), t.UID};
}

// Every criterion of the record, in listing order.
template <class Visit>
void Walk(const QB3_FDZ& r, CSCFFile& scf, Visit&& visit) {
    const Layout layout(scf);
    for (int k = 0; k < layout.Count(); ++k) visit(EntryAt(r, layout, k));
}

// Holds states without texts, so that Merge can go through whole records cheaply.
std::vector<Entry> Entries(const QB3_FDZ& r, CSCFFile& scf) {
    std::vector<Entry> out;
    out.reserve(std::size_t(Layout(scf).Count()));
    Walk(r, scf, [&](const Entry& e) { out.push_back(e); });
    return out;
}

// printf's "%.3f" and "%.5f" of a value, made without printf (listing every criterion of a
// large record formats over a thousand values).
std::string Fixed(double value, int decimals) {
    // The largest double has 309 digits before the point; with sign, point and five decimals it
    // still fits, so the conversion's error code needs no check.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

// An empty result, from a missing channel or a blank name, makes Describe fall back to a numbered
// name.
std::string ChannelName(const CHNL_STRUCT* channel) { return channel ? FieldText(channel->szName) : std::string(); }

std::string TransformerName(CSCFFile& scf, DWORD id) {
    const UNIT1_STRUCT* unit = id != 0 ? scf.GetUnit1(id) : nullptr;
    return unit ? FieldText(unit->szName) : std::string();
}

// The texts of one criterion: its object's name, the unit and the value as the pages show it.
CriterionSetting Describe(const Entry& e, const QB3_FDZ& r, CSCFFile& scf) {
    CriterionSetting s;
    s.info = &Criteria()[e.row];
    s.index = e.index;
    s.state = e.state;
    s.transformerId = e.transformerId;
    // These stay 0 outside the AC section, where neither the unit nor the wording depends on them.
    BYTE dim = 0, code = 0;
    int decimals = 3;
    switch (s.info->section) {
    case Section::CR:
        s.objectName = GBK("控制参数");
        // Setting the text here keeps the general formatting below from adding three decimals to a
        // whole number.
        s.valueText = Format("%u", unsigned(r.nContFreq));
        break;
    case Section::FQ: s.objectName = GBK("频率"); break;
    case Section::AC: {
        const FDZ_AC_STRUCT& ac = r.AC[e.index - 1];
        dim = ac.Dim;
        code = ac.byCode;
        // The channel getters count from 0, the listing from 1.
        const CHNL_STRUCT* channel = scf.GetAChnl(e.index - 1);
        s.objectName = ChannelName(channel);
        if (s.objectName.empty()) s.objectName = Format(GBK("模拟量通道%d").c_str(), e.index);
        // The analog page shows small rated values with five decimals.
        if (channel && channel->dRated < 1) decimals = 5;
        break;
    }
    case Section::DG:
        s.objectName = ChannelName(scf.GetDChnl(e.index - 1));
        if (s.objectName.empty()) s.objectName = Format(GBK("开关量通道%d").c_str(), e.index);
        break;
    case Section::TRM:
        s.objectName = TransformerName(scf, e.transformerId);
        if (s.objectName.empty()) s.objectName = Format(GBK("第%d组主变").c_str(), e.index);
        // The transformer row shows a name instead of a number. An ID that the configuration
        // cannot resolve is shown as such, and ID 0 leaves the text empty.
        if (e.row == kTrmTransformerRow && e.transformerId != 0) {
            s.valueText = TransformerName(scf, e.transformerId);
            if (s.valueText.empty()) s.valueText = Format(GBK("未配置的变压器(ID %u)").c_str(), unsigned(e.transformerId));
        }
        break;
    }
    s.name = s.objectName + "  " + CriterionText(*s.info, code);
    s.unit = UnitSymbol(s.info->unit, dim);
    // Fills in only what the switch left empty. The transformer row is excluded, otherwise a group
    // without a transformer would read "0.000".
    if (s.valueText.empty() && s.state.value && e.row != kTrmTransformerRow)
        s.valueText = Fixed(*s.state.value, decimals);
    return s;
}

}  // namespace

std::vector<CriterionSetting> ListCriteria(const QB3_FDZ& record, CSCFFile& config) {
    std::vector<CriterionSetting> out;
    out.reserve(std::size_t(Layout(config).Count()));
    Walk(record, config, [&](const Entry& e) { out.push_back(Describe(e, record, config)); });
    return out;
}

// The inverse of EntryAt; the block offsets in the two must change together. Analog channel 3 with
// bit 2 gives 4 + 24 + 2 = 30. An index outside the configuration gives -1.
int CriterionPosition(CSCFFile& config, const CriterionInfo& info, int index) {
    const Layout l(config);
    switch (info.section) {
    case Section::CR: return index == 1 ? 0 : -1;
    case Section::FQ: return index == 1 ? 1 + info.bit : -1;
    case Section::AC: return index >= 1 && index <= l.analog ? 4 + 12 * (index - 1) + info.bit : -1;
    case Section::DG: return index >= 1 && index <= l.digital ? 4 + 12 * l.analog + index - 1 : -1;
    case Section::TRM:
        if (index < 1 || index > kTrmGroups) return -1;
        return 4 + 12 * l.analog + l.digital + 2 * (index - 1) + (info.bit < 0 ? 0 : 1);
    }
    return -1;
}

int CriterionCount(CSCFFile& config) { return Layout(config).Count(); }

// No result means that the index lies outside this configuration. A criterion whose mask bit is
// clear still returns a state, with available false.
std::optional<CriterionState> GetCriterion(const QB3_FDZ& record, CSCFFile& config, const CriterionInfo& info,
                                           int index) {
    const int k = CriterionPosition(config, info, index);
    if (k < 0) return std::nullopt;
    return EntryAt(record, Layout(config), k).state;
}

// Builds the texts of this one criterion only, without walking the listing.
std::optional<CriterionSetting> DescribeCriterion(const QB3_FDZ& record, CSCFFile& config, const CriterionInfo& info,
                                                 int index) {
    const int k = CriterionPosition(config, info, index);
    if (k < 0) return std::nullopt;
    return Describe(EntryAt(record, Layout(config), k), record, config);
}

// A file without a record or a configuration gives an empty list.
std::vector<CriterionSetting> ListCriteria(CQB3FDZFile& file) {
    const QB3_FDZ* r = file.FDZFile();
    CSCFFile* scf = file.SCFFile();
    if (!r || !scf) return {};
    return ListCriteria(*r, *scf);
}

// ------------------------------------------------------------------- writing one back

namespace {

// Refuses a missing, NaN or infinite value and one beyond the float range, so the narrowing below
// is well defined. The output is written only on success.
bool FloatValue(const std::optional<double>& v, float& out) {
    if (!v || !std::isfinite(*v) || std::fabs(*v) > double(FLT_MAX)) return false;
    out = static_cast<float>(*v);
    return true;
}

template <class Mask>
SetResult SetMasked(Mask mska, Mask& mskb, Mask bit, const CriterionState& state, float* field) {
    if (state.on && !(mska & bit)) return SetResult::NotAvailable;
    float value = 0;
    if (field && !FloatValue(state.value, value)) return SetResult::InvalidValue;
    if (field) *field = value;
    mskb = static_cast<Mask>(state.on ? (mskb | bit) : (mskb & ~bit));
    return SetResult::Done;
}

}  // namespace

SetResult SetCriterion(CQB3FDZFile& file, const CriterionInfo& info, int index, const CriterionState& state) {
    QB3_FDZ* r = file.FDZFile();
    CSCFFile* scf = file.SCFFile();
    if (!r || !scf || FindCriterion(info.section, info.key) != &info) return SetResult::UnknownCriterion;
    switch (info.section) {
    case Section::CR: {
        if (index != 1) return SetResult::UnknownCriterion;
        const std::optional<double>& v = state.value;
        if (!v || !(*v >= 0 && *v <= 4294967295.0) || std::floor(*v) != *v) return SetResult::InvalidValue;
        r->nContFreq = static_cast<DWORD>(*v);
        return SetResult::Done;
    }
    case Section::FQ: {
        if (index != 1) return SetResult::UnknownCriterion;
        float* fields[3] = {&r->FQ_Rate, &r->FQ_High, &r->FQ_Low};
        return SetMasked<WORD>(r->FQ_MSKA, r->FQ_MSKB, WORD(1u << info.bit), state, fields[info.bit]);
    }
    case Section::AC: {
        if (index < 1 || index > AcCount(*scf)) return SetResult::UnknownCriterion;
        FDZ_AC_STRUCT& ac = r->AC[index - 1];
        return SetMasked<WORD>(ac.MSKA, ac.MSKB, WORD(1u << info.bit), state, &ac.fVal[info.bit]);
    }
    case Section::DG: {
        if (index < 1 || index > DgChannelCount(*scf)) return SetResult::UnknownCriterion;
        FDZ_DG_STRUCT& dg = r->DG[(index - 1) / 32];
        const DWORD bit = DWORD{1} << ((index - 1) % 32);
        const SetResult done = SetMasked<DWORD>(dg.MSKA, dg.MSKB, bit, state, nullptr);
        if (done == SetResult::Done) dg.MSKC = dg.MSKB;   // the two masks are kept equal
        return done;
    }
    case Section::TRM: {
        if (index < 1 || index > kTrmGroups) return SetResult::UnknownCriterion;
        QB3C_FDZ_TRM_Id& t = r->Trm_Id[index - 1];
        if (info.bit == 0) return SetMasked<WORD>(t.MSKA, t.MSKB, WORD(1), state, &t.fStart);
        const std::optional<double>& v = state.value;
        if (!v || !(*v >= 0 && *v <= 4294967295.0) || std::floor(*v) != *v) return SetResult::InvalidValue;
        const DWORD id = static_cast<DWORD>(*v);
        if (id == t.UID) return SetResult::Done;
        if (id == 0) {
            CSCFFile::BlankTrmId(&t);
            return SetResult::Done;
        }
        const UNIT1_STRUCT* unit = scf->GetUnit1(id);
        if (!unit || unit->type1 != 3) return SetResult::InvalidValue;
        file.InitTrm_Id(index - 1, id);
        return SetResult::Done;
    }
    }
    return SetResult::UnknownCriterion;
}

// ---------------------------------------------------------------------- the comparison

namespace {

// A value present on one side only is a difference, while two missing values or two NaNs are
// equal.
bool ValuesDiffer(const std::optional<double>& a, const std::optional<double>& b, double tolerance) {
    if (a.has_value() != b.has_value()) return true;
    if (!a) return false;
    const double x = *a, y = *b;
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) != std::isnan(y);
    // With a tolerance of 0.01, 5.000 and 5.005 agree. A tolerance of zero or less goes on to the
    // exact test.
    if (tolerance > 0) return !(std::fabs(x - y) <= tolerance);
    // Exact: the same stored bits (a float widens to a double without loss, so -0 and 0 differ).
    return std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(y);
}

// Order of the listing: section, index, then the table.
bool Before(const Entry& a, const Entry& b) {
    // This relies on Section's numeric order being that of the listing: CR, FQ, AC, DG, TRM.
    const int sa = int(Criteria()[a.row].section), sb = int(Criteria()[b.row].section);
    if (sa != sb) return sa < sb;
    // The index goes before the row: all twelve criteria of channel 1 come before the first of
    // channel 2.
    if (a.index != b.index) return a.index < b.index;
    return a.row < b.row;
}

// Merges two listings (each in listing order) and calls differ(a, b) for each criterion
// whose sides differ; a side that one listing lacks is null.
template <class E, class Key, class Differ>
void Merge(const std::vector<E>& a, const std::vector<E>& b, Key key, double tolerance, Differ&& differ) {
    // Stands in for the side that a listing lacks. A criterion found in one listing is thus
    // reported only if it is available there.
    static const CriterionState kAbsent;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const E* x = i < a.size() ? &a[i] : nullptr;
        const E* y = j < b.size() ? &b[j] : nullptr;
        // When neither comes before the other, the keys are equal and the two form a pair. If only
        // b has analog channel 9, its entries come out alone before the DG entries are paired.
        if (x && y && !Before(key(*x), key(*y)) && !Before(key(*y), key(*x))) {
            if (StatesDiffer(x->state, y->state, tolerance)) differ(x, y);
            ++i, ++j;
        } else if (x && (!y || Before(key(*x), key(*y)))) {
            if (StatesDiffer(x->state, kAbsent, tolerance)) differ(x, nullptr);
            ++i;
        } else {
            if (StatesDiffer(kAbsent, y->state, tolerance)) differ(nullptr, y);
            ++j;
        }
    }
}

// A side that one file lacks: unavailable, off, without a value, named like the other.
CriterionSetting Absent(const CriterionSetting& other) {
    CriterionSetting s;
    s.info = other.info;
    s.index = other.index;
    s.objectName = other.objectName;
    s.name = other.name;
    s.unit = other.unit;
    return s;
}

CriterionDifference MakeDifference(std::optional<CriterionSetting> a, std::optional<CriterionSetting> b) {
    // At least one side must be given, since the missing one takes its name and unit from the
    // other.
    if (!a) a = Absent(*b);
    if (!b) b = Absent(*a);
    CriterionDifference d;
    d.info = a->info;
    d.index = a->index;
    d.objectName = a->objectName;
    d.name = a->name;
    d.unit = a->unit;
    // The moves come last, because the shared fields above are copied out of a.
    d.a = std::move(*a);
    d.b = std::move(*b);
    return d;
}

// The row is recovered by pointer subtraction, so info must point into Criteria(). The state stays
// empty because ordering does not read it.
Entry KeyOf(const CriterionSetting& s) { return Entry{int(s.info - Criteria().data()), s.index, {}, 0}; }

}  // namespace

// Two unavailable criteria are equal whatever their switches and values hold; otherwise
// availability, switch and value must all agree.
bool StatesDiffer(const CriterionState& a, const CriterionState& b, double tolerance) {
    if (!a.available && !b.available) return false;
    return a.available != b.available || a.on != b.on || ValuesDiffer(a.value, b.value, tolerance);
}

// Works on finished listings without their configurations; both must be in listing order, as
// ListCriteria returns them.
std::vector<CriterionDifference> CompareCriteria(const std::vector<CriterionSetting>& a,
                                                 const std::vector<CriterionSetting>& b, double tolerance) {
    std::vector<CriterionDifference> out;
    auto copy = [](const CriterionSetting* s) { return s ? std::optional(*s) : std::nullopt; };
    Merge(a, b, KeyOf, tolerance,
          [&](const CriterionSetting* x, const CriterionSetting* y) { out.push_back(MakeDifference(copy(x), copy(y))); });
    return out;
}

namespace {

// Calls differ(k) for each position k of the listing whose sides differ between two records
// of one layout, in listing order, building no text: most criteria of two records agree.
template <class Differ>
void ForEachDiffering(const QB3_FDZ& ra, const QB3_FDZ& rb, const Layout& l, double tolerance, Differ&& differ) {
    for (int k = 0; k < l.Count(); ++k) {
        // A channel whose masks and thresholds are the same bytes in both has nothing to say.
        const int ac = k - 4;
        // Tested only at the first of a channel's twelve positions. Differing bytes do not settle
        // the matter, since the tolerance may still cover them, so the positions are then compared
        // one by one.
        if (ac >= 0 && ac < 12 * l.analog && ac % 12 == 0) {
            const FDZ_AC_STRUCT& x = ra.AC[ac / 12];
            const FDZ_AC_STRUCT& y = rb.AC[ac / 12];
            if (x.MSKA == y.MSKA && x.MSKB == y.MSKB && std::memcmp(x.fVal, y.fVal, sizeof x.fVal) == 0) {
                // Together with the loop's own step this moves on twelve positions: from 16, the
                // start of channel 2, to 28, the start of channel 3.
                k += 11;
                continue;
            }
        }
        if (StatesDiffer(EntryAt(ra, l, k).state, EntryAt(rb, l, k).state, tolerance)) differ(k);
    }
}

// The differences of two records whose listings pair up one to one: the differing positions
// come first, so that the differences, each a handful of texts, are built in place.
std::vector<CriterionDifference> ComparePaired(const QB3_FDZ& ra, CSCFFile& ca, const QB3_FDZ& rb, CSCFFile& cb,
                                               const Layout& l, double tolerance) {
    std::vector<int> differing;
    ForEachDiffering(ra, rb, l, tolerance, [&](int k) { differing.push_back(k); });
    std::vector<CriterionDifference> out;
    out.reserve(differing.size());
    for (const int k : differing)
        out.push_back(MakeDifference(Describe(EntryAt(ra, l, k), ra, ca), Describe(EntryAt(rb, l, k), rb, cb)));
    return out;
}

}  // namespace

std::vector<CriterionDifference> CompareCriteria(CQB3FDZFile& a, CQB3FDZFile& b, double tolerance) {
    const QB3_FDZ* ra = a.FDZFile();
    const QB3_FDZ* rb = b.FDZFile();
    CSCFFile* ca = a.SCFFile();
    CSCFFile* cb = b.SCFFile();
    // An empty result therefore means either no differences or a file without a record or
    // configuration.
    if (!ra || !rb || !ca || !cb) return {};
    const Layout la(*ca), lb(*cb);
    // With unequal channel counts the same position would mean different criteria, so those
    // listings are merged by key instead.
    if (la == lb) return ComparePaired(*ra, *ca, *rb, *cb, la, tolerance);
    std::vector<CriterionDifference> out;
    const std::vector<Entry> ea = Entries(*ra, *ca), eb = Entries(*rb, *cb);
    Merge(ea, eb, [](const Entry& e) { return e; }, tolerance, [&](const Entry* x, const Entry* y) {
        out.push_back(MakeDifference(x ? std::optional(Describe(*x, *ra, *ca)) : std::nullopt,
                                     y ? std::optional(Describe(*y, *rb, *cb)) : std::nullopt));
    });
    return out;
}

// Both records are read with the one configuration, so their positions always pair up.
std::vector<CriterionDifference> CompareCriteria(const QB3_FDZ& a, const QB3_FDZ& b, CSCFFile& config,
                                                 double tolerance) {
    return ComparePaired(a, config, b, config, Layout(config), tolerance);
}

// Uses the same walk as the record comparison, so the count equals the length of its result, but
// no texts are built.
int CountDifferences(const QB3_FDZ& a, const QB3_FDZ& b, CSCFFile& config, double tolerance) {
    int n = 0;
    ForEachDiffering(a, b, Layout(config), tolerance, [&](int) { ++n; });
    return n;
}

std::vector<NameDifference> CompareChannelNames(CSCFFile& a, CSCFFile& b) {
    std::vector<NameDifference> out;
    auto compare = [&](Section section, int countA, int countB, CHNL_STRUCT* (CSCFFile::*get)(int)) {
        // Runs to the larger count. A side past its own count stays without a name, which differs
        // from an existing channel with a blank name: with 8 and 10 channels, 9 and 10 are both
        // reported.
        for (int i = 0; i < std::max(countA, countB); ++i) {
            std::optional<std::string> na, nb;
            if (i < countA) na = ChannelName((a.*get)(i));
            if (i < countB) nb = ChannelName((b.*get)(i));
            if (na != nb) out.push_back({section, i + 1, na, nb});
        }
    };
    compare(Section::AC, AcCount(a), AcCount(b), &CSCFFile::GetAChnl);
    compare(Section::DG, DgChannelCount(a), DgChannelCount(b), &CSCFFile::GetDChnl);
    return out;
}

// ------------------------------------------------------------------------ text forms

std::string ExactValueText(const CriterionInfo& info, double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // These two values are stored as DWORDs. They are printed whole, because a float would round
    // an ID such as 16777217.
    const bool whole = info.section == Section::CR || (info.section == Section::TRM && info.bit < 0);
    char text[64];
    if (whole) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Stored as a float: the shortest text that reads back as the same float.
    const float f = static_cast<float>(value);
    // Nine significant digits are enough for any float to read back unchanged. 0.1 already stops
    // at one digit instead of showing 0.100000001.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(f));
        // Comparing bits rather than values keeps the sign of a negative zero.
        if (std::bit_cast<std::uint32_t>(std::strtof(text, nullptr)) == std::bit_cast<std::uint32_t>(f)) break;
    }
    return text;
}

namespace {

const std::string& OnText(bool on) { return on ? GBK("投入") : GBK("退出"); }

// The sampling frequency and the choice of transformer have no switch of their own; their on flag
// is fixed or follows the UID.
bool ShowsOnOff(const CriterionInfo& info) {
    return info.section != Section::CR && !(info.section == Section::TRM && info.bit < 0);
}

std::string ValueWithUnit(const CriterionSetting& s, bool exact) {
    // In exact form a transformer reads as its ID, which tells two apart that bear the same name.
    const std::string number = exact && s.state.value ? ExactValueText(*s.info, *s.state.value) : s.valueText;
    if (s.info->section == Section::TRM && s.info->bit < 0) return number;   // a transformer's name
    return number + UnitSuffix(s.unit);
}

}  // namespace

std::string FormatState(const CriterionSetting& side) {
    // The cross stands alone: a stored value or switch of an unavailable criterion is not shown.
    if (!side.state.available) return GBK("×");
    std::string text;
    if (side.state.value) text = ValueWithUnit(side, false);
    // A digital channel has no value, so its switch text stands without a leading blank.
    if (ShowsOnOff(*side.info)) text += (text.empty() ? "" : " ") + OnText(side.state.on);
    return text;
}

std::string FormatDifference(const CriterionDifference& d) {
    const CriterionSetting& a = d.a;
    const CriterionSetting& b = d.b;
    std::string from, to;
    // When only one side is available, both are written as whole states, one of them a cross.
    if (a.state.available != b.state.available) {
        from = FormatState(a);
        to = FormatState(b);
    } else {
        // The comparison is exact because the difference does not carry the tolerance it was found
        // with; a small change of value is thus also shown beside a changed switch.
        const bool valueDiffers = ValuesDiffer(a.state.value, b.state.value, 0.0);
        if (valueDiffers && a.state.value && b.state.value) {
            // Two values that differ must not read alike.
            const bool exact = ValueWithUnit(a, false) == ValueWithUnit(b, false);
            // 1.0001 and 1.0002 both read "1.000" with three decimals, so in such a case both
            // sides switch to the exact text.
            from = ValueWithUnit(a, exact);
            to = ValueWithUnit(b, exact);
        }
        if (a.state.on != b.state.on && ShowsOnOff(*d.info)) {
            from += (from.empty() ? "" : " ") + OnText(a.state.on);
            to += (to.empty() ? "" : " ") + OnText(b.state.on);
        }
        // Reached, for example, when one side has no value and the switches agree; whole states
        // then keep the line from showing an arrow between blanks.
        if (from.empty() && to.empty()) {
            from = FormatState(a);
            to = FormatState(b);
        }
    }
    return d.name + "  " + from + GBK(" → ") + to;
}

std::string FormatNameDifference(const NameDifference& d) {
    // Stands for a channel that one side lacks; an existing channel without a name prints as
    // blank.
    const std::string& none = GBK("〈无〉");
    const std::string& kind = d.section == Section::AC ? GBK("模拟量通道") : GBK("开关量通道");
    return Format(GBK("%s %d 名称不同：%s → %s").c_str(), kind.c_str(), d.index, d.a ? d.a->c_str() : none.c_str(),
                  d.b ? d.b->c_str() : none.c_str());
}

}  // namespace qb3fdz
