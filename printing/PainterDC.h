// The drawing interface on a QPainter: 0.1 mm logical units with y up, converted to the
// device's pixels, origin at the top-left corner of the printable area.
#pragma once

#include "printing/core/PrintDC.h"

class QFont;
class QPainter;
class QPrinter;

namespace qb3fdz::printing {

// The printer's paper, printable area and offset in 0.1 mm.
DeviceMetrics PrinterMetrics(const QPrinter& printer);

class PainterDC : public PrintDC {
public:
    // dpiX, dpiY: the painter's device resolution.
    PainterDC(QPainter& painter, const DeviceMetrics& metrics, double dpiX, double dpiY);
    DeviceMetrics Metrics() const override { return m_metrics; }
    void SelectFont(const FontSpec& font) override;
    void SetPen(int width) override;
    void TextOut(LONG x, LONG y, const std::string& gbk, UINT align) override;
    void FitTextOut(LONG x, LONG y, const std::string& gbk, UINT align, LONG maxWidth) override;
    LONG TextWidth(const std::string& gbk, const FontSpec& font) const override;
    void Line(LONG x1, LONG y1, LONG x2, LONG y2) override;
    void Rectangle(const PrintRect& r) override;

private:
    QFont MakeFont(const FontSpec& font) const;
    void DrawText(LONG x, LONG y, const std::string& gbk, UINT align, double maxWidth);
    double X(LONG x) const { return x * m_dpiX / 254.0; }
    double Y(LONG y) const { return -y * m_dpiY / 254.0; }

    QPainter& m_painter;
    DeviceMetrics m_metrics;
    double m_dpiX, m_dpiY;
};

}  // namespace qb3fdz::printing
