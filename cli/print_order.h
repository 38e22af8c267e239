// fdz order print: the printed order is drawn by the settings window's library, which fdz
// loads at run time (fdz itself links the core only).
#pragma once

#include <string>

namespace fdz {

// Writes the A4 PDF of order number of the store in folder to pdfPath; false with the reason.
bool PrintOrderPdf(const std::string& folder, const std::string& number, const std::string& pdfPath,
                   std::string& error);

}  // namespace fdz
