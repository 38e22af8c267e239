// fdz speaks the user's language: its messages, and the core's, are English in the source and
// translated through gettext (domain "qb3fdz", the zh_CN catalog made from po/zh_CN.po). Under
// a Chinese locale every message is Chinese; under any other, English.
#pragma once

namespace fdz {
// Takes the locale's language for messages, finds the catalog (share/locale beside the
// program's bin folder, installed or in the build tree) and installs the translator that
// qb3fdz::Tr uses. Called first in main().
void InitMessages();
}  // namespace fdz
