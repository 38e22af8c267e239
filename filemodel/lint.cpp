// The check of a settings record against its station: each rule is one entry of a table
// (key, description, check), so that a new rule is one more entry.
#include <qb3fdz/lint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "filemodel/fdzcheck.h"

namespace qb3fdz {

namespace {

constexpr int kAcEntries = 96;
constexpr int kChangeBit = 0, kRmsHighBit = 1, kRmsLowBit = 2;
// The positive- and negative-sequence criteria live on the phase-A entry of a group alone.
constexpr unsigned kSequenceBits = 0x00E0;

// What a rule sees: the record, its configuration, and where its findings go.
class Context {
public:
    Context(const QB3_FDZ& record, CSCFFile& config)
        : r(record), scf(config), channels(std::min<int>(config.GetHead()->wAChnlCount, kAcEntries)) {}

    const QB3_FDZ& r;
    CSCFFile& scf;
    const int channels;

    bool Available(int ch, int bit) const { return (r.AC[ch].MSKA >> bit) & 1; }
    bool On(int ch, int bit) const { return Available(ch, bit) && ((r.AC[ch].MSKB >> bit) & 1); }
    float Value(int ch, int bit) const { return r.AC[ch].fVal[bit]; }
    // Whether an analog criterion's threshold is in volts or amperes on this channel.
    bool VoltsOrAmperes(int ch, int bit) const {
        const BYTE dim = r.AC[ch].Dim & 0x0F;
        return AcCriterion(bit)->unit == UnitKind::VoltOrAmpere && dim >= 1 && dim <= 5;
    }
    // The measuring range of a channel in use, or 0 where there is none to check against.
    double Range(int ch) const {
        const CHNL_STRUCT* channel = scf.GetAChnl(ch);
        if (!channel || !channel->bUsed || !std::isfinite(channel->dRange) || channel->dRange <= 0) return 0;
        return channel->dRange;
    }

    CriterionSetting Describe(const CriterionInfo& info, int index) const {
        std::optional<CriterionSetting> s = DescribeCriterion(r, scf, info, index);
        return s ? *s : CriterionSetting{};
    }
    // "Ⅰ母Ua 的 高越限", the start of most messages.
    std::string Subject(const CriterionSetting& s) const {
        const BYTE code = s.info->section == Section::AC ? r.AC[s.index - 1].byCode : 0;
        return Format(GBK("%s 的 %s").c_str(), s.objectName.c_str(), CriterionText(*s.info, code).c_str());
    }
    std::string ValueText(const CriterionSetting& s) const { return s.valueText + UnitSuffix(s.unit); }
    std::string Number(double value, const char* format, const std::string& unit) const {
        return Format(format, value) + UnitSuffix(unit);
    }

    void Emit(const CriterionInfo& info, int index, std::string message) {
        found.push_back({rule, &info, index, std::move(message)});
    }

    struct Found {
        int rule;
        const CriterionInfo* info;
        int index;
        std::string message;
    };
    std::vector<Found> found;
    int rule = 0;   // the rule being run
};

// --------------------------------------------------------------------------- the rules

// A switched-on threshold above the measuring range can never be reached.
void AboveRange(Context& c) {
    for (int ch = 0; ch < c.channels; ++ch) {
        const double range = c.Range(ch);
        if (range <= 0) continue;
        for (int bit : {kChangeBit, kRmsHighBit, 5, 7}) {
            if (!c.On(ch, bit) || !c.VoltsOrAmperes(ch, bit)) continue;
            const float value = c.Value(ch, bit);
            if (!std::isfinite(value) || !(double(value) > range)) continue;
            const CriterionSetting s = c.Describe(*AcCriterion(bit), ch + 1);
            c.Emit(*s.info, ch + 1,
                   Format(GBK("%s 定值 %s 超过通道量程 %s，永远不会启动。").c_str(), c.Subject(s).c_str(),
                          c.ValueText(s).c_str(), c.Number(range, "%.3f", s.unit).c_str()));
        }
    }
}

// A threshold finer than one step of the sample code sits in the quantisation noise.
void BelowResolution(Context& c) {
    const DWORD full = c.scf.GetHead()->dwADFull;
    if (full == 0) return;
    for (int ch = 0; ch < c.channels; ++ch) {
        const double range = c.Range(ch);
        if (range <= 0) continue;
        const double step = range * std::sqrt(2.0) / double(full);
        for (int bit = 0; bit < 12; ++bit) {
            if (!c.On(ch, bit) || !c.VoltsOrAmperes(ch, bit)) continue;
            const float value = c.Value(ch, bit);
            if (!std::isfinite(value) || !(double(value) < step)) continue;
            const CriterionSetting s = c.Describe(*AcCriterion(bit), ch + 1);
            c.Emit(*s.info, ch + 1,
                   Format(GBK("%s 定值 %s 小于通道的测量分辨率 %s（量程 %.3f×√2÷满量程码 %u），会因量化噪声误启动。")
                              .c_str(),
                          c.Subject(s).c_str(), c.ValueText(s).c_str(), c.Number(step, "%.5f", s.unit).c_str(),
                          range, unsigned(full)));
        }
    }
}

// An r.m.s. low limit at or above the high limit of the same channel.
void LowAboveHigh(Context& c) {
    for (int ch = 0; ch < c.channels; ++ch) {
        if (!c.On(ch, kRmsLowBit) || !c.On(ch, kRmsHighBit)) continue;
        const float low = c.Value(ch, kRmsLowBit), high = c.Value(ch, kRmsHighBit);
        if (!(low >= high)) continue;
        const CriterionSetting l = c.Describe(*AcCriterion(kRmsLowBit), ch + 1);
        const CriterionSetting h = c.Describe(*AcCriterion(kRmsHighBit), ch + 1);
        c.Emit(*l.info, ch + 1,
               Format(GBK("%s 定值 %s 不低于 %s 定值 %s。").c_str(), c.Subject(l).c_str(), c.ValueText(l).c_str(),
                      AcCriterion(kRmsHighBit)->pageText.c_str(), c.ValueText(h).c_str()));
    }
}

// The phases of one three-phase group (phase A, B and C channels of one secondary unit)
// set apart: a different on/off state, or, all three on, a different threshold.
// The three-phase groups: the phase-A, B and C channels of one AC voltage or current
// unit, as GetABCN_OnPtCt finds them (the first channel of a phase wins), in one pass over
// the channels instead of one per secondary unit.
std::vector<std::array<int, 3>> PhaseGroups(const Context& c) {
    struct Group {
        DWORD unit2;
        int base;   // measurement code of phase A: 1 "Ua" or 5 "Ia"
        std::array<int, 3> ch;
    };
    std::vector<Group> groups;
    for (int i = 0; i < c.channels; ++i) {
        const CHNL_STRUCT* channel = c.scf.GetAChnl(i);
        if (!channel || !channel->bUsed || channel->dwUnit2 == 0) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.unit2 == channel->dwUnit2; });
        if (g == groups.end()) {
            const UNIT2_STRUCT* unit = c.scf.GetUnit2(channel->dwUnit2);
            if (!unit || (unit->type != 1 && unit->type != 2)) continue;
            groups.push_back({channel->dwUnit2, unit->type == 1 ? 1 : 5, {-1, -1, -1}});
            g = groups.end() - 1;
        }
        const int phase = int(channel->byCode) - g->base;
        if (phase >= 0 && phase < 3 && g->ch[phase] < 0) g->ch[phase] = i;
    }
    std::vector<std::array<int, 3>> out;
    for (const Group& g : groups)
        if (g.ch[0] >= 0 && g.ch[1] >= 0 && g.ch[2] >= 0) out.push_back(g.ch);
    return out;
}

// The phases of one three-phase group set apart: a different on/off state, or, all three
// on, a different threshold.
void PhaseMismatch(Context& c) {
    for (const std::array<int, 3>& ch : PhaseGroups(c)) {
        for (int bit = 0; bit < 12; ++bit) {
            if ((kSequenceBits >> bit) & 1) continue;
            if (!c.Available(ch[0], bit) || !c.Available(ch[1], bit) || !c.Available(ch[2], bit)) continue;
            // odd[k]: phase k differs from the other two.
            bool odd[3] = {false, false, false};
            const bool on[3] = {c.On(ch[0], bit), c.On(ch[1], bit), c.On(ch[2], bit)};
            if (on[0] != on[1] || on[1] != on[2]) {
                for (int k = 0; k < 3; ++k) odd[k] = on[k] != on[(k + 1) % 3] && on[k] != on[(k + 2) % 3];
            } else if (on[0]) {
                const float v[3] = {c.Value(ch[0], bit), c.Value(ch[1], bit), c.Value(ch[2], bit)};
                if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) continue;
                for (int k = 0; k < 3; ++k) odd[k] = v[k] != v[(k + 1) % 3] && v[k] != v[(k + 2) % 3];
            }
            const int oddCount = odd[0] + odd[1] + odd[2];
            if (oddCount == 0) continue;
            CriterionSetting s[3];
            for (int k = 0; k < 3; ++k) s[k] = c.Describe(*AcCriterion(bit), ch[k] + 1);
            const std::string phases =
                Format(GBK("%s %s，%s %s，%s %s").c_str(), s[0].objectName.c_str(), FormatState(s[0]).c_str(),
                       s[1].objectName.c_str(), FormatState(s[1]).c_str(), s[2].objectName.c_str(),
                       FormatState(s[2]).c_str());
            for (int k = 0; k < 3; ++k) {
                if (!odd[k]) continue;
                const std::string& form =
                    oddCount == 1 ? GBK("%s 与同组其他两相不同（%s）。") : GBK("%s 三相互不相同（%s）。");
                c.Emit(*s[k].info, ch[k] + 1, Format(form.c_str(), c.Subject(s[k]).c_str(), phases.c_str()));
            }
        }
    }
}

// A NaN or infinite threshold of a criterion the recorder offers (the check that the tools
// and the window refuse such a record by).
void NonFinite(Context& c) {
    for (const NonFiniteThreshold& t : NonFiniteThresholds(c.r)) {
        const CriterionInfo* info = nullptr;
        int index = 1;
        switch (t.section) {
        case NonFiniteThreshold::Frequency:
            info = FqCriterion(t.criterion);
            break;
        case NonFiniteThreshold::Analog:
            if (t.index >= c.channels) continue;   // no channel of the configuration
            info = AcCriterion(t.criterion);
            index = t.index + 1;
            break;
        case NonFiniteThreshold::Transformer:
            info = FindCriterion(Section::TRM, "start");
            index = t.index + 1;
            break;
        }
        if (!info) continue;
        const CriterionSetting s = c.Describe(*info, index);
        c.Emit(*info, index,
               Format(GBK("%s 定值不是有限数（%s）。").c_str(), c.Subject(s).c_str(),
                      ExactValueText(*info, t.value).c_str()));
    }
}

struct RuleEntry {
    const char* key;
    const char* description;   // UTF-8 here; LintRules() holds GBK
    void (*check)(Context&);
};

constexpr RuleEntry kRules[] = {
    {"above_range", "投入的电压、电流定值高于通道量程，永远不会启动", AboveRange},
    {"below_resolution", "投入的电压、电流定值小于通道的测量分辨率，会因量化噪声误启动", BelowResolution},
    {"low_above_high", "有效值低越限定值不低于同一通道的高越限定值", LowAboveHigh},
    {"phase_mismatch", "同一三相组的某一相与其他两相的投退或定值不同", PhaseMismatch},
    {"non_finite", "定值不是有限数（NaN 或无穷大）", NonFinite},
};

}  // namespace

const std::vector<LintRule>& LintRules() {
    static const std::vector<LintRule> rules = [] {
        std::vector<LintRule> out;
        for (const RuleEntry& e : kRules) out.push_back({e.key, Utf8ToGbk(e.description)});
        return out;
    }();
    return rules;
}

std::vector<LintFinding> LintSettings(const QB3_FDZ& record, CSCFFile& config) {
    if (!config.GetHead()) return {};
    Context c(record, config);
    for (const RuleEntry& e : kRules) {
        e.check(c);
        ++c.rule;
    }
    const CriterionInfo* table = Criteria().data();
    std::stable_sort(c.found.begin(), c.found.end(), [table](const Context::Found& a, const Context::Found& b) {
        return std::tuple(int(a.info->section), a.index, a.info - table, a.rule) <
               std::tuple(int(b.info->section), b.index, b.info - table, b.rule);
    });
    std::vector<LintFinding> out;
    out.reserve(c.found.size());
    for (Context::Found& f : c.found) {
        std::optional<CriterionSetting> s = DescribeCriterion(record, config, *f.info, f.index);
        out.push_back({kRules[f.rule].key, f.info, f.index, s ? s->name : std::string(), std::move(f.message)});
    }
    return out;
}

std::vector<LintFinding> LintSettings(CQB3FDZFile& file) {
    const QB3_FDZ* r = file.FDZFile();
    CSCFFile* scf = file.SCFFile();
    if (!r || !scf) return {};
    return LintSettings(*r, *scf);
}

}  // namespace qb3fdz
