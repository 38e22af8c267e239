// CData: one block of movable global memory, locked while held. CVxFile: a file held
// whole in memory, checked by the derived class when it is loaded.
#pragma once

#include <qb3fdz/export.h>

#include <cstdint>
#include <ctime>
#include <string>

#include <qb3fdz/platform.h>

class QB3FDZ_EXPORT CData {
public:
    CData();
    virtual ~CData();
    // Copies share the block: exactly one of them may release it (the other Detaches).
    CData(const CData& other) = default;
    CData& operator=(const CData& other) = default;

    BOOL Alloc(DWORD size);                       // same size keeps the contents; else zero-filled
    void Free();
    BYTE* Data();
    BYTE* Data(DWORD offset);                     // null when offset >= length
    BOOL PutData(const void* item, DWORD itemSize, DWORD offset, DWORD count);
    DWORD Length() const;
    BOOL Attach(DWORD size, void* memory);        // refers to memory it does not own
    BOOL Attach(HGLOBAL handle, DWORD size);      // takes ownership and locks once
    HGLOBAL Detach();                             // hands over the block, still locked once
    BOOL Copy(const CData& source);
    BOOL PointerIn(const BYTE* p) const;
    DWORD BufLength(const BYTE* p) const;
    void Zero();

private:
    void Release();
    BYTE* m_pData = nullptr;
    HGLOBAL m_hData = nullptr;
    DWORD m_dwLength = 0;
};

class QB3FDZ_EXPORT CVxFile {
public:
    CVxFile();
    virtual ~CVxFile();
    CVxFile(const CVxFile& other) = default;      // shares the image block, as CData does
    CVxFile& operator=(const CVxFile& other) = default;

    virtual BOOL ReadFile(CFile* file, DWORD length);  // loads length bytes, then CheckData
    virtual BOOL ReadFile();                            // the file named by the file name
    virtual BOOL ReadFile(const std::string& fileName);
    virtual BOOL WriteFile(const std::string& fileName);
    virtual void InitData();
    virtual BOOL CheckData();
    virtual BOOL Copy(CData* source);
    virtual BOOL Copy(CVxFile* source);

    BOOL SetLength(DWORD size);
    DWORD Size() const;
    BYTE* Data(DWORD offset = 0);
    std::string Error() const;
    WORD Version() const;
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    std::time_t GetTime() const;
    void Close();

protected:
    // Reads the file named by the file name whole (at most maxLength bytes; a longer one is
    // refused as a wrong length) under the lock that saves respect, then loads it.
    BOOL ReadNamedFile(std::uint64_t maxLength);

    std::string m_strError;
    std::string m_strFileName;
    WORD m_wVersion = 0;
    CData m_Data;
    std::time_t m_Time = 0;
};
