// Asking the font system for a family that is not installed is slow and silently falls back
// to whatever it likes, so the family is looked up once among the installed ones.
#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace qb3fdz::ui {

QString SongFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        const QStringList preferred = {
            QString::fromUtf8("宋体"), "SimSun", "NSimSun", "AR PL UMing CN", "AR PL UMing TW",
            "AR PL UMing HK", "AR PL SungtiL GB", "Noto Serif CJK SC", "Source Han Serif SC",
            "Noto Serif CJK TC", "AR PL UKai CN", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
        };
        for (const QString& name : preferred)
            if (installed.contains(name, Qt::CaseInsensitive)) return name;
        for (const QString& name : installed)
            if (QFontDatabase::writingSystems(name).contains(QFontDatabase::SimplifiedChinese))
                return name;
        return QGuiApplication::font().family();
    }();
    return family;
}

}  // namespace qb3fdz::ui
