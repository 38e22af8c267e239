// Code tables of the configuration: GBK names indexed by code (16-byte rows).
#pragma once

#include <qb3fdz/export.h>

#include <string>

namespace qb3fdz {

enum class CodeTable {
    UnitKind,         // UNIT1_STRUCT.type1
    SecondaryKind,    // UNIT2_STRUCT.type
    TrmKind,          // transformer type2 (rows 0..2) and byWinding + 2
    TrmSide,          // order of the side blocks
    ConnType,
    ExciterKind,
    LineKind,
    GeneratorPos,     // UNIT2_STRUCT.byPos of a generator
    TrmPos,           // UNIT2_STRUCT.byPos of a transformer
    LinePos,
    CompMode,
    ChnlType,         // CHNL_STRUCT.byType
    MeasCode,         // CHNL_STRUCT.byCode, U1U2CH_MAP.byPhase (64 rows)
};

// The GBK name of a code; empty for a code beyond the table or on an empty row.
QB3FDZ_EXPORT const std::string& CodeName(CodeTable table, int code);

// Name of a winding connection code of a transformer side ("Y", "D11", ...); empty otherwise.
QB3FDZ_EXPORT const char* TrmConnName(int code);

}  // namespace qb3fdz
