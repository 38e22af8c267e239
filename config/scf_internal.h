// Internals shared by the configuration sources of config/: the native reader, the head
// consistency rules, and indexes that the bulk map and unit operations use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <qb3fdz/scffile.h>

#include "config/cursor.h"
#include "config/layout.h"
#include "config/reason.h"
#include "platform/input.h"

namespace qb3fdz::config {

// The rules of CheckScff over a head (zero-filled beyond what the file holds) and the file's
// size: the first rule broken, with its figures.
Reason CheckScffHead(const QB2FSCF_HEAD& head, std::uint64_t fileSize);

// The counts of the records that Save writes for a configuration as it stands.
ScffCounts SavedCounts(const QB2FSCF_HEAD& head, std::size_t units1, std::size_t units2, std::size_t map,
                       std::size_t exBytes);

// Writes the counts and the block offsets of a layout into a head, as Save keeps them.
void StampLayout(QB2FSCF_HEAD& head, const ScffCounts& counts);

// Whether a head's RType keeps the map list in the file.
inline bool StoresMap(WORD rtype) { return rtype == 5 || rtype == 10 || rtype == 11 || rtype == 12; }

// First-match lookup of unit IDs for bulk passes (ID 0 never matches, as in FindUnit).
// IDs handed out by the shared counter are small and dense, so a table indexed by ID is
// used when it stays within a few times the number of units; otherwise a sorted list.
// Should neither fit in memory, lookups fall back to the linear search.
class IdIndex {
public:
    template <class Unit> explicit IdIndex(const std::vector<Unit>& units) noexcept {
        m_list = &units;
        m_linear = [](const void* list, DWORD id) -> long {
            const auto& v = *static_cast<const std::vector<Unit>*>(list);
            for (std::size_t i = 0; i < v.size(); ++i)
                if (v[i].ID == id) return static_cast<long>(i);
            return -1;
        };
        try {
            DWORD maxId = 0;
            for (const Unit& u : units) maxId = std::max(maxId, u.ID);
            if (std::uint64_t{maxId} <= 4 * std::uint64_t{units.size()} + 1024) {
                m_table.assign(std::size_t{maxId} + 1, -1);
                // Walking backwards leaves the first unit of an ID in the table.
                for (std::size_t i = units.size(); i-- > 0;)
                    if (units[i].ID != 0) m_table[units[i].ID] = static_cast<std::int32_t>(i);
                m_mode = Mode::Table;
                return;
            }
            m_ids.reserve(units.size());
            for (std::size_t i = 0; i < units.size(); ++i)
                if (units[i].ID != 0) m_ids.emplace_back(units[i].ID, static_cast<std::uint32_t>(i));
            std::sort(m_ids.begin(), m_ids.end());
            m_mode = Mode::Sorted;
        } catch (...) {
            m_table.clear();
            m_ids.clear();
            m_mode = Mode::Linear;
        }
    }
    // Index of the first unit with the ID, or -1.
    long Find(DWORD id) const {
        if (id == 0) return -1;
        switch (m_mode) {
        case Mode::Table: return id < m_table.size() ? m_table[id] : -1;
        case Mode::Sorted: {
            auto it = std::lower_bound(m_ids.begin(), m_ids.end(), std::make_pair(id, std::uint32_t{0}));
            return it != m_ids.end() && it->first == id ? static_cast<long>(it->second) : -1;
        }
        case Mode::Linear: break;
        }
        return m_linear(m_list, id);
    }
    bool Has(DWORD id) const { return Find(id) >= 0; }

private:
    enum class Mode { Linear, Table, Sorted };
    Mode m_mode = Mode::Linear;
    std::vector<std::int32_t> m_table;
    std::vector<std::pair<DWORD, std::uint32_t>> m_ids;
    const void* m_list = nullptr;
    long (*m_linear)(const void*, DWORD) = nullptr;
};

}  // namespace qb3fdz::config

// Friend of CSCFFile: the parts of reading and of the map list that work on its storage.
class ScffReader {
public:
    // The native reader (ReadScff): the head from the bytes an input's first bytes, the
    // records, which are stored as they are, straight from the input into their lists.
    static qb3fdz::config::Reason ReadScff(CSCFFile& cfg, qb3fdz::config::Cursor& head,
                                           qb3fdz::platform::InputSource& records);
    static qb3fdz::config::Reason ReadScffBody(CSCFFile& cfg, qb3fdz::config::Cursor& head,
                                               qb3fdz::platform::InputSource& records);
    // Stores entries read from a file, a later entry replacing an earlier one of its key
    // (into an empty list, entries itself becomes the list).
    static BOOL StoreMapEntries(CSCFFile& cfg, std::vector<U1U2CH_MAP>& entries);
    // CleanU1U2CHMap with indexes built once for the pass.
    static int CleanMap(CSCFFile& cfg);
    // The first step of Update: application codes of the secondary units that have none.
    static void AssignCodes(CSCFFile& cfg);
    // The file time of a configuration read by path.
    static void SetTime(CSCFFile& cfg, std::time_t t) { cfg.m_time = t; }
};
