// The sample station: a 220 kV substation built through the public interface.
#pragma once

#include <qb3fdz/qb3fdz.h>

namespace sample {
// Fills cfg with the sample station's configuration.
void MakeStation(CSCFFile& cfg);
// Fills file (whose configuration is the sample station) with the sample settings record.
// Returns false when the settings record cannot be made.
bool MakeSettings(CQB3FDZFile& file);
}  // namespace sample
