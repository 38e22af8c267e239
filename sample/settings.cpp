#include "sample.h"

namespace sample {
// Placeholder until the settings file layer lands.
bool MakeSettings(CQB3FDZFile&) { return false; }
}  // namespace sample
