// Byte-packed, little-endian records of the station configuration, the settings record
// and the transformer differential elements. These are file layouts: never change them.
#pragma once

#include <cstddef>
#include <qb3fdz/platform.h>

#pragma pack(push, 1)

// ------------------------------------------------------------ configuration head
struct QB2FSCF_HEAD {
    char szFlag[16];        // "$QB2FSCF$"
    char szVersion[16];     // "1.00" or "2.00"
    char szType[16];        // recorder model
    char szStation[48];
    char szCode[16];        // recorder number
    char szRecorder[48];
    double dFreq;           // rated system frequency, Hz
    std::int16_t nADBits;
    DWORD dwADFull;         // sample code at the peak of the measuring range
    WORD wDSPCount;         // copy of byADSP; the only board count of a "1.00" file
    WORD wUnit1Count;
    WORD wUnit2Count;
    DWORD dwUnit1Pos;
    DWORD dwUnit2Pos;
    DWORD dwAChnlPos;
    DWORD dwDChnlPos;
    DWORD dwLastID;         // last unit ID handed out (shared by both unit kinds)
    WORD RType;             // recorder type
    DWORD dwExPos;
    DWORD dwExSize;
    BYTE byADSP;            // analog DSPs, 0..6 (16 channels each)
    BYTE byDDSP;            // digital DSPs, 0..8 (32 channels each)
    WORD wAChnlCount;
    WORD wDChnlCount;
    float fFactor;
    WORD wMapCount;
    BYTE reserved[130];
};

// --------------------------------------------------------------- primary units
struct TRM_SIDE {
    BYTE byConn;            // winding connection code (101 "Y", 102 "D", 110.. others)
    double dRatedU;         // rated primary voltage, kV
    BYTE byBranch;          // number of branches
    BYTE reserved[22];
};

struct DEV_TRM {
    double dCapacity;       // rated capacity, MVA
    BYTE reserved1[8];
    BYTE byWinding;         // 1 autotransformer, 2 two-winding, 3 three-winding
    BYTE reserved2;
    TRM_SIDE HV;
    TRM_SIDE LV;
    TRM_SIDE MV;            // unused for two-winding transformers
    BYTE reserved3[32];
    BYTE bTASelfComp;       // CTs compensate the phase shift themselves
    BYTE reserved4[109];
};

struct UNIT1_STRUCT {
    DWORD ID;
    BYTE type1;             // unit kind: 1 bus, 2 line, 3 transformer, 4 generator, 5 exciter
    BYTE type2;             // subtype within the kind
    BYTE Rating[16];        // kind-dependent ratings (f64 at unit offsets 6 and 14)
    char szName[106];
    union {
        DEV_TRM Trm;        // transformer kind area (type1 == 3)
        BYTE byKind[256];   // raw kind area of every other kind
    };
};

// ------------------------------------------------------------- secondary units
struct UNIT2_STRUCT {
    DWORD ID;
    BYTE type;              // 1 AC voltage, 2 AC current, 3 DC voltage, 4 DC current
    char szName[48];
    DWORD dwUnit1;          // owning primary unit
    BYTE byPos;             // position within the primary unit
    BYTE byCode;            // application code; 0..100: none assigned
    BYTE reserved1[70];
    // Anonymous structs in a union are a GNU and MSVC extension that the record's field names
    // rely on; __extension__ keeps -pedantic quiet for the consumers that use it.
    __extension__ union {
        __extension__ struct {  // AC kinds
            double dRated1;     // rated primary value
            double dRated2;     // rated secondary value
            double dRatio;      // dRated1 / dRated2
            DWORD dwPTUnit;     // current kinds from the legacy reader: the bus's voltage unit
            BYTE reserved2[99];
        };
        __extension__ struct {  // DC kinds overlay the AC fields from unit offset 144
            BYTE dcPad[15];
            double dDCRatio;    // secondary to primary factor
            double dDCK;        // linear factor
            double dDCB;        // linear offset
            BYTE bDCLinear;     // convert with dDCK and dDCB
            char szDCUnit[87];  // unit of the engineering quantity
        };
    };
};

// -------------------------------------------------------------------- channels
struct CHNL_STRUCT {
    char szName[48];
    BYTE bUsed;             // 0: channel not configured
    DWORD dwUnit2;          // measured secondary unit
    BYTE byU1Type;          // copies of the owning primary unit's type1 / type2
    BYTE byU1Type2;
    BYTE byType;            // channel type (0 empty .. 6 digital)
    BYTE byCode;            // measurement or function code
    double dGain;           // calibration coefficient
    double dValue2;
    double dRated;          // rated secondary value, V or A
    double dRange;          // measuring range, r.m.s. secondary value
    BYTE byDFlag;
    BYTE reserved[38];
};

// ----------------------------------------------------------------- map entries
struct U1U2CH_MAP {
    WORD wAChnl;            // analog channel index
    WORD wCode;             // application code of the secondary unit
    WORD wKind;             // 1 bus voltage, 2 line current, 3/4/5 transformer differentials
    BYTE byPhase;           // measurement code of the channel
    BYTE byPolarity;        // 1: reversed polarity end; 2 or more is invalid
    DWORD dwUnit1;
    DWORD dwUnit2;
};

// ---------------------------------------------------- transformer differentials
struct TRM_BRANCH {
    float fK;               // balance coefficient, with polarity sign and matrix factor
    signed char Mtx[3];     // compensation-matrix row
    BYTE reserved;
    BYTE IA_Chnl;           // analog channel of phase A; 255 = none
    BYTE IB_Chnl;
    BYTE IC_Chnl;
    BYTE Flag;              // bits 0..2: phase channels present; 0xF0: polarity end on the transformer side
};

struct QB3C_FDZ_TRM_Id {
    DWORD UID;              // transformer unit; 0 = none
    TRM_BRANCH K[7];        // HV 1, HV 2, MV 1, MV 2, LV 1, LV 2, LV 3
    WORD MSKA;              // bit 0: element available; bit 15: CT self-compensation
    WORD MSKB;              // bit 0: element switched on
    float fStart;           // start setting, A secondary
};

struct TRM_BRANCH_CW {
    float fK;
    BYTE IA_Chnl;
    BYTE IB_Chnl;
    BYTE IC_Chnl;
    BYTE Flag;
};

struct QB3C_FDZ_TRM_Idcw {
    DWORD UID;
    TRM_BRANCH_CW K[5];     // HV 1, HV 2, MV 1, MV 2, the unit with application code 143
    WORD MSKA;
    WORD MSKB;
    float fStart;
};

// The zero-sequence element has the per-side element's layout.
struct QB3C_FDZ_TRM_Ido : QB3C_FDZ_TRM_Idcw {};

// ------------------------------------------------------------ settings record
struct FDZ_AC_STRUCT {
    BYTE Dim;               // low nibble 1/3/5 volts, 2/4 amperes
    BYTE byCode;            // measurement code of the channel
    WORD wAux;
    WORD MSKA;              // available criteria
    WORD MSKB;              // switched-on criteria
    float fVal[12];         // fVal[k] belongs to criterion bit k
};

struct FDZ_DG_STRUCT {
    DWORD MSKA;             // channels that exist and may start a recording
    DWORD MSKB;             // change-of-state start, kept equal to MSKC
    DWORD MSKC;
};

struct QB3_FDZ {
    char szMagic[12];       // "QB3XFDZFILE"
    BYTE reserved1[22];
    WORD wVersion;          // 5628 or more
    float SYS[3];
    BYTE reserved2[28];
    DWORD nADSP;
    DWORD nDDSP;
    DWORD CR_Para[7];       // CR_Para[3] is stored as CR_Para[2] + CR_Para[3]
    DWORD nContFreq;        // continuous-recording sampling frequency, Hz
    DWORD nSampFreq;
    BYTE reserved3[20];
    WORD FQ_MSKA;
    WORD FQ_MSKB;
    float FQ_Rate;
    float FQ_High;
    float FQ_Low;
    FDZ_AC_STRUCT AC[96];
    FDZ_DG_STRUCT DG[8];
    QB3C_FDZ_TRM_Id Trm_Id[2];
    BYTE reserved4[208];
};

#pragma pack(pop)

#define QB3FDZ_OFFSET(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
static_assert(sizeof(QB2FSCF_HEAD) == 352);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szFlag, 0);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szVersion, 16);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szType, 32);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szStation, 48);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szCode, 96);
QB3FDZ_OFFSET(QB2FSCF_HEAD, szRecorder, 112);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dFreq, 160);
QB3FDZ_OFFSET(QB2FSCF_HEAD, nADBits, 168);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwADFull, 170);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wDSPCount, 174);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wUnit1Count, 176);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wUnit2Count, 178);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwUnit1Pos, 180);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwUnit2Pos, 184);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwAChnlPos, 188);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwDChnlPos, 192);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwLastID, 196);
QB3FDZ_OFFSET(QB2FSCF_HEAD, RType, 200);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwExPos, 202);
QB3FDZ_OFFSET(QB2FSCF_HEAD, dwExSize, 206);
QB3FDZ_OFFSET(QB2FSCF_HEAD, byADSP, 210);
QB3FDZ_OFFSET(QB2FSCF_HEAD, byDDSP, 211);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wAChnlCount, 212);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wDChnlCount, 214);
QB3FDZ_OFFSET(QB2FSCF_HEAD, fFactor, 216);
QB3FDZ_OFFSET(QB2FSCF_HEAD, wMapCount, 220);
QB3FDZ_OFFSET(QB2FSCF_HEAD, reserved, 222);

static_assert(sizeof(TRM_SIDE) == 32);
QB3FDZ_OFFSET(TRM_SIDE, byConn, 0);
QB3FDZ_OFFSET(TRM_SIDE, dRatedU, 1);
QB3FDZ_OFFSET(TRM_SIDE, byBranch, 9);
QB3FDZ_OFFSET(TRM_SIDE, reserved, 10);

// DEV_TRM sits at unit offset 128: its offsets plus 128 are the unit's.
static_assert(sizeof(DEV_TRM) == 256);
QB3FDZ_OFFSET(DEV_TRM, dCapacity, 0);
QB3FDZ_OFFSET(DEV_TRM, reserved1, 8);
QB3FDZ_OFFSET(DEV_TRM, byWinding, 16);
QB3FDZ_OFFSET(DEV_TRM, reserved2, 17);
QB3FDZ_OFFSET(DEV_TRM, HV, 18);
QB3FDZ_OFFSET(DEV_TRM, LV, 50);
QB3FDZ_OFFSET(DEV_TRM, MV, 82);
QB3FDZ_OFFSET(DEV_TRM, reserved3, 114);
QB3FDZ_OFFSET(DEV_TRM, bTASelfComp, 146);
QB3FDZ_OFFSET(DEV_TRM, reserved4, 147);

static_assert(sizeof(UNIT1_STRUCT) == 384);
QB3FDZ_OFFSET(UNIT1_STRUCT, ID, 0);
QB3FDZ_OFFSET(UNIT1_STRUCT, type1, 4);
QB3FDZ_OFFSET(UNIT1_STRUCT, type2, 5);
QB3FDZ_OFFSET(UNIT1_STRUCT, Rating, 6);
QB3FDZ_OFFSET(UNIT1_STRUCT, szName, 22);
QB3FDZ_OFFSET(UNIT1_STRUCT, Trm, 128);
QB3FDZ_OFFSET(UNIT1_STRUCT, byKind, 128);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, byWinding) == 144);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, HV) == 146);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, LV) == 178);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, MV) == 210);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, bTASelfComp) == 274);

static_assert(sizeof(UNIT2_STRUCT) == 256);
QB3FDZ_OFFSET(UNIT2_STRUCT, ID, 0);
QB3FDZ_OFFSET(UNIT2_STRUCT, type, 4);
QB3FDZ_OFFSET(UNIT2_STRUCT, szName, 5);
QB3FDZ_OFFSET(UNIT2_STRUCT, dwUnit1, 53);
QB3FDZ_OFFSET(UNIT2_STRUCT, byPos, 57);
QB3FDZ_OFFSET(UNIT2_STRUCT, byCode, 58);
QB3FDZ_OFFSET(UNIT2_STRUCT, reserved1, 59);
QB3FDZ_OFFSET(UNIT2_STRUCT, dRated1, 129);
QB3FDZ_OFFSET(UNIT2_STRUCT, dRated2, 137);
QB3FDZ_OFFSET(UNIT2_STRUCT, dRatio, 145);
QB3FDZ_OFFSET(UNIT2_STRUCT, dwPTUnit, 153);
QB3FDZ_OFFSET(UNIT2_STRUCT, reserved2, 157);
QB3FDZ_OFFSET(UNIT2_STRUCT, dcPad, 129);
QB3FDZ_OFFSET(UNIT2_STRUCT, dDCRatio, 144);
QB3FDZ_OFFSET(UNIT2_STRUCT, dDCK, 152);
QB3FDZ_OFFSET(UNIT2_STRUCT, dDCB, 160);
QB3FDZ_OFFSET(UNIT2_STRUCT, bDCLinear, 168);
QB3FDZ_OFFSET(UNIT2_STRUCT, szDCUnit, 169);

static_assert(sizeof(CHNL_STRUCT) == 128);
QB3FDZ_OFFSET(CHNL_STRUCT, szName, 0);
QB3FDZ_OFFSET(CHNL_STRUCT, bUsed, 48);
QB3FDZ_OFFSET(CHNL_STRUCT, dwUnit2, 49);
QB3FDZ_OFFSET(CHNL_STRUCT, byU1Type, 53);
QB3FDZ_OFFSET(CHNL_STRUCT, byU1Type2, 54);
QB3FDZ_OFFSET(CHNL_STRUCT, byType, 55);
QB3FDZ_OFFSET(CHNL_STRUCT, byCode, 56);
QB3FDZ_OFFSET(CHNL_STRUCT, dGain, 57);
QB3FDZ_OFFSET(CHNL_STRUCT, dValue2, 65);
QB3FDZ_OFFSET(CHNL_STRUCT, dRated, 73);
QB3FDZ_OFFSET(CHNL_STRUCT, dRange, 81);
QB3FDZ_OFFSET(CHNL_STRUCT, byDFlag, 89);
QB3FDZ_OFFSET(CHNL_STRUCT, reserved, 90);

static_assert(sizeof(U1U2CH_MAP) == 16);
QB3FDZ_OFFSET(U1U2CH_MAP, wAChnl, 0);
QB3FDZ_OFFSET(U1U2CH_MAP, wCode, 2);
QB3FDZ_OFFSET(U1U2CH_MAP, wKind, 4);
QB3FDZ_OFFSET(U1U2CH_MAP, byPhase, 6);
QB3FDZ_OFFSET(U1U2CH_MAP, byPolarity, 7);
QB3FDZ_OFFSET(U1U2CH_MAP, dwUnit1, 8);
QB3FDZ_OFFSET(U1U2CH_MAP, dwUnit2, 12);

static_assert(sizeof(TRM_BRANCH) == 12);
QB3FDZ_OFFSET(TRM_BRANCH, fK, 0); QB3FDZ_OFFSET(TRM_BRANCH, reserved, 7);
QB3FDZ_OFFSET(TRM_BRANCH, Mtx, 4); QB3FDZ_OFFSET(TRM_BRANCH, IA_Chnl, 8);
QB3FDZ_OFFSET(TRM_BRANCH, IB_Chnl, 9); QB3FDZ_OFFSET(TRM_BRANCH, IC_Chnl, 10);
QB3FDZ_OFFSET(TRM_BRANCH, Flag, 11);
static_assert(sizeof(QB3C_FDZ_TRM_Id) == 96);
QB3FDZ_OFFSET(QB3C_FDZ_TRM_Id, UID, 0); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Id, K, 4); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Id, MSKA, 88);
QB3FDZ_OFFSET(QB3C_FDZ_TRM_Id, MSKB, 90); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Id, fStart, 92);
static_assert(sizeof(TRM_BRANCH_CW) == 8);
QB3FDZ_OFFSET(TRM_BRANCH_CW, fK, 0); QB3FDZ_OFFSET(TRM_BRANCH_CW, IA_Chnl, 4);
QB3FDZ_OFFSET(TRM_BRANCH_CW, IB_Chnl, 5); QB3FDZ_OFFSET(TRM_BRANCH_CW, IC_Chnl, 6);
QB3FDZ_OFFSET(TRM_BRANCH_CW, Flag, 7);
static_assert(sizeof(QB3C_FDZ_TRM_Idcw) == 52 && sizeof(QB3C_FDZ_TRM_Ido) == 52);
QB3FDZ_OFFSET(QB3C_FDZ_TRM_Idcw, UID, 0); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Idcw, K, 4); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Idcw, MSKA, 44);
QB3FDZ_OFFSET(QB3C_FDZ_TRM_Idcw, MSKB, 46); QB3FDZ_OFFSET(QB3C_FDZ_TRM_Idcw, fStart, 48);

static_assert(sizeof(FDZ_AC_STRUCT) == 56);
QB3FDZ_OFFSET(FDZ_AC_STRUCT, Dim, 0); QB3FDZ_OFFSET(FDZ_AC_STRUCT, byCode, 1); QB3FDZ_OFFSET(FDZ_AC_STRUCT, wAux, 2);
QB3FDZ_OFFSET(FDZ_AC_STRUCT, MSKA, 4); QB3FDZ_OFFSET(FDZ_AC_STRUCT, MSKB, 6);
QB3FDZ_OFFSET(FDZ_AC_STRUCT, fVal, 8);
static_assert(sizeof(FDZ_DG_STRUCT) == 12);
QB3FDZ_OFFSET(FDZ_DG_STRUCT, MSKA, 0); QB3FDZ_OFFSET(FDZ_DG_STRUCT, MSKB, 4); QB3FDZ_OFFSET(FDZ_DG_STRUCT, MSKC, 8);
static_assert(sizeof(QB3_FDZ) == 6028);
QB3FDZ_OFFSET(QB3_FDZ, szMagic, 0); QB3FDZ_OFFSET(QB3_FDZ, reserved1, 12);
QB3FDZ_OFFSET(QB3_FDZ, wVersion, 34); QB3FDZ_OFFSET(QB3_FDZ, SYS, 36);
QB3FDZ_OFFSET(QB3_FDZ, reserved2, 48); QB3FDZ_OFFSET(QB3_FDZ, nADSP, 76); QB3FDZ_OFFSET(QB3_FDZ, nDDSP, 80);
QB3FDZ_OFFSET(QB3_FDZ, CR_Para, 84); QB3FDZ_OFFSET(QB3_FDZ, nContFreq, 112);
QB3FDZ_OFFSET(QB3_FDZ, nSampFreq, 116); QB3FDZ_OFFSET(QB3_FDZ, reserved3, 120); QB3FDZ_OFFSET(QB3_FDZ, FQ_MSKA, 140);
QB3FDZ_OFFSET(QB3_FDZ, FQ_MSKB, 142); QB3FDZ_OFFSET(QB3_FDZ, FQ_Rate, 144);
QB3FDZ_OFFSET(QB3_FDZ, FQ_High, 148); QB3FDZ_OFFSET(QB3_FDZ, FQ_Low, 152);
QB3FDZ_OFFSET(QB3_FDZ, AC, 156); QB3FDZ_OFFSET(QB3_FDZ, DG, 5532);
QB3FDZ_OFFSET(QB3_FDZ, Trm_Id, 5628); QB3FDZ_OFFSET(QB3_FDZ, reserved4, 5820);
#undef QB3FDZ_OFFSET

// Criterion bits of an AC entry.
namespace qb3fdz {
constexpr WORD kAcSectionBits = 0x0F0F;   // analog criteria
constexpr WORD kSqSectionBits = 0x00E0;   // sequence criteria
constexpr DWORD kSettingsRecordSize = sizeof(QB3_FDZ);
}  // namespace qb3fdz
