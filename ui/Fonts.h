// The "宋体" (Song) font family of the settings window, resolved once.
#pragma once

#include <QString>

namespace qb3fdz::ui {

// The family to use wherever the window asks for "宋体": "宋体" or "SimSun" when installed,
// else an installed Song/Ming style CJK family (e.g. "AR PL UMing CN"), else the default
// family. Resolved on the first call (a QGuiApplication must exist) and reused.
// The printouts, the help text and the dialogs use it.
QString SongFamily();
// The same for the values of the settings tables, where "Noto Serif CJK SC" comes before the
// UMing families when installed.
QString ScreenSongFamily();

}  // namespace qb3fdz::ui
