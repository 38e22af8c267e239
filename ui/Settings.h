// Settings of the installation (not of a recorder): read from QSettings("QB3FDZ", "qb3fdz").
#pragma once

#include <string>

namespace qb3fdz::ui {

// The organisation named in the about box and in the header of the all-contents printout
// (GBK): key "organisation", "电力系统故障录波分析" when it is not set or empty.
std::string OrganisationName();

}  // namespace qb3fdz::ui
