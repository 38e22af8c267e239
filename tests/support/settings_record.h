// Settings records built in code for the tests of every suite (and the benchmarks).
//
//   QB3_FDZ rec = qb3fdz::test::ValidSettings(2, 1);   // stored form, passes the load check
//   rec.AC[0].MSKA = 0x0F0F;
//   CQB3FDZFile file;                                  // read its configuration first
//   ASSERT_TRUE(qb3fdz::test::BindSettings(file, rec));
//
// ValidSettings passes the check of both editions: magic, version 5628, the DSP counts
// given (clamped to 1..6 and 1..8), CR_Para of the defaults in stored form (CR_Para[3]
// 500), nContFreq 1000, nSampFreq 10000, both transformer slots blank (channel bytes 255).
#pragma once

#include <string>

#include <qb3fdz/fdzfile.h>

namespace qb3fdz::test {

QB3_FDZ ValidSettings(BYTE analogDsps = 1, BYTE digitalDsps = 1);

// The record's bytes, as a settings file holds them.
std::string SettingsBytes(const QB3_FDZ& storedForm);

// Loads a stored-form record into file through its load check (the inherited Copy of a
// memory block), as reading a settings file does; false when the check rejects it.
bool BindSettings(CQB3FDZFile& file, const QB3_FDZ& storedForm);

// Fills every byte of the record that the module does not interpret with a pattern
// derived from seed (the four reserved areas).
void FillUninterpreted(QB3_FDZ& rec, BYTE seed);

// A record (stored form) for cfg, the largest configuration (BuildLargest): every criterion
// available and on in every channel and group, every threshold value.
QB3_FDZ LargestSettings(CSCFFile& cfg, float value);

}  // namespace qb3fdz::test
