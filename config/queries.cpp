// Queries of CSCFFile over a loaded configuration: counts, lookups, unit edits, channel
// lists, conversion factors, comparisons and the per-DSP check rules. No file is touched.
#include <qb3fdz/scffile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <qb3fdz/text.h>

#include "config/cursor.h"
#include "config/scf_internal.h"

namespace {

// An analog DSP's 16 channels also form four groups of four, the numbering that GetChnlGroupType
// and CanCheckCurErr use: DSP 2 starts at record 32 and has the groups 8 to 11.
constexpr int kAChnlsPerDsp = 16;

// Stores a unit text; a whole new string is moved in (assigning a literal in place makes
// g++ 12 report a false overlap).
void SetText(std::string* out, const char* text) { *out = std::string(text); }

// Two doubles match when their difference, scaled by 1000, is not above 0.
bool Match(double x, double y) { return std::fabs(x - y) * 1000.0 <= 0.0; }

bool InUse(const CHNL_STRUCT& c) { return c.bUsed != 0; }

// Bit number of a code relative to a base, taken modulo 32.
DWORD CodeBit(BYTE code, int base) { return DWORD{1} << (static_cast<unsigned>(code - base) & 31u); }

// Per-unit accumulator of the check rules; a DSP holds at most 16 channels, so a linear
// search over a handful of entries is all that is needed.
struct UnitMasks {
    // ID of the primary unit that the entry stands for.
    DWORD id = 0;
    // The secondary unit's byPos in the transformer check; the generator checks leave it 0, so a
    // generator has one entry whatever positions its channels sit on.
    BYTE side = 0;
    // Bit n is set once a voltage channel with code n + 1 was seen; amps does the same for current
    // channels with code n + 5.
    DWORD volts = 0;
    DWORD amps = 0;
    // Number of excitation voltage channels (byType 3 at byPos 5) seen so far.
    int count = 0;
};

// Finds the entry for a unit and side or appends an empty one. The reference holds until the next
// call, because an append may move the vector; callers finish with it inside one loop step.
UnitMasks& MasksOf(std::vector<UnitMasks>& all, DWORD id, BYTE side = 0) {
    for (UnitMasks& m : all)
        if (m.id == id && m.side == side) return m;
    all.push_back(UnitMasks{id, side});
    return all.back();
}

// Whether a generator has a voltage and a current channel of a common phase among the
// channels [first, last); with exciter, it also needs a DC voltage channel at its
// excitation position (byPos 5) among them.
// The units are found through indexes built once for the DSP's channels (the lists may hold
// thousands of units, a search per channel would walk them all each time).
bool GeneratorHasPhasePair(const std::vector<UNIT1_STRUCT>& units1, const std::vector<UNIT2_STRUCT>& units2,
                           const CHNL_STRUCT* first, const CHNL_STRUCT* last, bool exciter) {
    const qb3fdz::config::IdIndex primaries(units1), secondaries(units2);
    std::vector<UnitMasks> gens;
    for (const CHNL_STRUCT* c = first; c != last; ++c) {
        // A negative position means the ID has no record; a channel with a broken link at either
        // step is passed over and does not fail the check.
        const long s = secondaries.Find(c->dwUnit2);
        if (s < 0) continue;
        const UNIT2_STRUCT* u2 = &units2[static_cast<std::size_t>(s)];
        const long p = primaries.Find(u2->dwUnit1);
        if (p < 0) continue;
        const UNIT1_STRUCT* u1 = &units1[static_cast<std::size_t>(p)];
        if (u1->type1 != 4) continue;
        UnitMasks& m = MasksOf(gens, u1->ID);
        // The two bases put equal phases on equal bits: voltage code 2 and current code 6 both
        // give bit 1, so volts & amps is nonzero exactly when some bit was set from both sides.
        if (c->byType == 1) m.volts |= CodeBit(c->byCode, 1);
        else if (c->byType == 2) m.amps |= CodeBit(c->byCode, 5);
        else if (exciter && c->byType == 3 && u2->byPos == 5) ++m.count;
        // Tested after every channel that reaches a generator, so the order of voltage, current
        // and excitation channels does not matter. They must meet in one entry: a voltage of one
        // generator and a current of another do not pair.
        if ((!exciter || m.count > 0) && (m.volts & m.amps) != 0) return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------ counts and direct access

QB2FSCF_HEAD* CSCFFile::GetHead() { return &m_head; }
const QB2FSCF_HEAD* CSCFFile::GetHead() const { return &m_head; }
WORD CSCFFile::GetRType() const { return m_head.RType; }

// Selectors 3 and 4 answer with the head's channel counts, which can differ from the number of
// stored records; 1, 2 and 12 answer with list sizes. An unknown selector gives 0.
WORD CSCFFile::GetCount(int what) const {
    switch (what) {
    case 1: return static_cast<WORD>(m_units1.size());
    case 2: return static_cast<WORD>(m_units2.size());
    case 3: return m_head.wAChnlCount;
    case 4: return m_head.wDChnlCount;
    case 5: return m_head.wDSPCount;
    // Selectors 6 to 9 count the secondary units of type 1 to 4, so 7 counts those of type 2.
    case 6: case 7: case 8: case 9: {
        WORD n = 0;
        for (const UNIT2_STRUCT& u : m_units2)
            if (u.type == what - 5) ++n;
        return n;
    }
    case 10: return m_head.byADSP;
    case 11: return m_head.byDDSP;
    case 12: return static_cast<WORD>(m_map.size());
    default: return 0;
    }
}

// Gives the first element of a list, to be cast by the caller according to the selector, or null
// for an empty list. The selectors mean the same lists as in GetCount; those that name a plain
// number there give null here.
void* CSCFFile::GetUnit(int what) {
    switch (what) {
    case 1: return m_units1.empty() ? nullptr : m_units1.data();
    case 2: return m_units2.empty() ? nullptr : m_units2.data();
    case 3: return m_achnls.empty() ? nullptr : m_achnls.data();
    case 4: return m_dchnls.empty() ? nullptr : m_dchnls.data();
    case 12: return m_map.empty() ? nullptr : m_map.data();
    default: return nullptr;
    }
}

// ID 0 means "no unit": it never finds a record, even one that a file stored with ID 0,
// so an unassigned reference (a channel's dwUnit2 of 0) cannot link to such a record.
int CSCFFile::FindUnit(int kind, DWORD id) const {
    if (id == 0) return -1;
    if (kind == 1) {
        for (std::size_t i = 0; i < m_units1.size(); ++i)
            if (m_units1[i].ID == id) return static_cast<int>(i);
    } else if (kind == 2) {
        for (std::size_t i = 0; i < m_units2.size(); ++i)
            if (m_units2[i].ID == id) return static_cast<int>(i);
    }
    return -1;
}

// The pointer goes straight into the list, so edits through it change the configuration. Adding or
// removing a primary unit can make it invalid; look the unit up again after SaveUnit or
// RemoveUnit.
UNIT1_STRUCT* CSCFFile::GetUnit1(DWORD id) {
    const int i = FindUnit(1, id);
    return i < 0 ? nullptr : &m_units1[i];
}

UNIT2_STRUCT* CSCFFile::GetUnit2(DWORD id) {
    const int i = FindUnit(2, id);
    return i < 0 ? nullptr : &m_units2[i];
}

BOOL CSCFFile::GetUnit(DWORD id, UNIT1_STRUCT& out) {
    // On failure out is left untouched, so callers must test the result before reading it.
    const UNIT1_STRUCT* u = GetUnit1(id);
    if (!u) return 0;
    std::memcpy(&out, u, sizeof out);
    return 1;
}

BOOL CSCFFile::GetUnit(DWORD id, UNIT2_STRUCT& out) {
    const UNIT2_STRUCT* u = GetUnit2(id);
    if (!u) return 0;
    std::memcpy(&out, u, sizeof out);
    return 1;
}

// An index has to pass both the head's count and the list's size, since the two need not agree.
// Records beyond the head's count give null here, though the DSP checks at the end read such
// records directly from the list.
CHNL_STRUCT* CSCFFile::GetAChnl(int index) {
    if (index < 0 || index >= m_head.wAChnlCount || static_cast<std::size_t>(index) >= m_achnls.size())
        return nullptr;
    return &m_achnls[index];
}

CHNL_STRUCT* CSCFFile::GetDChnl(int index) {
    if (index < 0 || index >= m_head.wDChnlCount || static_cast<std::size_t>(index) >= m_dchnls.size())
        return nullptr;
    return &m_dchnls[index];
}

BOOL CSCFFile::SetAChnl(int index, const CHNL_STRUCT* source) {
    CHNL_STRUCT* c = GetAChnl(index);
    if (!c || !source) return 0;
    // memmove, because source may be the very record being set, for example a pointer obtained
    // from GetAChnl.
    std::memmove(c, source, sizeof *c);
    return 1;
}

BOOL CSCFFile::SetDChnl(int index, const CHNL_STRUCT* source) {
    CHNL_STRUCT* c = GetDChnl(index);
    if (!c || !source) return 0;
    std::memmove(c, source, sizeof *c);
    return 1;
}

UNIT2_STRUCT* CSCFFile::GetUnit2(const CHNL_STRUCT* channel) {
    return channel ? GetUnit2(channel->dwUnit2) : nullptr;
}

// Follows channel to secondary unit to primary unit. A null channel, an unassigned link or a
// missing record at either step ends in null, so callers need one test for all of these.
UNIT1_STRUCT* CSCFFile::GetUnit1(const CHNL_STRUCT* channel) {
    const UNIT2_STRUCT* u2 = GetUnit2(channel);
    return u2 ? GetUnit1(u2->dwUnit1) : nullptr;
}

WORD CSCFFile::GetUsedACCount() const {
    WORD n = 0;
    // Takes the smaller of the two counts so that a head announcing more channels than are stored
    // does not lead past the list.
    const std::size_t count = std::min<std::size_t>(m_head.wAChnlCount, m_achnls.size());
    for (std::size_t i = 0; i < count; ++i)
        if (InUse(m_achnls[i])) ++n;
    return n;
}

WORD CSCFFile::GetUsedDCCount() const {
    WORD n = 0;
    const std::size_t count = std::min<std::size_t>(m_head.wDChnlCount, m_dchnls.size());
    for (std::size_t i = 0; i < count; ++i)
        if (InUse(m_dchnls[i])) ++n;
    return n;
}

// ------------------------------------------------------------ lookups by name and edits

DWORD CSCFFile::FindUnit1(const std::string& name) {
    // Names are tried in a fixed order: primary units, secondary units, analog channels, digital
    // channels. A name shared between these kinds therefore resolves to the earliest one.
    for (const UNIT1_STRUCT& u : m_units1)
        if (qb3fdz::FieldText(u.szName) == name) return u.ID;
    for (const UNIT2_STRUCT& u : m_units2) {
        if (qb3fdz::FieldText(u.szName) != name) continue;
        const UNIT1_STRUCT* u1 = GetUnit1(u.dwUnit1);
        // The first secondary unit of that name settles the answer: if its primary unit is missing
        // the result is 0, and neither later units nor channels are tried.
        return u1 ? u1->ID : 0;
    }
    // The first channel of that name decides, even when its links are missing.
    for (int pass = 0; pass < 2; ++pass) {
        const int count = pass == 0 ? m_head.wAChnlCount : m_head.wDChnlCount;
        for (int i = 0; i < count; ++i) {
            const CHNL_STRUCT* c = pass == 0 ? GetAChnl(i) : GetDChnl(i);
            if (!c || !InUse(*c) || qb3fdz::FieldText(c->szName) != name) continue;
            const UNIT1_STRUCT* u1 = GetUnit1(c);
            return u1 ? u1->ID : 0;
        }
    }
    return 0;
}

// Searches like FindUnit1 but starts at the secondary units; the name of a primary unit is not
// considered. A channel's name yields the unit it is linked to, or 0 when that unit has no record.
DWORD CSCFFile::FindUnit2(const std::string& name) {
    for (const UNIT2_STRUCT& u : m_units2)
        if (qb3fdz::FieldText(u.szName) == name) return u.ID;
    for (int pass = 0; pass < 2; ++pass) {
        const int count = pass == 0 ? m_head.wAChnlCount : m_head.wDChnlCount;
        for (int i = 0; i < count; ++i) {
            const CHNL_STRUCT* c = pass == 0 ? GetAChnl(i) : GetDChnl(i);
            if (!c || !InUse(*c) || qb3fdz::FieldText(c->szName) != name) continue;
            const UNIT2_STRUCT* u2 = GetUnit2(c);
            return u2 ? u2->ID : 0;
        }
    }
    return 0;
}

namespace {

// The next ID after dwLastID that no unit of either list carries; 0 when the counter is
// exhausted. Skipping taken IDs matters only for a file whose counter lags behind its
// units: handing out a taken ID would make the new unit unreachable by lookup.
template <class F> DWORD NextFreeId(DWORD last, F&& taken) {
    // The unsigned counter wraps to 0, which ends the loop: a last ID of 0xFFFFFFFF gives 0 at
    // once. With last 7 and ID 8 taken, the result is 9.
    for (DWORD id = last + 1; id != 0; ++id)
        if (!taken(id)) return id;
    return 0;
}

}  // namespace

// Shared body of both SaveUnit overloads: a nonnegative index replaces that record in place and
// leaves the ID counter alone, a negative one appends the unit under newId.
template <class Unit>
static BOOL SaveUnitInto(std::vector<Unit>& list, int index, Unit& unit, QB2FSCF_HEAD& head,
                         DWORD newId) {
    if (index >= 0) {
        std::memmove(&list[index], &unit, sizeof unit);
        return 1;
    }
    // No ID is left to give out; nothing has been changed at this point.
    if (newId == 0) return 0;
    const DWORD oldLast = head.dwLastID;
    const DWORD oldId = unit.ID;
    // Counter and unit get the new ID before the append, so that the stored copy carries it and
    // the caller can read it from unit. If memory runs out both are put back, and a failed save
    // leaves no trace.
    head.dwLastID = newId;
    unit.ID = newId;
    try {
        list.push_back(unit);
    } catch (const std::bad_alloc&) {
        head.dwLastID = oldLast;
        unit.ID = oldId;
        return 0;
    }
    return 1;
}

BOOL CSCFFile::SaveUnit(UNIT1_STRUCT& unit) {
    // An ID without a record, 0 included, means a new unit: the ID the caller passed is then
    // replaced by a fresh one, so read it back from unit afterwards.
    const int index = FindUnit(1, unit.ID);
    const DWORD newId = index >= 0 ? 0 : NextFreeId(m_head.dwLastID, [this](DWORD id) {
        // Primary and secondary units share one ID counter, so a candidate must be free in both
        // lists. RemoveUnit relies on this, as it takes a bare ID and looks in one list after the
        // other.
        return FindUnit(1, id) >= 0 || FindUnit(2, id) >= 0;
    });
    return SaveUnitInto(m_units1, index, unit, m_head, newId);
}

BOOL CSCFFile::SaveUnit(UNIT2_STRUCT& unit) {
    const int index = FindUnit(2, unit.ID);
    const DWORD newId = index >= 0 ? 0 : NextFreeId(m_head.dwLastID, [this](DWORD id) {
        return FindUnit(1, id) >= 0 || FindUnit(2, id) >= 0;
    });
    return SaveUnitInto(m_units2, index, unit, m_head, newId);
}

// Erases the record and nothing else: secondary units and channels that refer to the ID keep it,
// dwLastID stays as it is, and pointers into that list may no longer be used.
BOOL CSCFFile::RemoveUnit(DWORD id) {
    int i = FindUnit(1, id);
    if (i >= 0) {
        m_units1.erase(m_units1.begin() + i);
        return 1;
    }
    i = FindUnit(2, id);
    if (i >= 0) {
        m_units2.erase(m_units2.begin() + i);
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------------- channel lists

int CSCFFile::GetU2sOnU1(DWORD unit1, std::vector<DWORD>& out) {
    // Without this test, ID 0 would collect the secondary units that have no primary unit
    // assigned.
    if (unit1 == 0) return 0;
    int n = 0;
    for (const UNIT2_STRUCT& u : m_units2) {
        if (u.dwUnit1 != unit1) continue;
        // Results are appended and out is not cleared first; the return value counts just the
        // entries added by this call.
        out.push_back(u.ID);
        ++n;
    }
    return n;
}

namespace {

// The counted channels in use of a secondary unit, appended to out in channel order.
int ChannelsOn(const std::vector<CHNL_STRUCT>& channels, WORD counted, DWORD unit2, std::vector<WORD>& out) {
    const std::size_t n = std::min<std::size_t>(counted, channels.size());
    int found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!InUse(channels[i]) || channels[i].dwUnit2 != unit2) continue;
        // The cast loses nothing, since i stays below counted, which is itself a WORD.
        out.push_back(static_cast<WORD>(i));
        ++found;
    }
    return found;
}

}  // namespace

int CSCFFile::GetAChnlsOnU2(DWORD unit2, std::vector<WORD>& out) {
    // The analog list asks for an existing unit, while the digital one below goes by the channels'
    // dwUnit2 alone.
    if (unit2 == 0 || !GetUnit2(unit2)) return 0;
    return ChannelsOn(m_achnls, m_head.wAChnlCount, unit2, out);
}

int CSCFFile::GetDChnlsOnU2(DWORD unit2, std::vector<WORD>& out) {
    if (unit2 == 0) return 0;
    return ChannelsOn(m_dchnls, m_head.wDChnlCount, unit2, out);
}

int CSCFFile::GetAChnlsOnU1(DWORD unit1, std::vector<WORD>& out) {
    if (unit1 == 0) return 0;
    std::vector<DWORD> units;
    // The result is grouped by secondary unit in list order, with ascending channels inside a
    // group. Units holding channels 4, 5 and 0, 1 give 4, 5, 0, 1, so sort the list if overall
    // channel order matters.
    GetU2sOnU1(unit1, units);
    int n = 0;
    // The IDs are those of existing secondary units: no search for each.
    for (DWORD u2 : units)
        if (u2 != 0) n += ChannelsOn(m_achnls, m_head.wAChnlCount, u2, out);
    return n;
}

int CSCFFile::GetDChnlsOnU1(DWORD unit1, std::vector<WORD>& out) {
    if (unit1 == 0) return 0;
    std::vector<DWORD> units;
    GetU2sOnU1(unit1, units);
    int n = 0;
    for (DWORD u2 : units)
        if (u2 != 0) n += ChannelsOn(m_dchnls, m_head.wDChnlCount, u2, out);
    return n;
}

BYTE CSCFFile::GetABCN_OnPtCt(DWORD unit2, BYTE out[4]) {
    if (!out) return 0;
    // 255 marks a place without a channel; it is set before the unit is checked, so out is defined
    // even when the function returns 0.
    std::memset(out, 255, 4);
    const UNIT2_STRUCT* u = unit2 == 0 ? nullptr : GetUnit2(unit2);
    if (!u || (u->type != 1 && u->type != 2)) return 0;
    // Type 1 units take the codes 1 to 4 and type 2 units the codes 5 to 8. On a type 2 unit,
    // channel 9 with code 7 has k = 2, so out[2] becomes 9 and bit 2 (value 4) is set in the mask.
    const int base = u->type == 1 ? 1 : 5;
    BYTE mask = 0;
    for (int i = 0; i < m_head.wAChnlCount && mask != 15; ++i) {
        const CHNL_STRUCT* c = GetAChnl(i);
        if (!c || !InUse(*c) || c->dwUnit2 != unit2) continue;
        const int k = c->byCode - base;
        // A place already filled is kept, so the lowest channel wins when two share a code. The
        // loop stops once all four places are filled and the mask is 15.
        if (k < 0 || k > 3 || out[k] != 255) continue;
        out[k] = static_cast<BYTE>(i);
        mask |= static_cast<BYTE>(1u << k);
    }
    return mask;
}

BYTE CSCFFile::GetChnlGroupType(int group) {
    // Group records inside the DSPs count whether or not they are channels of the configuration.
    if (group < 0 || group >= 4 * m_head.byADSP) return 0;
    const std::size_t first = static_cast<std::size_t>(group) * 4;
    // Reads the first three records of the group and ignores the fourth: group 5 looks at records
    // 20, 21 and 22. A group that the list cuts off before its third record has type 0.
    if (first + 2 >= m_achnls.size()) return 0;
    const BYTE a = m_achnls[first].byCode, b = m_achnls[first + 1].byCode, c = m_achnls[first + 2].byCode;
    if (a == 1 && b == 2 && c == 3) return 1;
    if (a == 5 && b == 6 && c == 7) return 2;
    return 0;
}

// ------------------------------------------------------------------------ conversions

void CSCFFile::GetAChnlUnit(WORD channelType, std::string* text) {
    if (!text) return;
    // Cleared first, so a channel type outside 1 to 5 yields an empty text and not the caller's
    // old one.
    text->clear();
    if (channelType == 1 || channelType == 3 || channelType == 5) SetText(text, "(V)");
    else if (channelType == 2 || channelType == 4) SetText(text, "(A)");
}

double CSCFFile::GetK_Sto2(WORD index) {
    const CHNL_STRUCT* c = GetAChnl(index);
    if (!c) return 0.0;
    // An unused channel gets the neutral factor 1.0, whereas 0.0 reports an index that has no
    // channel.
    if (!InUse(*c)) return 1.0;
    // A head without a full-scale code gives no conversion rather than an infinite factor.
    if (m_head.dwADFull == 0) return 0.0;
    double x = 1.0;
    // For types 1 and 2 full scale is the peak of a sine with the effective value dRange, hence
    // the root of 2; types 3 to 5 use dRange directly. A range of 100 with dwADFull 32768 and gain
    // 1 gives 141.42 / 32768, about 0.004316 per code step.
    if (c->byType == 1 || c->byType == 2) x = c->dRange * std::sqrt(2.0);
    else if (c->byType >= 3 && c->byType <= 5) x = c->dRange;
    return x / m_head.dwADFull * c->dGain;
}

double CSCFFile::GetK_2to1(WORD index, std::string* unit) {
    const CHNL_STRUCT* c = GetAChnl(index);
    if (!c) return 0.0;
    const UNIT2_STRUCT* u = InUse(*c) ? GetUnit2(c) : nullptr;
    if (!u) return 1.0;
    const BYTE code = c->byCode;
    const char* text = nullptr;
    double k = 1.0;
    if ((code >= 1 && code <= 4) || code == 35) {
        // The factor 0.001 goes with the kilo unit of the text: a ratio of 2200 gives 2.2 KV per
        // secondary volt. The DC codes 16 and 24 below are not scaled this way.
        k = u->dRatio * 0.001;
        text = "KV";
    } else if ((code >= 5 && code <= 8) || code == 36) {
        k = u->dRatio * 0.001;
        text = "KA";
    } else if (code == 16) {
        k = u->dDCRatio;
        text = "V";
    } else if (code == 24) {
        k = u->dDCRatio;
        text = "A";
    } else if (code == 32) {
        text = "V";
    }
    // For a code without a text the caller's string keeps its old content and the factor stays
    // 1.0.
    if (unit && text) SetText(unit, text);
    return k;
}

// Converts a value where GetK_2to1 gives a factor. The two differ for DC channels with bDCLinear
// set, whose offset a single factor cannot express.
double CSCFFile::Convert_2to1(WORD index, double secondary, std::string* unit) {
    const CHNL_STRUCT* c = GetAChnl(index);
    if (!c) return 0.0;
    const UNIT2_STRUCT* u = InUse(*c) ? GetUnit2(c) : nullptr;
    if (!u) return secondary;
    const BYTE code = c->byCode;
    if ((code >= 1 && code <= 4) || code == 35 || (code >= 5 && code <= 8) || code == 36) {
        if (unit) SetText(unit, (code <= 4 || code == 35) ? "KV" : "KA");
        return secondary * u->dRatio * 0.001;
    }
    if (code == 16 || code == 24) {
        double y = secondary * u->dDCRatio;
        if (u->bDCLinear) {
            // The linear step works on the value after the ratio: 2 with dDCRatio 10, dDCK 0.5 and
            // dDCB 1 becomes 20 and then 11. The unit's own text then replaces V or A.
            y = y * u->dDCK + u->dDCB;
            if (unit) *unit = qb3fdz::FieldText(u->szDCUnit);
        } else if (unit) {
            SetText(unit, code == 16 ? "V" : "A");
        }
        return y;
    }
    if (code == 32 && unit) SetText(unit, "V");
    return secondary;
}

// ------------------------------------------------------------------------ comparisons

BOOL CSCFFile::SameAsHead(const QB2FSCF_HEAD* a, const QB2FSCF_HEAD* b) {
    // Two null heads count as different, as in the other comparisons below. Only the converter
    // setup and the type, flag and version texts are compared, not the channel counts.
    if (!a || !b) return 0;
    using qb3fdz::FieldText;
    return a->byADSP == b->byADSP && a->byDDSP == b->byDDSP && a->dwADFull == b->dwADFull &&
           a->nADBits == b->nADBits && FieldText(a->szType) == FieldText(b->szType) &&
           FieldText(a->szFlag) == FieldText(b->szFlag) &&
           FieldText(a->szVersion) == FieldText(b->szVersion);
}

namespace {

// Match lets no tolerance through: values must be equal. A NaN matches nothing, not even itself,
// and two infinities do not match either, because their difference is NaN.
bool SameValues(const CHNL_STRUCT& a, const CHNL_STRUCT& b) {
    return Match(a.dGain, b.dGain) && Match(a.dValue2, b.dValue2) && Match(a.dRated, b.dRated) &&
           Match(a.dRange, b.dRange);
}

}  // namespace

BOOL CSCFFile::SameAsAChnl(const CHNL_STRUCT* a, const CHNL_STRUCT* b) {
    if (!a || !b) return 0;
    if (a->bUsed != b->bUsed || a->byType != b->byType) return 0;
    const BYTE ca = a->byCode, cb = b->byCode;
    // Phases within a set are interchangeable: codes 1 and 3 agree, 1 and 4 do not. The codes in
    // the last branch must be equal.
    if (ca >= 1 && ca <= 3) {
        if (cb < 1 || cb > 3) return 0;
    } else if (ca >= 5 && ca <= 7) {
        if (cb < 5 || cb > 7) return 0;
    } else if (ca == 4 || ca == 8 || ca == 16 || ca == 24 || ca == 32 || ca == 35 || ca == 36) {
        if (ca != cb) return 0;
    }
    return SameValues(*a, *b);
}

BOOL CSCFFile::SameAsAChnlEx(const CHNL_STRUCT* a, const CHNL_STRUCT* b) {
    if (!a || !b) return 0;
    // Stricter than SameAsAChnl on codes, which must be equal, and on links, as the secondary unit
    // and both primary-unit types must agree too.
    return a->bUsed == b->bUsed && a->byCode == b->byCode && a->byU1Type == b->byU1Type &&
           a->byU1Type2 == b->byU1Type2 && a->dwUnit2 == b->dwUnit2 && SameValues(*a, *b);
}

BOOL CSCFFile::SameAsDChnl(const CHNL_STRUCT* a, const CHNL_STRUCT* b) {
    if (!a || !b) return 0;
    return a->bUsed == b->bUsed;
}

BOOL CSCFFile::SameAsChnlGroup(const CHNL_STRUCT* a, const CHNL_STRUCT* b) {
    if (!a || !b) return 0;
    // Both pointers must lead to at least three consecutive records; a fourth channel of the group
    // is not compared.
    for (int i = 0; i < 3; ++i) {
        if (a[i].bUsed != b[i].bUsed || a[i].byType != b[i].byType || a[i].byCode != b[i].byCode ||
            !SameValues(a[i], b[i]))
            return 0;
    }
    return 1;
}

BOOL CSCFFile::IsExchangeAC(DWORD unit2) {
    if (m_head.RType != 1 || m_exData.empty() || !GetUnit2(unit2)) return 0;
    // The extra data of such a configuration: 16 bytes, the last of them the count of the unit
    // IDs (u32) that follow; a list that the data cuts short ends there.
    qb3fdz::config::Cursor ex(m_exData.data(), m_exData.size());
    const qb3fdz::config::Cursor head = ex.take(16);
    if (!head.ok()) return 0;
    // The count is one byte, so there are at most 255 IDs. With a count of 3 they take the bytes
    // 16 to 27.
    const std::size_t n = head.at(15).get<BYTE>();
    for (std::size_t j = 0; j < n && ex.holds(1, sizeof(DWORD)); ++j)
        if (ex.get<DWORD>() == unit2) return 1;
    return 0;
}

// ------------------------------------------------------------------------ check rules
// The channels of analog DSP d are array records 16d..16d+15, in use or not.

BOOL CSCFFile::CanCheckFreq(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    const std::size_t i = static_cast<std::size_t>(dsp) * kAChnlsPerDsp;
    // The first channel of the DSP alone decides, by being a voltage channel (byType 1).
    return i < m_achnls.size() && m_achnls[i].byType == 1;
}

BOOL CSCFFile::CanCheckExci(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    std::vector<UnitMasks> gens;
    const std::size_t first = static_cast<std::size_t>(dsp) * kAChnlsPerDsp;
    for (std::size_t i = first; i < first + kAChnlsPerDsp && i < m_achnls.size(); ++i) {
        const CHNL_STRUCT& c = m_achnls[i];
        if (c.byType != 3) continue;
        const UNIT2_STRUCT* u2 = GetUnit2(&c);
        if (!u2 || u2->byPos != 5) continue;
        const UNIT1_STRUCT* u1 = GetUnit1(u2->dwUnit1);
        if (!u1 || u1->type1 != 4) continue;
        // Counted per generator: two excitation voltage channels must belong to the same one, and
        // one channel on each of two generators is not enough.
        if (++MasksOf(gens, u1->ID).count >= 2) return 1;
    }
    return 0;
}

BOOL CSCFFile::CanCheckLowExci(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    // Both ends are limited to the list before they become pointers. With 40 records, DSP 2 covers
    // 32 to 40 and DSP 3 gives 40 to 40, an empty range for which the check fails.
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(dsp) * kAChnlsPerDsp, m_achnls.size());
    const std::size_t last = std::min<std::size_t>(first + kAChnlsPerDsp, m_achnls.size());
    return GeneratorHasPhasePair(m_units1, m_units2, m_achnls.data() + first, m_achnls.data() + last, true);
}

BOOL CSCFFile::CanCheckRealPwr(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(dsp) * kAChnlsPerDsp, m_achnls.size());
    const std::size_t last = std::min<std::size_t>(first + kAChnlsPerDsp, m_achnls.size());
    // The same test as for low excitation, without asking for an excitation voltage channel.
    return GeneratorHasPhasePair(m_units1, m_units2, m_achnls.data() + first, m_achnls.data() + last, false);
}

BOOL CSCFFile::CanCheckTrnExci(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    std::vector<UnitMasks> sides;
    const std::size_t first = static_cast<std::size_t>(dsp) * kAChnlsPerDsp;
    // Only the first three channels of the DSP feed this check.
    for (std::size_t i = first; i < first + 3 && i < m_achnls.size(); ++i) {
        const CHNL_STRUCT& c = m_achnls[i];
        if (c.byType != 1) continue;
        const UNIT2_STRUCT* u2 = GetUnit2(&c);
        // Positions 0 to 2 are taken as the sides of a transformer (type1 3), each with its own
        // entry below.
        if (!u2 || u2->byPos > 2) continue;
        const UNIT1_STRUCT* u1 = GetUnit1(u2->dwUnit1);
        if (!u1 || u1->type1 != 3) continue;
        UnitMasks& m = MasksOf(sides, u1->ID, u2->byPos);
        m.volts |= CodeBit(c.byCode, 1);
        // Bits 0 and 1 stand for the codes 1 and 2, and both must occur on one side of one
        // transformer; code 1 on one side and code 2 on another do not add up.
        if ((m.volts & 3u) == 3u) return 1;
    }
    return 0;
}

BOOL CSCFFile::CanCheckCurErr(WORD dsp) {
    if (dsp >= m_head.byADSP) return 0;
    double rated[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const int group = dsp * 4 + k;
        const int firstChannel = dsp * kAChnlsPerDsp + 4 * k;
        // Type 2 means the group's first three records have the codes 5, 6 and 7 and exist, which
        // also makes the access to m_achnls below valid. For DSP 1 and k = 2 this is group 6 and
        // channel 24.
        if (GetChnlGroupType(group) != 2 || firstChannel >= m_head.wAChnlCount) continue;
        rated[n++] = m_achnls[firstChannel].dRated;
    }
    // Needs two current groups with the same nonzero rated value: ratings 0, 5, 1, 5 pass through
    // the second and fourth, while 0, 0 does not.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rated[i] != 0.0 && Match(rated[i], rated[j])) return 1;
    return 0;
}
