#include "sample.h"

namespace sample {
// Placeholder until the sample station lands: an empty configuration.
void MakeStation(CSCFFile& cfg) { cfg.Empty(); }
}  // namespace sample
