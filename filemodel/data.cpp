// CData: one block of movable global memory, locked once for as long as it is held.
#include <qb3fdz/vxfile.h>

#include <cstdint>
#include <cstring>

CData::CData() = default;

CData::~CData() { Release(); }

void CData::Release() {
    if (m_hData) {
        // The block may have been locked more than once by whoever handed it in.
        while (GlobalUnlock(m_hData)) {
        }
        GlobalFree(m_hData);
    }
    m_pData = nullptr;
    m_hData = nullptr;
    m_dwLength = 0;
}

BOOL CData::Alloc(DWORD size) {
    if (size == m_dwLength) return TRUE;
    Release();
    // A block of no bytes is no block: the object is simply empty.
    if (size == 0) return TRUE;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h) return FALSE;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return FALSE;
    }
    std::memset(p, 0, size);
    m_hData = h;
    m_pData = static_cast<BYTE*>(p);
    m_dwLength = size;
    return TRUE;
}

void CData::Free() { Release(); }

BYTE* CData::Data() { return m_pData; }

BYTE* CData::Data(DWORD offset) { return m_pData && offset < m_dwLength ? m_pData + offset : nullptr; }

BOOL CData::PutData(const void* item, DWORD itemSize, DWORD offset, DWORD count) {
    if (!m_pData || !item || itemSize == 0) return FALSE;
    std::uint64_t end = std::uint64_t{itemSize} * count + offset;
    if (end > m_dwLength) return FALSE;
    for (DWORD i = 0; i < count; ++i)
        std::memmove(m_pData + offset + std::uint64_t{itemSize} * i, item, itemSize);
    return TRUE;
}

DWORD CData::Length() const { return m_dwLength; }

BOOL CData::Attach(DWORD size, void* memory) {
    Release();
    m_pData = static_cast<BYTE*>(memory);
    m_dwLength = size;
    return TRUE;
}

BOOL CData::Attach(HGLOBAL handle, DWORD size) {
    Release();
    if (!handle) return FALSE;
    // A length beyond the block would let every later access run past its end.
    if (size > GlobalSize(handle)) {
        GlobalFree(handle);
        return FALSE;
    }
    void* p = GlobalLock(handle);
    if (!p) {
        GlobalFree(handle);
        return FALSE;
    }
    m_hData = handle;
    m_pData = static_cast<BYTE*>(p);
    m_dwLength = size;
    return TRUE;
}

HGLOBAL CData::Detach() {
    HGLOBAL h = m_hData;
    m_pData = nullptr;
    m_hData = nullptr;
    m_dwLength = 0;
    return h;
}

BOOL CData::Copy(const CData& source) {
    if (source.m_dwLength == 0) return FALSE;
    // Checked before reallocating, so that a source without bytes changes nothing here.
    if (!source.m_pData) return FALSE;
    if (source.m_dwLength != m_dwLength && !Alloc(source.m_dwLength)) return FALSE;
    if (!m_pData) return FALSE;
    if (m_pData != source.m_pData) std::memmove(m_pData, source.m_pData, m_dwLength);
    return TRUE;
}

BOOL CData::PointerIn(const BYTE* p) const {
    if (!m_pData || !p) return FALSE;
    auto a = reinterpret_cast<std::uintptr_t>(m_pData);
    auto x = reinterpret_cast<std::uintptr_t>(p);
    return x >= a && x - a < m_dwLength ? TRUE : FALSE;
}

DWORD CData::BufLength(const BYTE* p) const {
    if (!PointerIn(p)) return 0;
    auto a = reinterpret_cast<std::uintptr_t>(m_pData);
    auto x = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<DWORD>(m_dwLength - (x - a));
}

void CData::Zero() {
    if (m_pData) std::memset(m_pData, 0, m_dwLength);
}
