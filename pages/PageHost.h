// What a page needs from the document that holds it. The pages sit below the window's shell:
// they see the document only through this interface, which the document implements.
#pragma once

#include <vector>

#include <qb3fdz/platform.h>

class CDZForm;
class CQB3FDZFile;

namespace qb3fdz::pages {

class PageHost {
public:
    // The working copy of the settings the pages show and write back.
    virtual CQB3FDZFile* WorkingFile() = 0;
    virtual BOOL IsViewOnly() const = 0;
    // Every page of the window, in tab order (printing all saves each of them first).
    virtual const std::vector<CDZForm*>& Views() const = 0;
    virtual void HideAllViews() = 0;

protected:
    ~PageHost() = default;
};

}  // namespace qb3fdz::pages
