/*
 * Builds a settings window around a new document and follows it through a guarded pointer, which
 * turns null when the window is destroyed.
 */
#include "shell/DocTemplate.h"

#include <memory>

#include "pages/DZForm.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"

CSingleDocTemplate::CSingleDocTemplate() = default;
CSingleDocTemplate::~CSingleDocTemplate() = default;

CDZFrame* CSingleDocTemplate::OpenNewDocument() {
    auto* frame = new CDZFrame(std::make_unique<CDZDoc>());
    if (!frame->Create()) {
        delete frame;
        return nullptr;
    }
    for (int i = 0; i < frame->PageCount(); ++i) frame->Page(i)->OnInitialUpdate(frame->Document());
    m_frame = frame;
    return frame;
}

void CSingleDocTemplate::CloseAllDocuments() {
    // Deleting null does nothing, so a window already gone or a repeated call is harmless.
    delete m_frame.data();
}

CDZFrame* CSingleDocTemplate::Frame() const { return m_frame.data(); }

CDZDoc* CSingleDocTemplate::Document() const { return m_frame ? m_frame->Document() : nullptr; }
