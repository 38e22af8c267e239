// CQB3FDZFile: the settings file of one recorder (one 6028-byte QB3_FDZ record) with the
// station configuration it refers to; defaults, clearing and enabling of its sections.
#pragma once

#include <qb3fdz/export.h>

#include <string>

#include <qb3fdz/records.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/vxfile.h>

class QB3FDZ_EXPORT CQB3FDZFile : public CVxFile {
public:
    CQB3FDZFile();
    ~CQB3FDZFile() override;
    CQB3FDZFile(const CQB3FDZFile&) = delete;     // use Copy(CQB3FDZFile*)
    CQB3FDZFile& operator=(const CQB3FDZFile&) = delete;

    using CVxFile::ReadFile;
    // Loads a settings file; anything but one whole record is refused before it is loaded.
    BOOL ReadFile(CFile* file, DWORD length) override;
    BOOL ReadFile() override;                     // the named file, read no further than a record
    using CVxFile::Copy;
    void InitData() override;
    BOOL WriteFile(const std::string& fileName) override;   // durable replace, stored form
    BOOL ReadSCF(const std::string& configPath);            // reads the configuration only
    BOOL Copy(CQB3FDZFile* source);                         // configuration and settings
    QB3_FDZ* FDZFile();                                     // null unless a record is bound
    CSCFFile* SCFFile();
    void InitTrm_Id(int slot, DWORD transformerId);         // slot 0 or 1

    void Default();
    void DefaultSYS();
    void DefaultCR();
    void DefaultFQ();
    void DefaultAC();
    void DefaultDG();
    void DefaultSQ();
    void DefaultTrm_Id();
    void Empty();
    void EmptyFQ();
    void EmptyAC();
    void EmptyDG();
    void EmptySQ();
    void EmptyTrm_Id();
    void Enable();
    void EnableFQ();
    void EnableAC();
    void EnableDG();
    void EnableSQ();
    void EnableTrm_Id();

private:
    BOOL CheckData() override;                    // binds and checks the record
    CSCFFile m_scf;
    QB3_FDZ* m_pFdz = nullptr;
};

namespace qb3fdz {
// The configuration path of a settings file: the path up to and including the last dot of
// its file name, then "scff"; a file name without a dot gets ".scff" appended.
QB3FDZ_EXPORT std::string ConfigPathFor(const std::string& settingsPath);
}  // namespace qb3fdz
