/*
 * Draws printout text, lines and boxes through a QPainter, with font heights and widths given in
 * tenths of a millimetre and turned into device pixels as value * dpi / 254. Font and pen are
 * state of the painter itself: SelectFont and SetPen hold for the drawing calls that follow, so a
 * font must be selected before text is put out. TextWidth takes its font as an argument and leaves
 * that state alone. Both text calls end in DrawText.
 */
#include "printing/PainterDC.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "ui/Fonts.h"
#include "ui/QtText.h"

namespace qb3fdz::printing {

namespace {
// Rounds to the nearest tenth: 209.97 mm gives 2100.
LONG Tenths(double millimetres) { return static_cast<LONG>(std::lround(millimetres * 10.0)); }
}  // namespace

DeviceMetrics PrinterMetrics(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
    // The printer's own unprintable margins are those of the layout (never below the
    // device's minimum); full-page printers print from the paper's corner.
    const QRectF area = printer.fullPage() ? paper : layout.paintRect(QPageLayout::Millimeter);
    DeviceMetrics m;
    m.physicalWidth = Tenths(paper.width());
    m.physicalHeight = Tenths(paper.height());
    // Offsets run from the paper's corner to the printable area, so a full-page printer gets 0 for
    // both.
    m.offsetX = Tenths(area.left() - paper.left());
    m.offsetY = Tenths(area.top() - paper.top());
    m.printableWidth = Tenths(area.width());
    m.printableHeight = Tenths(area.height());
    return m;
}

// Keeps a reference to the painter, which must outlive this object.
PainterDC::PainterDC(QPainter& painter, const DeviceMetrics& metrics, double dpiX, double dpiY)
    : m_painter(painter), m_metrics(metrics), m_dpiX(dpiX), m_dpiY(dpiY) {
    m_painter.setBackgroundMode(Qt::TransparentMode);
    SetPen(0);
    m_painter.setBrush(Qt::NoBrush);
}

// The vertical resolution sets the size: height 35 at 600 dpi is 82.7, so 83 pixels. At least 1,
// as Qt refuses a pixel size of 0.
QFont PainterDC::MakeFont(const FontSpec& wanted) const {
    QFont font(ui::SongFamily());
    // Character heights: the em size, as the printouts' heights mean.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(wanted.height * m_dpiY / 254.0))));
    font.setWeight(wanted.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

void PainterDC::SelectFont(const FontSpec& wanted) { m_painter.setFont(MakeFont(wanted)); }

LONG PainterDC::TextWidth(const std::string& gbk, const FontSpec& font) const {
    const QFontMetricsF fm(MakeFont(font), m_painter.device());
    // Rounded up, so that a column sized by this is not narrower than its text.
    return static_cast<LONG>(std::ceil(fm.horizontalAdvance(ToQt(gbk)) * 254.0 / m_dpiX));
}

void PainterDC::SetPen(int width) {
    QPen pen(Qt::black);
    pen.setStyle(Qt::SolidLine);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    // Width 0 is the thinnest line the device draws.
    pen.setWidthF(width <= 0 ? 0.0 : width * m_dpiX / 254.0);
    // A cosmetic pen keeps its width under any painter scaling.
    pen.setCosmetic(width <= 0);
    m_painter.setPen(pen);
}

void PainterDC::TextOut(LONG x, LONG y, const std::string& gbk, UINT align) {
    DrawText(x, y, gbk, align, 0);
}

void PainterDC::FitTextOut(LONG x, LONG y, const std::string& gbk, UINT align, LONG maxWidth) {
    // No room at all becomes one pixel, because DrawText takes 0 as unlimited.
    DrawText(x, y, gbk, align, maxWidth > 0 ? maxWidth * m_dpiX / 254.0 : 1.0);
}

// maxWidth in device pixels; 0 means no limit.
void PainterDC::DrawText(LONG x, LONG y, const std::string& gbk, UINT align, double maxWidth) {
    const QString text = ToQt(gbk);
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    const double natural = fm.horizontalAdvance(text);
    // Text is only ever narrowed: 500 pixels into 400 gives 0.8, and centring then shifts by 200.
    const double scale = maxWidth > 0 && natural > maxWidth ? maxWidth / natural : 1.0;
    const double width = natural * scale;
    double px = X(x);
    // The whole mask is compared, and first, so a centre value sharing a bit with ALIGN_RIGHT
    // still centres.
    if ((align & ALIGN_CENTER) == ALIGN_CENTER) px -= width / 2;
    else if (align & ALIGN_RIGHT) px -= width;
    // Top and bottom are those of the character cell, as the printouts place their texts.
    const double baseline = (align & ALIGN_BOTTOM) ? Y(y) - fm.descent() : Y(y) + fm.ascent();
    if (scale == 1.0) {
        m_painter.drawText(QPointF(px, baseline), text);
        return;
    }
    m_painter.save();
    // Moving the origin to the text's start first keeps that point fixed while only the width
    // shrinks.
    m_painter.translate(px, baseline);
    m_painter.scale(scale, 1.0);
    m_painter.drawText(QPointF(0, 0), text);
    m_painter.restore();
}

void PainterDC::Line(LONG x1, LONG y1, LONG x2, LONG y2) {
    m_painter.drawLine(QPointF(X(x1), Y(y1)), QPointF(X(x2), Y(y2)));
}

void PainterDC::Rectangle(const PrintRect& r) {
    // Outline only, whatever brush the shared painter was left with.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(QRectF(QPointF(X(r.left), Y(r.top)), QPointF(X(r.right), Y(r.bottom))));
}

}  // namespace qb3fdz::printing
