// CVxFile: a file held whole in memory; the derived class checks and binds it on load.
#include <qb3fdz/vxfile.h>

#include <cerrno>
#include <limits>

CVxFile::CVxFile() = default;

CVxFile::~CVxFile() = default;

BOOL CVxFile::ReadFile(CFile* file, DWORD length) {
    if (!file) return FALSE;
    try {
        if (!m_Data.Alloc(length)) return FALSE;
        CFileStatus st;
        if (file->GetStatus(st)) m_Time = st.m_mtime;
        // Bytes the file does not deliver keep what the block held (zeros for a new one).
        if (length > 0 && m_Data.Data()) file->Read(m_Data.Data(), length);
        if (CheckData()) return TRUE;
    } catch (...) {
        // A read error after opening: nothing of a half-read image may stay bound.
        InitData();
    }
    m_Data.Free();
    return FALSE;
}

BOOL CVxFile::ReadFile() { return ReadNamedFile(std::numeric_limits<DWORD>::max()); }

BOOL CVxFile::ReadNamedFile(std::uint64_t maxLength) {
    if (m_strFileName.empty()) return FALSE;
    m_strError.clear();
    // Read whole under the lock that saves respect, so that a save under way is never seen
    // half done; the image length is 32 bits.
    qb3fdz::platform::WholeFile whole = qb3fdz::platform::ReadWholeFile(m_strFileName, maxLength);
    if (whole.error) {
        try {
            m_strError = whole.reason;
        } catch (...) {
        }
        // Longer than any image this object holds: refused as a wrong length would be, by
        // the load itself, without reading it.
        if (whole.error == EFBIG && maxLength < std::numeric_limits<DWORD>::max()) {
            CSharedFile nothing;
            nothing.SetModified(whole.identity.ModifiedSeconds());
            ReadFile(&nothing, static_cast<DWORD>(maxLength + 1));
        }
        return FALSE;
    }
    try {
        // The bytes are loaded from memory with the named file's time, so that the time is the
        // file's whether its check passes or not.
        CSharedFile image;
        image.SetBytes(std::move(whole.bytes));
        image.SetModified(whole.identity.ModifiedSeconds());
        return ReadFile(&image, static_cast<DWORD>(image.GetLength()));
    } catch (...) {
        return FALSE;
    }
}

BOOL CVxFile::ReadFile(const std::string& fileName) {
    try {
        m_strFileName = fileName;
    } catch (...) {
        return FALSE;
    }
    return ReadFile();
}

BOOL CVxFile::WriteFile(const std::string& fileName) {
    if (m_Data.Length() == 0 || !m_Data.Data()) return FALSE;
    const BYTE* bytes = m_Data.Data();
    const DWORD length = m_Data.Length();
    // The old file stays whole until the new one is completely on the disk.
    bool ok = qb3fdz::platform::ReplaceFileDurablyWith(fileName, [&](CFile& f) {
        f.Write(bytes, length);
        return true;
    });
    if (!ok) return FALSE;
    try {
        m_strFileName = fileName;
    } catch (...) {
    }
    return TRUE;
}

void CVxFile::InitData() { m_wVersion = 0; }

BOOL CVxFile::CheckData() { return TRUE; }

BOOL CVxFile::Copy(CData* source) {
    if (!source) return FALSE;
    if (!m_Data.Copy(*source)) return FALSE;
    return CheckData();
}

BOOL CVxFile::Copy(CVxFile* source) {
    if (!source || source->m_Data.Length() == 0) return FALSE;
    if (!m_Data.Copy(source->m_Data)) return FALSE;
    if (source != this) {
        m_Time = source->m_Time;
        try {
            m_strFileName = source->m_strFileName;
        } catch (...) {
            return FALSE;
        }
    }
    return CheckData();
}

BOOL CVxFile::SetLength(DWORD size) { return m_Data.Alloc(size); }

DWORD CVxFile::Size() const { return m_Data.Length(); }

BYTE* CVxFile::Data(DWORD offset) { return m_Data.Data(offset); }

std::string CVxFile::Error() const { return m_strError; }

WORD CVxFile::Version() const { return m_wVersion; }

std::string CVxFile::GetFileName() const { return m_strFileName; }

void CVxFile::SetFileName(const std::string& name) { m_strFileName = name; }

std::time_t CVxFile::GetTime() const { return m_Time; }

void CVxFile::Close() {
    m_strError.clear();
    m_strFileName.clear();
    m_Time = 0;
    m_Data.Free();
}
