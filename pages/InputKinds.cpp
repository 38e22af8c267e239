/*
 * Hands out one static array by reference, so callers' writes persist.
 */
#include "pages/InputKinds.h"

namespace qb3fdz::pages {

int (&InputKinds())[4] {
    static int kinds[4] = {1, 2, 3, 4};
    return kinds;
}

}  // namespace qb3fdz::pages
