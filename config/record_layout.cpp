// The configuration records are the file's own layout: every field's offset and every
// record's size is fixed here, beside those the public header already fixes.
#include <cstddef>

#include <qb3fdz/records.h>

// Pins the byte layout of the configuration records at compile time and produces no code to run.
// The native reader fills arrays of these structures straight from the file and Save copies them
// out whole, so a moved field would make stored files unreadable or wrongly read. Each group fixes
// a record's total size first, then its field offsets; the size also catches a last field that
// grows, which no offset would show.
#define QB3FDZ_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)

static_assert(sizeof(QB2FSCF_HEAD) == 352);
QB3FDZ_AT(QB2FSCF_HEAD, szFlag, 0);
QB3FDZ_AT(QB2FSCF_HEAD, szVersion, 16);
QB3FDZ_AT(QB2FSCF_HEAD, szType, 32);
QB3FDZ_AT(QB2FSCF_HEAD, szStation, 48);
QB3FDZ_AT(QB2FSCF_HEAD, szCode, 96);
QB3FDZ_AT(QB2FSCF_HEAD, szRecorder, 112);
QB3FDZ_AT(QB2FSCF_HEAD, dFreq, 160);
QB3FDZ_AT(QB2FSCF_HEAD, nADBits, 168);
// Offset 170 is not a multiple of 4: the head is packed. Natural alignment would put this 4-byte
// field at 172 and shift what follows.
QB3FDZ_AT(QB2FSCF_HEAD, dwADFull, 170);
QB3FDZ_AT(QB2FSCF_HEAD, wDSPCount, 174);
QB3FDZ_AT(QB2FSCF_HEAD, wUnit1Count, 176);
QB3FDZ_AT(QB2FSCF_HEAD, wUnit2Count, 178);
QB3FDZ_AT(QB2FSCF_HEAD, dwUnit1Pos, 180);
QB3FDZ_AT(QB2FSCF_HEAD, dwUnit2Pos, 184);
QB3FDZ_AT(QB2FSCF_HEAD, dwAChnlPos, 188);
QB3FDZ_AT(QB2FSCF_HEAD, dwDChnlPos, 192);
QB3FDZ_AT(QB2FSCF_HEAD, dwLastID, 196);
QB3FDZ_AT(QB2FSCF_HEAD, RType, 200);
QB3FDZ_AT(QB2FSCF_HEAD, dwExPos, 202);
QB3FDZ_AT(QB2FSCF_HEAD, dwExSize, 206);
QB3FDZ_AT(QB2FSCF_HEAD, byADSP, 210);
QB3FDZ_AT(QB2FSCF_HEAD, byDDSP, 211);
QB3FDZ_AT(QB2FSCF_HEAD, wAChnlCount, 212);
QB3FDZ_AT(QB2FSCF_HEAD, wDChnlCount, 214);
QB3FDZ_AT(QB2FSCF_HEAD, fFactor, 216);
QB3FDZ_AT(QB2FSCF_HEAD, wMapCount, 220);
// The reserved tail fills the head up to 352 bytes, here 352 - 222 = 130, so the first unit record
// starts at 352.
QB3FDZ_AT(QB2FSCF_HEAD, reserved, 222);

static_assert(sizeof(TRM_SIDE) == 32);
QB3FDZ_AT(TRM_SIDE, byConn, 0);
QB3FDZ_AT(TRM_SIDE, dRatedU, 1);
QB3FDZ_AT(TRM_SIDE, byBranch, 9);
QB3FDZ_AT(TRM_SIDE, reserved, 10);

// DEV_TRM sits at unit offset 128: its offsets plus 128 are the unit's.
static_assert(sizeof(DEV_TRM) == 256);
QB3FDZ_AT(DEV_TRM, dCapacity, 0);
QB3FDZ_AT(DEV_TRM, reserved1, 8);
QB3FDZ_AT(DEV_TRM, byWinding, 16);
QB3FDZ_AT(DEV_TRM, reserved2, 17);
// Three TRM_SIDE records of 32 bytes lie back to back, with LV before MV: 18, 50, 82, ending at
// 114 where reserved3 starts.
QB3FDZ_AT(DEV_TRM, HV, 18);
QB3FDZ_AT(DEV_TRM, LV, 50);
QB3FDZ_AT(DEV_TRM, MV, 82);
QB3FDZ_AT(DEV_TRM, reserved3, 114);
QB3FDZ_AT(DEV_TRM, bTASelfComp, 146);
QB3FDZ_AT(DEV_TRM, reserved4, 147);

static_assert(sizeof(UNIT1_STRUCT) == 384);
QB3FDZ_AT(UNIT1_STRUCT, ID, 0);
QB3FDZ_AT(UNIT1_STRUCT, type1, 4);
QB3FDZ_AT(UNIT1_STRUCT, type2, 5);
QB3FDZ_AT(UNIT1_STRUCT, Rating, 6);
QB3FDZ_AT(UNIT1_STRUCT, szName, 22);
QB3FDZ_AT(UNIT1_STRUCT, Trm, 128);
// byKind shares its offset with Trm, so it overlays the first byte of dCapacity; writing one
// changes the other.
QB3FDZ_AT(UNIT1_STRUCT, byKind, 128);
// Checks nested fields by their offset in the whole unit, for example 128 + 16 = 144 for
// byWinding.
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, byWinding) == 144);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, HV) == 146);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, LV) == 178);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, MV) == 210);
static_assert(offsetof(UNIT1_STRUCT, Trm) + offsetof(DEV_TRM, bTASelfComp) == 274);

static_assert(sizeof(UNIT2_STRUCT) == 256);
QB3FDZ_AT(UNIT2_STRUCT, ID, 0);
QB3FDZ_AT(UNIT2_STRUCT, type, 4);
QB3FDZ_AT(UNIT2_STRUCT, szName, 5);
QB3FDZ_AT(UNIT2_STRUCT, dwUnit1, 53);
QB3FDZ_AT(UNIT2_STRUCT, byPos, 57);
QB3FDZ_AT(UNIT2_STRUCT, byCode, 58);
QB3FDZ_AT(UNIT2_STRUCT, reserved1, 59);
QB3FDZ_AT(UNIT2_STRUCT, dRated1, 129);
QB3FDZ_AT(UNIT2_STRUCT, dRated2, 137);
QB3FDZ_AT(UNIT2_STRUCT, dRatio, 145);
QB3FDZ_AT(UNIT2_STRUCT, dwPTUnit, 153);
QB3FDZ_AT(UNIT2_STRUCT, reserved2, 157);
// The offsets step back to 129 because the DC fields overlay the rated values above. dDCRatio at
// 144 covers the last byte of dRated2 and the first seven of dRatio, so setting one group destroys
// the other.
QB3FDZ_AT(UNIT2_STRUCT, dcPad, 129);
QB3FDZ_AT(UNIT2_STRUCT, dDCRatio, 144);
QB3FDZ_AT(UNIT2_STRUCT, dDCK, 152);
QB3FDZ_AT(UNIT2_STRUCT, dDCB, 160);
QB3FDZ_AT(UNIT2_STRUCT, bDCLinear, 168);
QB3FDZ_AT(UNIT2_STRUCT, szDCUnit, 169);

static_assert(sizeof(CHNL_STRUCT) == 128);
QB3FDZ_AT(CHNL_STRUCT, szName, 0);
QB3FDZ_AT(CHNL_STRUCT, bUsed, 48);
// The one-byte bUsed leaves this field at an odd offset. CleanU2 therefore copies it into a DWORD
// before push_back, which would otherwise bind a reference to a misaligned field.
QB3FDZ_AT(CHNL_STRUCT, dwUnit2, 49);
QB3FDZ_AT(CHNL_STRUCT, byU1Type, 53);
QB3FDZ_AT(CHNL_STRUCT, byU1Type2, 54);
QB3FDZ_AT(CHNL_STRUCT, byType, 55);
QB3FDZ_AT(CHNL_STRUCT, byCode, 56);
QB3FDZ_AT(CHNL_STRUCT, dGain, 57);
QB3FDZ_AT(CHNL_STRUCT, dValue2, 65);
QB3FDZ_AT(CHNL_STRUCT, dRated, 73);
QB3FDZ_AT(CHNL_STRUCT, dRange, 81);
QB3FDZ_AT(CHNL_STRUCT, byDFlag, 89);
QB3FDZ_AT(CHNL_STRUCT, reserved, 90);

// The fields add up without gaps: 2 + 2 + 2 + 1 + 1 + 4 + 4 = 16.
static_assert(sizeof(U1U2CH_MAP) == 16);
QB3FDZ_AT(U1U2CH_MAP, wAChnl, 0);
QB3FDZ_AT(U1U2CH_MAP, wCode, 2);
QB3FDZ_AT(U1U2CH_MAP, wKind, 4);
QB3FDZ_AT(U1U2CH_MAP, byPhase, 6);
QB3FDZ_AT(U1U2CH_MAP, byPolarity, 7);
QB3FDZ_AT(U1U2CH_MAP, dwUnit1, 8);
QB3FDZ_AT(U1U2CH_MAP, dwUnit2, 12);

#undef QB3FDZ_AT
