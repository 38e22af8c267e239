// fdz diff FILE.scff [ID]: the differential defaults of the transformers of a configuration,
// as the longitudinal dump (and, for autotransformers, the per-side and zero-sequence dumps).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "config/reason.h"
#include "platform/messages.h"

namespace fdz {
namespace {

using qb3fdz::Tr;

// A unit ID in decimal: 1 to 4294967295, nothing else on the text.
bool ParseId(const std::string& text, DWORD& id) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v == 0 || v > 0xFFFFFFFFull) return false;
    id = static_cast<DWORD>(v);
    return true;
}

void DumpTransformer(CSCFFile& scf, const UNIT1_STRUCT& unit, std::ostringstream& gbk) {
    QB3C_FDZ_TRM_Id id;
    scf.TrmFdzId_Init(unit.ID, &id);
    scf.TrmFdzId_DebugInfo(gbk, &id);
    if (unit.Trm.byWinding == 1) {
        QB3C_FDZ_TRM_Idcw cw;
        scf.TrmFdzIdcw_Init(unit.ID, &cw);
        gbk << '\n';
        scf.TrmFdzIdcw_DebugInfo(gbk, &cw);
        QB3C_FDZ_TRM_Ido zo;
        scf.TrmFdzIdo_Init(unit.ID, &zo);
        gbk << '\n';
        scf.TrmFdzIdo_DebugInfo(gbk, &zo);
    }
}

}  // namespace

int CmdDiff(const Call& call) {
    const Args& args = call.Operands();
    DWORD wanted = 0;
    if (args.size() == 2 && !ParseId(args[1], wanted)) return call.Usage(qb3fdz::Format(Tr("'%s' is not a unit ID"), args[1].c_str()));
    CSCFFile scf;
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(scf, args[0]); !why.ok()) {
        std::fprintf(stderr, Tr("fdz diff: %s: %s\n"), args[0].c_str(), qb3fdz::config::Describe(why).c_str());
        return 1;
    }

    // Copies: the computations look units up again and must not see a moving list.
    std::vector<UNIT1_STRUCT> transformers;
    if (wanted != 0) {
        // The unit that lookups by this ID find is the one the defaults are computed for.
        if (const UNIT1_STRUCT* u = scf.GetUnit1(wanted); u && u->type1 == 3) transformers.push_back(*u);
    } else {
        const auto* units = static_cast<const UNIT1_STRUCT*>(scf.GetUnit(1));
        for (int i = 0; units && i < scf.GetCount(1); ++i)
            if (units[i].type1 == 3) transformers.push_back(units[i]);
    }
    if (transformers.empty()) {
        if (wanted != 0) {
            std::fprintf(stderr, Tr("fdz diff: no transformer has the ID %lu in '%s'\n"),
                         static_cast<unsigned long>(wanted), args[0].c_str());
            return 1;
        }
        std::fprintf(stderr, Tr("fdz diff: '%s' has no transformer\n"), args[0].c_str());
        return 0;
    }

    std::ostringstream gbk;
    for (std::size_t i = 0; i < transformers.size(); ++i) {
        if (i) gbk << '\n';
        DumpTransformer(scf, transformers[i], gbk);
    }
    const std::string text = qb3fdz::GbkToUtf8(gbk.str());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace fdz
