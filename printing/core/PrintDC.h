// The drawing interface of printing: logical units of 0.1 mm with y pointing up, so that
// positions below the top of the page are negative. A QPainter on a QPrinter implements it
// for real output; a recording device implements it for tests.
#pragma once

#include <string>

#include <qb3fdz/platform.h>

namespace qb3fdz::printing {

struct PrintRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

// Device metrics in logical units (0.1 mm).
struct DeviceMetrics {
    LONG physicalWidth = 0, physicalHeight = 0;    // paper
    LONG offsetX = 0, offsetY = 0;                 // printable area's top-left on the paper
    LONG printableWidth = 0, printableHeight = 0;
};

struct FontSpec {
    LONG height = 36;     // character height, 0.1 mm
    int weight = 400;     // 400 normal, 700 bold
};

enum TextAlign : UINT {
    ALIGN_LEFT = 0x00, ALIGN_RIGHT = 0x02, ALIGN_CENTER = 0x06,   // horizontal
    ALIGN_TOP = 0x00, ALIGN_BOTTOM = 0x08,                         // vertical reference
};

class PrintDC {
public:
    virtual ~PrintDC() = default;
    virtual DeviceMetrics Metrics() const = 0;
    virtual void SelectFont(const FontSpec& font) = 0;   // face "宋体"
    virtual void SetPen(int width) = 0;                  // solid black, 0 = one device pixel
    // Text (GBK) anchored at (x, y) by align: left/right/centre, top/bottom.
    virtual void TextOut(LONG x, LONG y, const std::string& gbk, UINT align) = 0;
    // As TextOut, but a text wider than maxWidth is condensed horizontally to that width, so
    // that a table cell's text never runs over its rules. Devices that cannot measure text
    // draw it as TextOut does.
    virtual void FitTextOut(LONG x, LONG y, const std::string& gbk, UINT align, LONG maxWidth) {
        (void)maxWidth;
        TextOut(x, y, gbk, align);
    }
    // The width (0.1 mm) of a text drawn in the font. Devices that cannot measure text take
    // half the character height per GBK byte: a double-byte character is one em wide.
    virtual LONG TextWidth(const std::string& gbk, const FontSpec& font) const {
        return static_cast<LONG>(gbk.size()) * font.height / 2;
    }
    virtual void Line(LONG x1, LONG y1, LONG x2, LONG y2) = 0;
    virtual void Rectangle(const PrintRect& r) = 0;      // outline only
};

}  // namespace qb3fdz::printing
