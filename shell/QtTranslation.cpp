#include "shell/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace qb3fdz::shell {
namespace {

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt's standard "&Yes" button text as the application translates it now.
QString YesText() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }

}  // namespace

bool InstallQtTranslation() {
    if (!QCoreApplication::instance()) return false;
    if (Installed()) return true;
    // Some translation of Qt is in place already (the host's own): leave it alone.
    if (YesText() != QLatin1String("&Yes")) return true;
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_zh_CN");
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !translator->load(name, QStringLiteral("/usr/share/qt6/translations")))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    Installed() = std::move(translator);
    return true;
}

}  // namespace qb3fdz::shell
