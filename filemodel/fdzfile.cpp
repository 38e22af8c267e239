// CQB3FDZFile: the settings record of one recorder bound inside its file image, with the
// station configuration it refers to.
#include <qb3fdz/fdzfile.h>

#include <cstring>

#include "filemodel/fdzcheck.h"

namespace {

// Moves CR_Para[3] between its memory form and its stored form (the sum with CR_Para[2])
// for as long as it lives, so that the memory form is back on every path.
class StoredForm {
public:
    explicit StoredForm(QB3_FDZ* rec) : rec_(rec) {
        if (rec_) rec_->CR_Para[3] += rec_->CR_Para[2];
    }
    ~StoredForm() {
        if (rec_) rec_->CR_Para[3] -= rec_->CR_Para[2];
    }
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;

private:
    QB3_FDZ* rec_;
};

}  // namespace

CQB3FDZFile::CQB3FDZFile() { CQB3FDZFile::InitData(); }

CQB3FDZFile::~CQB3FDZFile() = default;

void CQB3FDZFile::InitData() {
    CVxFile::InitData();
    m_pFdz = nullptr;
}

BOOL CQB3FDZFile::ReadFile(CFile* file, DWORD length) {
    if (!file || length == sizeof(QB3_FDZ)) return CVxFile::ReadFile(file, length);
    // The check would refuse it anyway; a large file opened by mistake must cost no memory.
    try {
        CFileStatus st;
        if (file->GetStatus(st)) m_Time = st.m_mtime;
    } catch (...) {
    }
    InitData();
    m_Data.Free();
    return FALSE;
}

BOOL CQB3FDZFile::ReadFile() { return ReadNamedFile(sizeof(QB3_FDZ)); }

BOOL CQB3FDZFile::CheckData() {
    m_pFdz = nullptr;
    const qb3fdz::FdzCheck c = qb3fdz::CheckFdzImage(m_Data.Data(), m_Data.Length());
    if (c.rule != qb3fdz::FdzRule::Valid) return FALSE;
    // The image is exactly one record long; the record type is byte-aligned.
    QB3_FDZ* rec = reinterpret_cast<QB3_FDZ*>(m_Data.Data());
    if (c.sampFreqRepaired) rec->nSampFreq = qb3fdz::kRepairedSampFreq;
    rec->CR_Para[3] -= rec->CR_Para[2];
    m_pFdz = rec;
    return TRUE;
}

BOOL CQB3FDZFile::WriteFile(const std::string& fileName) {
    QB3_FDZ* rec = FDZFile();
    if (!rec) return FALSE;
    StoredForm stored(rec);
    return CVxFile::WriteFile(fileName);
}

BOOL CQB3FDZFile::ReadSCF(const std::string& configPath) { return m_scf.Read(configPath); }

BOOL CQB3FDZFile::Copy(CQB3FDZFile* source) {
    if (!source) return FALSE;
    QB3_FDZ* from = source->FDZFile();
    if (!from) return FALSE;
    if (source == this) return TRUE;   // already a copy of itself
    if (!m_scf.Copy(&source->m_scf)) return FALSE;
    BOOL ok;
    {
        StoredForm stored(from);
        ok = CVxFile::Copy(static_cast<CVxFile*>(source));
    }
    if (!ok) m_pFdz = nullptr;
    return ok;
}

QB3_FDZ* CQB3FDZFile::FDZFile() {
    // The pointer counts only while it is still the start of an image of one record: an
    // image dropped or resized through the base class leaves nothing bound.
    if (m_pFdz && (reinterpret_cast<BYTE*>(m_pFdz) != m_Data.Data() || m_Data.Length() != qb3fdz::kSettingsRecordSize))
        m_pFdz = nullptr;
    return m_pFdz;
}

CSCFFile* CQB3FDZFile::SCFFile() { return &m_scf; }

void CQB3FDZFile::InitTrm_Id(int slot, DWORD transformerId) {
    QB3_FDZ* rec = FDZFile();
    if (!rec || slot < 0 || slot > 1) return;
    QB3C_FDZ_TRM_Id element;
    std::memcpy(&element, &rec->Trm_Id[slot], sizeof element);
    m_scf.TrmFdzId_Init(transformerId, &element);
    std::memcpy(&rec->Trm_Id[slot], &element, sizeof element);
}

namespace qb3fdz {
std::string ConfigPathFor(const std::string& settingsPath) {
    // The dot of the file name only: a dot in a folder's name ("site.v2/r1") is not the
    // settings file's extension.
    const std::size_t slash = settingsPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = settingsPath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return settingsPath + ".scff";
    return settingsPath.substr(0, dot + 1) + "scff";
}
}  // namespace qb3fdz
