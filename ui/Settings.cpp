/*
 * Looks up the organisation name on each call, keeping no copy here.
 */
#include "ui/Settings.h"

#include <QSettings>

#include "ui/QtText.h"

namespace qb3fdz::ui {

std::string OrganisationName() {
    const QSettings settings("QB3FDZ", "qb3fdz");
    const QString name = settings.value("organisation").toString().trimmed();
    // A value of only spaces, trimmed above, also falls back.
    if (name.isEmpty()) return GBK("电力系统故障录波分析");
    return FromQt(name);
}

}  // namespace qb3fdz::ui
