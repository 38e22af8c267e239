// Asking the font system for a family that is not installed is slow and silently falls back
// to whatever it likes, so the family is looked up once among the installed ones.
#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace qb3fdz::ui {

namespace {

// The first installed family of preferred, else one that writes Simplified Chinese.
QString FirstInstalled(const QStringList& preferred) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : preferred)
        if (installed.contains(name, Qt::CaseInsensitive)) return name;
    for (const QString& name : installed)
        if (QFontDatabase::writingSystems(name).contains(QFontDatabase::SimplifiedChinese)) return name;
    return QGuiApplication::font().family();
}

QStringList SongFallback(bool screen) {
    QStringList names = {
        QString::fromUtf8("宋体"), "SimSun", "NSimSun", "AR PL UMing CN", "AR PL UMing TW",
        "AR PL UMing HK", "AR PL SungtiL GB", "Noto Serif CJK SC", "Source Han Serif SC",
        "Noto Serif CJK TC", "AR PL UKai CN", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
    };
    // In the tables the hinted Noto Serif reads better at 9 points than UMing's thin strokes;
    // the printouts keep their family, and with it the widths their layout was measured with.
    if (screen) names.move(names.indexOf("Noto Serif CJK SC"), names.indexOf("AR PL UMing CN"));
    return names;
}

}  // namespace

QString SongFamily() {
    static const QString family = FirstInstalled(SongFallback(false));
    return family;
}

QString ScreenSongFamily() {
    static const QString family = FirstInstalled(SongFallback(true));
    return family;
}

}  // namespace qb3fdz::ui
