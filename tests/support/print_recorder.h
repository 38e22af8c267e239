// RecordingDC: a print device that records every drawing call, for the geometry of the
// printouts (0.1 mm, y up). Texts are recorded as drawn (GBK); Utf8() gives them readable.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/text.h>

#include "printing/core/PrintDC.h"

namespace qb3fdz::test {

struct DrawCall {
    enum Kind { Font, Pen, Text, Line, Rect } kind;
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // text: anchor in x1, y1; rect: left, top, right, bottom
    std::string text;                      // GBK
    UINT align = 0;
    LONG maxWidth = 0;                     // the width a fitted text must keep within; 0 = none
    printing::FontSpec font;               // the font in effect (text) or selected (font)
    int pen = 0;                           // the pen in effect (lines, rects) or selected (pen)
    std::string Utf8() const { return GbkToUtf8(text); }
};

class RecordingDC : public printing::PrintDC {
public:
    explicit RecordingDC(printing::DeviceMetrics m = {}) : m_metrics(m) {}
    printing::DeviceMetrics Metrics() const override { return m_metrics; }
    void SelectFont(const printing::FontSpec& f) override {
        m_font = f;
        Add({DrawCall::Font}).font = f;
    }
    void SetPen(int width) override {
        m_pen = width;
        Add({DrawCall::Pen}).pen = width;
    }
    void TextOut(LONG x, LONG y, const std::string& gbk, UINT align) override {
        DrawCall& c = Add({DrawCall::Text, x, y});
        c.text = gbk;
        c.align = align;
    }
    void FitTextOut(LONG x, LONG y, const std::string& gbk, UINT align, LONG maxWidth) override {
        TextOut(x, y, gbk, align);
        calls.back().maxWidth = maxWidth;
    }
    void Line(LONG x1, LONG y1, LONG x2, LONG y2) override { Add({DrawCall::Line, x1, y1, x2, y2}); }
    void Rectangle(const printing::PrintRect& r) override {
        Add({DrawCall::Rect, r.left, r.top, r.right, r.bottom});
    }

    std::vector<DrawCall> calls;
    void Clear() { calls.clear(); }

    std::vector<DrawCall> Of(DrawCall::Kind kind) const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // The text calls whose UTF-8 text equals utf8.
    std::vector<DrawCall> Texts(const std::string& utf8) const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.kind == DrawCall::Text && c.Utf8() == utf8) out.push_back(c);
        return out;
    }
    // Text calls whose UTF-8 text contains part.
    std::vector<DrawCall> TextsWith(const std::string& utf8Part) const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.kind == DrawCall::Text && c.Utf8().find(utf8Part) != std::string::npos) out.push_back(c);
        return out;
    }

private:
    DrawCall& Add(DrawCall c) {
        c.font = c.kind == DrawCall::Font ? c.font : m_font;
        c.pen = c.kind == DrawCall::Pen ? c.pen : m_pen;
        calls.push_back(c);
        return calls.back();
    }
    printing::DeviceMetrics m_metrics;
    printing::FontSpec m_font;
    int m_pen = -1;
};

// A4 paper with the same unprintable margin on every side (0.1 mm).
inline printing::DeviceMetrics A4WithMargin(LONG margin) {
    printing::DeviceMetrics m;
    m.physicalWidth = 2100;
    m.physicalHeight = 2970;
    m.offsetX = m.offsetY = margin;
    m.printableWidth = 2100 - 2 * margin;
    m.printableHeight = 2970 - 2 * margin;
    return m;
}

}  // namespace qb3fdz::test
