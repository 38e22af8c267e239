// The input kinds the pages give their value cells, set for the whole module when a window
// opens: edit box, drop list, drop-down combo and toggle, or all read-only (0) in a
// view-only window.
#pragma once

namespace qb3fdz::pages {

int (&InputKinds())[4];

inline int InputEdit() { return InputKinds()[0]; }
inline int InputDropList() { return InputKinds()[1]; }
inline int InputCombo() { return InputKinds()[2]; }
inline int InputToggle() { return InputKinds()[3]; }

}  // namespace qb3fdz::pages
