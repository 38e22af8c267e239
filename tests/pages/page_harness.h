// A page bound to a document on a settings object, without a window: the document makes its
// working copy and updates the page as the window's document does.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <qb3fdz/qb3fdz.h>
#include <qb3fdz/text.h>

#include "grid/GridCtrl.h"
#include "pages/InputKinds.h"
#include "shell/DZDoc.h"
#include "support/gui_support.h"

namespace pagetest {

// Module-wide input kinds for the life of a test (a view-only window sets them all to 0).
class InputKinds {
public:
    explicit InputKinds(bool viewOnly) {
        std::copy(std::begin(Kinds()), std::end(Kinds()), m_saved);
        for (int i = 0; i < 4; ++i) Kinds()[i] = viewOnly ? 0 : i + 1;
    }
    ~InputKinds() { std::copy(std::begin(m_saved), std::end(m_saved), Kinds()); }

private:
    static int (&Kinds())[4] { return qb3fdz::pages::InputKinds(); }
    int m_saved[4];
};

template <class Page>
struct Harness {
    CQB3FDZFile host;
    CDZDoc doc;
    std::unique_ptr<InputKinds> kinds;
    std::unique_ptr<Page> page;

    // Binds the stored-form record to the configuration and opens the page on it.
    bool Open(const CSCFFile& cfg, const QB3_FDZ& stored, bool viewOnly = false) {
        if (!qb3fdz::test::BindSettings(host, cfg, stored)) return false;
        kinds = std::make_unique<InputKinds>(viewOnly);
        page = std::make_unique<Page>();
        page->resize(1200, 600);
        doc.AddView(page.get());
        page->OnInitialUpdate(&doc);
        return doc.Initialise(&host, viewOnly ? 1 : 0, nullptr, "") != 0;
    }

    QB3_FDZ& Rec() { return *doc.WorkingFile()->FDZFile(); }
    CSCFFile& Cfg() { return *doc.WorkingFile()->SCFFile(); }
    CGridCtrl& Grid() { return *page->Grid(); }
    // UTF-8 text of a cell.
    std::string Text(int row, int column) { return qb3fdz::GbkToUtf8(page->Grid()->GetItemText(row, column)); }
    // Types a UTF-8 text into a cell as the in-place editor would.
    void Type(int row, int column, const std::string& utf8) {
        page->Grid()->CommitEdit(row, column, qb3fdz::Utf8ToGbk(utf8));
    }
};

}  // namespace pagetest
