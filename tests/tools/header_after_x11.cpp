// Compiled only: the public header after X11's headers, in a strict build.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <qb3fdz/qb3fdz.h>

// The renamed enumerators that X11's macros would have replaced.
static_assert(qb3fdz::platform::ReplacePath::NotRun != qb3fdz::platform::ReplacePath::Rename);
static_assert(qb3fdz::UnitKind::Unitless != qb3fdz::UnitKind::Ampere);
static_assert(qb3fdz::SetResult::InvalidValue != qb3fdz::SetResult::Done);
