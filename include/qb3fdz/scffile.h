// CSCFFile: the station configuration of one recorder, its native and legacy readers,
// its writer, queries, application codes, channel map and differential defaults.
#pragma once

#include <qb3fdz/export.h>

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>
#include <qb3fdz/records.h>

class QB3FDZ_EXPORT CSCFFile {
public:
    CSCFFile();                                   // an empty configuration
    virtual ~CSCFFile();
    CSCFFile(const CSCFFile&) = delete;           // use Copy
    CSCFFile& operator=(const CSCFFile&) = delete;

    // ------------------------------------------------------------ storage and files
    void Empty();                                 // default head, no units, no channels
    BOOL SetDSPCount(BYTE analogDsps, BYTE digitalDsps);   // resizes the channel arrays
    BOOL SetExData(const BYTE* source, DWORD length);       // null source: zero-filled
    BYTE* GetExData(DWORD& length);               // null when there is none
    std::time_t GetTime() const;                  // time of the file last read or saved by path
    DWORD GetSize() const;                        // bytes that Save would write without cleaning

    static BOOL CheckScff(const std::string& path);  // consistent native file
    static BOOL CheckFile(const std::string& path);  // nonzero for a consistent file of any format
    BOOL Read(const std::string& path);           // checks, then reads any of the three formats
    BOOL Read(HANDLE fd);
    BOOL Read(CFile* file);
    BOOL ReadScff(HANDLE fd);
    BOOL ReadScff(CFile* file);
    BOOL Save(const std::string& path);           // durable replace of the file
    BOOL Save(CFile* file);
    BOOL Copy(const CSCFFile* source);
    int CleanU2();                                // drops orphaned secondary units; returns the count left

    // ------------------------------------------------------------- legacy formats
    static BOOL CheckCon(const std::string& path);   // version-2.00 file
    static BOOL CheckCon1(const std::string& path);  // version-3.00 file
    BOOL ReadCon(HANDLE fd);
    BOOL ReadCon(CFile* file);
    BOOL ReadCon1(HANDLE fd);
    BOOL ReadCon1(CFile* file);

    // ------------------------------------------------------- counts and direct access
    QB2FSCF_HEAD* GetHead();
    const QB2FSCF_HEAD* GetHead() const;
    WORD GetRType() const;
    WORD GetCount(int what) const;                // 1 U1, 2 U2, 3 analog, 4 digital, 5 wDSPCount,
                                                  // 6..9 U2 of type 1..4, 10 byADSP, 11 byDDSP, 12 map
    void* GetUnit(int what);                      // first record: 1 U1, 2 U2, 3 analog, 4 digital, 12 map
    UNIT1_STRUCT* GetUnit1(DWORD id);
    UNIT2_STRUCT* GetUnit2(DWORD id);
    BOOL GetUnit(DWORD id, UNIT1_STRUCT& out);
    BOOL GetUnit(DWORD id, UNIT2_STRUCT& out);
    CHNL_STRUCT* GetAChnl(int index);
    CHNL_STRUCT* GetDChnl(int index);
    BOOL SetAChnl(int index, const CHNL_STRUCT* source);
    BOOL SetDChnl(int index, const CHNL_STRUCT* source);
    UNIT2_STRUCT* GetUnit2(const CHNL_STRUCT* channel);
    UNIT1_STRUCT* GetUnit1(const CHNL_STRUCT* channel);
    WORD GetUsedACCount() const;
    WORD GetUsedDCCount() const;

    // --------------------------------------------------- lookups by name, edits, lists
    DWORD FindUnit1(const std::string& name);
    DWORD FindUnit2(const std::string& name);
    BOOL SaveUnit(UNIT1_STRUCT& unit);            // may write a new ID into unit
    BOOL SaveUnit(UNIT2_STRUCT& unit);
    BOOL RemoveUnit(DWORD id);
    int GetU2sOnU1(DWORD unit1, std::vector<DWORD>& out);
    int GetAChnlsOnU2(DWORD unit2, std::vector<WORD>& out);
    int GetDChnlsOnU2(DWORD unit2, std::vector<WORD>& out);
    int GetAChnlsOnU1(DWORD unit1, std::vector<WORD>& out);
    int GetDChnlsOnU1(DWORD unit1, std::vector<WORD>& out);
    BYTE GetABCN_OnPtCt(DWORD unit2, BYTE out[4]);
    BYTE GetChnlGroupType(int group);             // 1 voltage group, 2 current group, 0 other

    // ---------------------------------------------- conversions, comparisons, checks
    static void GetAChnlUnit(WORD channelType, std::string* text);
    double GetK_Sto2(WORD index);
    double GetK_2to1(WORD index, std::string* unit);
    double Convert_2to1(WORD index, double secondary, std::string* unit);
    static BOOL SameAsHead(const QB2FSCF_HEAD* a, const QB2FSCF_HEAD* b);
    static BOOL SameAsAChnl(const CHNL_STRUCT* a, const CHNL_STRUCT* b);
    static BOOL SameAsAChnlEx(const CHNL_STRUCT* a, const CHNL_STRUCT* b);
    static BOOL SameAsDChnl(const CHNL_STRUCT* a, const CHNL_STRUCT* b);
    static BOOL SameAsChnlGroup(const CHNL_STRUCT* a, const CHNL_STRUCT* b);
    BOOL IsExchangeAC(DWORD unit2);
    BOOL CanCheckFreq(WORD dsp);
    BOOL CanCheckExci(WORD dsp);
    BOOL CanCheckLowExci(WORD dsp);
    BOOL CanCheckRealPwr(WORD dsp);
    BOOL CanCheckTrnExci(WORD dsp);
    BOOL CanCheckCurErr(WORD dsp);

    // ------------------------------------------------ application codes and channel map
    void Update();
    BOOL SaveU1U2CHMap(U1U2CH_MAP& entry);
    U1U2CH_MAP* GetU1U2CHMap(DWORD unit1, WORD code, WORD kind, WORD phase);
    BOOL U1U2CHMapIsValid(U1U2CH_MAP* entry);
    int CleanU1U2CHMap();
    int FillU1U2CHMap();

    // ------------------------------------------------- transformer differential defaults
    void TrmFdzId_Init(DWORD id, QB3C_FDZ_TRM_Id* rec);
    void TrmFdzId_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Id* rec);
    void TrmFdzId_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Id* rec);
    void TrmFdzIdcw_Init(DWORD id, QB3C_FDZ_TRM_Idcw* rec);
    void TrmFdzIdcw_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Idcw* rec);
    void TrmFdzIdcw_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Idcw* rec);
    void TrmFdzIdo_Init(DWORD id, QB3C_FDZ_TRM_Ido* rec);
    void TrmFdzIdo_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Ido* rec);
    void TrmFdzIdo_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Ido* rec);
    int FdzSq_InitChns(UNIT1_STRUCT* unit, BYTE channels[4]);
    void TrmFdzId_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Id* rec);
    void TrmFdzIdcw_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Idcw* rec);
    void TrmFdzIdo_DebugInfo(std::ostream& out, QB3C_FDZ_TRM_Ido* rec);

    // A blank differential record: all zero, the channel bytes of every branch 255.
    static void BlankTrmId(QB3C_FDZ_TRM_Id* rec);
    static void BlankTrmIdcw(QB3C_FDZ_TRM_Idcw* rec);

protected:
    int FindUnit(int kind, DWORD id) const;       // index in list kind (1 or 2), -1 when absent

private:
    QB2FSCF_HEAD m_head;
    std::vector<UNIT1_STRUCT> m_units1;
    std::vector<UNIT2_STRUCT> m_units2;
    std::vector<U1U2CH_MAP> m_map;
    std::vector<CHNL_STRUCT> m_achnls;            // 16 x byADSP records
    std::vector<CHNL_STRUCT> m_dchnls;            // 32 x byDDSP records
    std::vector<BYTE> m_exData;
    std::time_t m_time = 0;

    friend class ScffReader;                      // config/ reader internals
    friend class LegacyReader;                    // config/ legacy conversion internals
};
