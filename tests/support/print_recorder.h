// RecordingDC: a print device that records every drawing call, for the geometry of the
// printouts (0.1 mm, y up). Texts are recorded as drawn (GBK); Utf8() gives them readable.
#pragma once

#include <algorithm>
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

    // The box a recorded text covers, with the device's text widths (a fitted text no wider
    // than its limit) and its font's character height.
    printing::PrintRect Box(const DrawCall& c) const {
        LONG w = TextWidth(c.text, c.font);
        if (c.maxWidth > 0) w = std::min(w, c.maxWidth);
        printing::PrintRect r;
        r.left = (c.align & printing::ALIGN_CENTER) == printing::ALIGN_CENTER ? c.x1 - w / 2
                 : (c.align & printing::ALIGN_RIGHT)                         ? c.x1 - w
                                                                             : c.x1;
        r.right = r.left + w;
        r.top = (c.align & printing::ALIGN_BOTTOM) ? c.y1 + c.font.height : c.y1;
        r.bottom = r.top - c.font.height;
        return r;
    }
    // Pairs of texts whose boxes overlap (as "text | text"), and texts whose box leaves the
    // printable area of the device.
    std::vector<std::string> Overlaps() const {
        std::vector<std::string> out;
        const std::vector<DrawCall> texts = Of(DrawCall::Text);
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const printing::PrintRect a = Box(texts[i]), b = Box(texts[j]);
                if (a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top)
                    out.push_back(texts[i].Utf8() + " | " + texts[j].Utf8());
            }
        return out;
    }
    std::vector<std::string> Outside() const {
        std::vector<std::string> out;
        for (const DrawCall& c : Of(DrawCall::Text)) {
            const printing::PrintRect b = Box(c);
            if (b.left < 0 || b.right > m_metrics.printableWidth || b.top > 0 || b.bottom < -m_metrics.printableHeight)
                out.push_back(c.Utf8());
        }
        return out;
    }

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
