// CSingleDocTemplate: creates the document and the settings window for the entry points.
// It owns nothing of the host and the window does not depend on it: the host may delete it
// at any time, and deleting it leaves an open window alone.
#pragma once

#include <QPointer>

#include <qb3fdz/platform.h>

class CDZDoc;
class CDZFrame;

class CSingleDocTemplate {
public:
    CSingleDocTemplate();
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // Creates a new document and its window with the pages of the module state, and gives
    // every page its initial update; the window is not shown yet. Null on failure.
    CDZFrame* OpenNewDocument();
    // Destroys the window of the template without the close flow (no question, no
    // notification).
    void CloseAllDocuments();

    CDZFrame* Frame() const;   // null once the window is gone
    CDZDoc* Document() const;

private:
    QPointer<CDZFrame> m_frame;
};
