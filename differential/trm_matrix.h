// Compensation matrices of the transformer differential elements and the choice of matrix
// per side from the winding connections. Internal to the library.
#pragma once

#include <qb3fdz/records.h>

namespace qb3fdz {

// One compensation matrix: the row [a, b, c] written into a branch, and its factor.
struct TrmMatrixRow {
    signed char abc[3];
    float k;
};

// M0..M7; the factor of M2..M5 is 1/sqrt(3) in single precision.
extern const TrmMatrixRow TrmMatrix[8];
extern const float kTrmInvSqrt3;

constexpr int kNoMatrix = -1;

// Matrix index (0..7) of the high-, medium- and low-voltage sides, kNoMatrix where a side
// has none.
struct TrmMatrices {
    int h = kNoMatrix;
    int m = kNoMatrix;
    int l = kNoMatrix;
};

// Chooses the side matrices from the connection codes and the winding code.
TrmMatrices SelectTrmMatrices(const DEV_TRM& trm);

}  // namespace qb3fdz
