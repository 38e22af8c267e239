// Application codes of the secondary units and the map list that ties each phase of a
// unit's role to one analog channel.
#include <qb3fdz/scffile.h>

#include <cstring>
#include <memory>
#include <new>
#include <algorithm>
#include <optional>

#include "config/scf_internal.h"

using qb3fdz::config::IdIndex;

namespace {

bool SameKey(const U1U2CH_MAP& a, DWORD unit1, WORD code, WORD kind, WORD phase) {
    return a.dwUnit1 == unit1 && a.wCode == code && a.wKind == kind && a.byPhase == phase;
}

std::uint64_t KeyHash(const U1U2CH_MAP& e) {
    std::uint64_t x = (std::uint64_t{e.dwUnit1} << 32) ^ (std::uint64_t{e.wCode} << 16) ^ e.wKind ^
                      (std::uint64_t{e.byPhase} << 56);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

// What the validity rules need of a primary unit and of an analog channel.
struct PrimaryFacts {
    BYTE type1;
    BYTE winding;
};
struct ChannelFacts {
    bool used;
    BYTE code;
    bool unitKnown;   // a secondary unit has the channel's dwUnit2
};

// The validity rules of a map entry, over lookups that the caller supplies (the public call
// searches the lists; a cleaning pass uses tables built once): channel(index) gives the
// ChannelFacts of a counted analog channel (null beyond them), primary(id) the PrimaryFacts
// of the first primary unit with the ID (null when none), hasU2(id) whether a secondary
// unit has it.
// Inlined into the cleaning pass, which runs it for every entry of every configuration read.
template <class Channel, class Primary, class HasU2>
[[gnu::always_inline]] inline bool EntryValid(const U1U2CH_MAP& e, Channel&& channel, Primary&& primary, HasU2&& hasU2) {
    const ChannelFacts* c = channel(e.wAChnl);
    if (!c || !c->used || c->code != e.byPhase || e.byPolarity > 1) return false;
    const PrimaryFacts* u1 = primary(e.dwUnit1);
    if (!u1) return false;
    switch (e.wKind) {
    case 1:
        if (u1->type1 != 1) return false;
        break;
    case 2:
        if (u1->type1 != 2) return false;
        break;
    case 3:
        if (u1->type1 != 3) return false;
        // A two-winding transformer has no medium-voltage side.
        if (u1->winding == 2 && (e.wCode == 160 || e.wCode == 161)) return false;
        break;
    case 4:
    case 5:
        if (u1->type1 != 3 || u1->winding != 1) return false;
        break;
    default:
        break;
    }
    return hasU2(e.dwUnit2) && c->unitKnown;
}

// The analog channels that map entries may name: those within the head's count.
std::size_t CountedChannels(const QB2FSCF_HEAD& h, const std::vector<CHNL_STRUCT>& analog) {
    return std::min<std::size_t>(h.wAChnlCount, analog.size());
}

// The facts of every unit ID for a cleaning pass, in one small table indexed by ID when the
// IDs are dense (as the shared counter hands them out: at most a few per unit); not usable
// otherwise.
class UnitFacts {
public:
    UnitFacts(const std::vector<UNIT1_STRUCT>& units1, const std::vector<UNIT2_STRUCT>& units2) noexcept {
        DWORD maxId = 0;
        for (const UNIT1_STRUCT& u : units1) maxId = std::max(maxId, u.ID);
        for (const UNIT2_STRUCT& u : units2) maxId = std::max(maxId, u.ID);
        if (std::uint64_t{maxId} > 4 * std::uint64_t{units1.size() + units2.size()} + 1024) return;
        try {
            m_size = std::size_t{maxId} + 1;
            m_ids.reset(new Entry[m_size]());   // zeros: no unit has the ID
        } catch (...) {
            m_size = 0;
            return;
        }
        // The first unit of an ID is the one FindUnit finds.
        for (const UNIT1_STRUCT& u : units1) {
            Entry& e = m_ids[u.ID];
            if (e.primary) continue;
            e.primary = 1;
            e.facts.type1 = u.type1;
            // Only a transformer's winding is asked for (the medium side, autotransformers).
            if (u.type1 == 3) e.facts.winding = u.Trm.byWinding;
        }
        for (const UNIT2_STRUCT& u : units2) m_ids[u.ID].secondary = 1;
    }
    bool Usable() const { return m_size != 0; }
    // ID 0 never matches, as in FindUnit.
    const PrimaryFacts* Primary(DWORD id) const {
        return id != 0 && id < m_size && m_ids[id].primary ? &m_ids[id].facts : nullptr;
    }
    bool HasSecondary(DWORD id) const { return id != 0 && id < m_size && m_ids[id].secondary; }

private:
    struct Entry {
        PrimaryFacts facts;
        BYTE primary;
        BYTE secondary;
    };
    std::unique_ptr<Entry[]> m_ids;
    std::size_t m_size = 0;
};

// The application code that Update gives a secondary unit; -1 leaves it unchanged.
int AssignedCode(BYTE type1, BYTE type, BYTE pos, bool single, BYTE k) {
    const bool zeroU = single && k == 4;   // measured by a single "3Uo" channel
    const bool zeroI = single && k == 8;   // measured by a single "3Io" channel
    switch (type1) {
    case 1:
        if (type == 1) return zeroU ? 102 : 101;
        break;
    case 2:
        if (type == 2) return zeroI ? 112 : 111;
        break;
    case 3:
        if (type == 1) {
            if (pos == 0) return zeroU ? 132 : 131;
            if (pos == 1) return zeroU ? 134 : 133;
            if (pos == 2) return zeroU ? 136 : 135;
        } else if (type == 2) {
            if (pos == 0) return zeroI ? 144 : 140;
            if (pos == 1) return 150;
            if (pos == 2) return zeroI ? 162 : 160;
        }
        break;
    case 4:
        if (type == 1) {
            if (pos == 0 || pos == 5) return zeroU ? 172 : 171;
            if (pos >= 1 && pos <= 4) return 173;
            return 171;
        }
        if (type == 2) {
            if (pos == 1 || pos == 4) return 182;
            if (pos == 2) return 183;
            if (pos == 3) return 184;
            return 180;
        }
        break;
    case 5:
        if (type == 1) return 201;
        if (type == 2) return 210;
        break;
    default:
        break;
    }
    return -1;
}

}  // namespace

// ----------------------------------------------------------------------- map list

BOOL CSCFFile::SaveU1U2CHMap(U1U2CH_MAP& entry) {
    for (U1U2CH_MAP& e : m_map) {
        if (SameKey(e, entry.dwUnit1, entry.wCode, entry.wKind, entry.byPhase)) {
            std::memmove(&e, &entry, sizeof e);
            return 1;
        }
    }
    try {
        m_map.push_back(entry);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

U1U2CH_MAP* CSCFFile::GetU1U2CHMap(DWORD unit1, WORD code, WORD kind, WORD phase) {
    for (U1U2CH_MAP& e : m_map)
        if (SameKey(e, unit1, code, kind, phase)) return &e;
    return nullptr;
}

BOOL CSCFFile::U1U2CHMapIsValid(U1U2CH_MAP* entry) {
    if (!entry) return 0;
    auto hasU2 = [this](DWORD id) { return GetUnit2(id) != nullptr; };
    ChannelFacts channel{};
    auto channelAt = [&](WORD i) -> const ChannelFacts* {
        if (i >= CountedChannels(m_head, m_achnls)) return nullptr;
        channel = {m_achnls[i].bUsed != 0, m_achnls[i].byCode, hasU2(m_achnls[i].dwUnit2)};
        return &channel;
    };
    PrimaryFacts facts{};
    auto primary = [&](DWORD id) -> const PrimaryFacts* {
        const UNIT1_STRUCT* u = GetUnit1(id);
        if (!u) return nullptr;
        facts = {u->type1, u->Trm.byWinding};
        return &facts;
    };
    return EntryValid(*entry, channelAt, primary, hasU2);
}

int CSCFFile::CleanU1U2CHMap() { return ScffReader::CleanMap(*this); }

int ScffReader::CleanMap(CSCFFile& c) {
    if (c.m_map.empty()) return 0;
    // Removing the rejected entries keeps the order of the others, as a walk from the last
    // entry to the first would.
    auto clean = [&c](auto&& channel, auto&& primary, auto&& hasU2) {
        std::size_t kept = 0;
        for (const U1U2CH_MAP& e : c.m_map)
            if (EntryValid(e, channel, primary, hasU2)) c.m_map[kept++] = e;
        c.m_map.resize(kept);
    };
    const std::size_t n = CountedChannels(c.m_head, c.m_achnls);
    const UnitFacts facts(c.m_units1, c.m_units2);
    std::vector<ChannelFacts> channels;
    try {
        if (facts.Usable()) {
            channels.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const CHNL_STRUCT& ch = c.m_achnls[i];
                channels.push_back({ch.bUsed != 0, ch.byCode, facts.HasSecondary(ch.dwUnit2)});
            }
        }
    } catch (...) {
        channels.clear();
    }
    if (facts.Usable() && channels.size() == n) {
        clean([&](WORD i) { return i < n ? &channels[i] : nullptr; }, [&](DWORD id) { return facts.Primary(id); },
              [&](DWORD id) { return facts.HasSecondary(id); });
    } else {
        const IdIndex primaries(c.m_units1);
        const IdIndex secondaries(c.m_units2);
        ChannelFacts channel{};
        PrimaryFacts found{};
        clean(
            [&](WORD i) -> const ChannelFacts* {
                if (i >= n) return nullptr;
                channel = {c.m_achnls[i].bUsed != 0, c.m_achnls[i].byCode, secondaries.Has(c.m_achnls[i].dwUnit2)};
                return &channel;
            },
            [&](DWORD id) -> const PrimaryFacts* {
                const long i = primaries.Find(id);
                if (i < 0) return nullptr;
                const UNIT1_STRUCT& u = c.m_units1[static_cast<std::size_t>(i)];
                found = {u.type1, u.Trm.byWinding};
                return &found;
            },
            [&](DWORD id) { return secondaries.Has(id); });
    }
    return static_cast<int>(c.m_map.size());
}

BOOL ScffReader::StoreMapEntries(CSCFFile& c, std::vector<U1U2CH_MAP>& entries) {
    if (!c.m_map.empty()) {
        for (U1U2CH_MAP e : entries)
            if (!c.SaveU1U2CHMap(e)) return 0;
        return 1;
    }
    // As SaveU1U2CHMap one by one into an empty list, without its quadratic search: a key
    // keeps the place of its first entry and takes the value of its last. The list is made
    // in place (an entry moves only towards the front); an open-addressing table of list
    // positions finds the earlier entry of a key.
    try {
        const std::size_t n = entries.size();
        std::size_t slots = 16;
        while (slots < 2 * n) slots *= 2;
        constexpr std::uint32_t kFree = 0xFFFFFFFFu;
        std::vector<std::uint32_t> table(slots, kFree);
        std::size_t kept = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const U1U2CH_MAP e = entries[j];
            std::size_t i = static_cast<std::size_t>(KeyHash(e)) & (slots - 1);
            while (table[i] != kFree && !SameKey(entries[table[i]], e.dwUnit1, e.wCode, e.wKind, e.byPhase))
                i = (i + 1) & (slots - 1);
            if (table[i] == kFree) {
                table[i] = static_cast<std::uint32_t>(kept);
                entries[kept++] = e;
            } else {
                entries[table[i]] = e;
            }
        }
        entries.resize(kept);
        c.m_map.swap(entries);
    } catch (const std::bad_alloc&) {
        c.m_map.clear();
        return 0;
    }
    return 1;
}

int CSCFFile::FillU1U2CHMap() {
    CleanU1U2CHMap();
    const IdIndex primaries(m_units1);
    const IdIndex secondaries(m_units2);
    const std::size_t n = std::min<std::size_t>(m_head.wAChnlCount, m_achnls.size());
    for (std::size_t i = 0; i < n; ++i) {
        const CHNL_STRUCT& c = m_achnls[i];
        if (!c.bUsed) continue;
        const long s = secondaries.Find(c.dwUnit2);
        if (s < 0) continue;
        const UNIT2_STRUCT& u2 = m_units2[static_cast<std::size_t>(s)];
        const long p = primaries.Find(u2.dwUnit1);
        if (p < 0) continue;
        const UNIT1_STRUCT& u1 = m_units1[static_cast<std::size_t>(p)];

        U1U2CH_MAP e;
        std::memset(&e, 0, sizeof e);
        e.wAChnl = static_cast<WORD>(i);
        e.wCode = u2.byCode;
        e.byPhase = c.byCode;
        e.byPolarity = 0;
        e.dwUnit1 = u1.ID;
        e.dwUnit2 = u2.ID;

        WORD kinds[3];
        int nk = 0;
        const BYTE k = c.byCode;
        switch (u1.type1) {
        case 1:
            if (k == 1 || k == 2 || k == 3 || k == 4 || k == 9) kinds[nk++] = 1;
            break;
        case 2:
            if (k == 5 || k == 6 || k == 7 || k == 8 || k == 10) kinds[nk++] = 2;
            break;
        case 3:
            if (k >= 5 && k <= 7) {
                const BYTE a = u2.byCode;
                if (a == 140 || a == 141 || a == 160 || a == 161) {
                    kinds[nk++] = 3;
                    kinds[nk++] = 4;
                    kinds[nk++] = 5;
                } else if (a == 143) {
                    kinds[nk++] = 4;
                    kinds[nk++] = 5;
                } else if (a == 150 || a == 151 || a == 152) {
                    kinds[nk++] = 3;
                }
            }
            break;
        default:
            break;
        }
        for (int j = 0; j < nk; ++j) {
            e.wKind = kinds[j];
            if (GetU1U2CHMap(e.dwUnit1, e.wCode, e.wKind, e.byPhase)) continue;
            if (!SaveU1U2CHMap(e)) return static_cast<int>(m_map.size());
        }
    }
    return static_cast<int>(m_map.size());
}

// ------------------------------------------------------------ application codes

void CSCFFile::Update() {
    ScffReader::AssignCodes(*this);
    if (!m_map.empty())
        CleanU1U2CHMap();
    else
        FillU1U2CHMap();
}

namespace {

// The analog channels in use of each secondary unit ID: how many (counted up to 2) and the
// code of the first, gathered in one pass over the channels (a search for each unit would
// walk them all again).
class ChannelsOfUnits {
public:
    ChannelsOfUnits(const std::vector<UNIT2_STRUCT>& units2, const std::vector<CHNL_STRUCT>& channels,
                    std::size_t counted)
        : m_channels(channels), m_counted(counted), m_index(units2) {
        try {
            m_found.assign(units2.size(), Found{});
            for (std::size_t i = 0; i < counted; ++i) {
                const CHNL_STRUCT& ch = channels[i];
                if (!ch.bUsed) continue;
                const long s = m_index.Find(ch.dwUnit2);
                if (s < 0) continue;
                Found& f = m_found[static_cast<std::size_t>(s)];
                if (f.count++ == 0) f.code = ch.byCode;
                f.count = std::min(f.count, 2);
            }
            m_gathered = true;
        } catch (...) {
            m_found.clear();
        }
    }
    // Of the unit with this ID (none for ID 0): the count and the first channel's code.
    std::pair<int, BYTE> Of(DWORD id) const {
        if (id == 0) return {0, 0};
        if (m_gathered) {
            const long s = m_index.Find(id);
            if (s < 0) return {0, 0};
            const Found& f = m_found[static_cast<std::size_t>(s)];
            return {f.count, f.code};
        }
        int count = 0;
        BYTE k = 0;
        for (std::size_t i = 0; i < m_counted && count < 2; ++i) {
            const CHNL_STRUCT& ch = m_channels[i];
            if (!ch.bUsed || ch.dwUnit2 != id) continue;
            if (count++ == 0) k = ch.byCode;
        }
        return {count, k};
    }

private:
    struct Found {
        int count = 0;
        BYTE code = 0;
    };
    const std::vector<CHNL_STRUCT>& m_channels;
    std::size_t m_counted;
    IdIndex m_index;
    std::vector<Found> m_found;
    bool m_gathered = false;
};

}  // namespace

void ScffReader::AssignCodes(CSCFFile& c) {
    // Built when a unit without a code needs them: a configuration that has its codes needs none.
    std::optional<IdIndex> primaries;
    std::optional<ChannelsOfUnits> channels;
    const std::size_t n = std::min<std::size_t>(c.m_head.wAChnlCount, c.m_achnls.size());
    for (UNIT2_STRUCT& u : c.m_units2) {
        if (u.byCode > 100) continue;
        if (!primaries) primaries.emplace(c.m_units1);
        const long p = primaries->Find(u.dwUnit1);
        if (p < 0) continue;
        const UNIT1_STRUCT& u1 = c.m_units1[static_cast<std::size_t>(p)];
        // The unit's analog channels in use: how many, and the code of the first.
        if (!channels) channels.emplace(c.m_units2, c.m_achnls, n);
        const auto [count, k] = channels->Of(u.ID);
        const int code = AssignedCode(u1.type1, u.type, u.byPos, count == 1, k);
        if (code >= 0) u.byCode = static_cast<BYTE>(code);
    }
}
