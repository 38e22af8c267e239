// The images of the settings window, drawn by the module itself at first use (a
// QGuiApplication must exist): the box images of the pages' grids, the tab images, the
// toolbar icons and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

namespace qb3fdz::resources {

// Four 16 x 16 images: 0 empty box, 1 ticked box, 2 crossed box, 3 red flag.
const std::vector<QPixmap>& BoxImages();
// Eight 16 x 16 tab images; the pages use 0 (control), 2 (analog channels) and 7
// (transformer differential).
const std::vector<QPixmap>& TabImages();
// The 16 x 16 toolbar icon of a command (57607, 57643, 57644, 62773, 62775, 62776, 62777); null
// otherwise.
QIcon ToolbarIcon(int commandId);
// The icon of the settings window.
QIcon WindowIcon();

}  // namespace qb3fdz::resources
