// Every image is drawn here with QPainter on a transparent 16 x 16 pixmap, so the module
// carries no bitmap files.
#include "resources/Images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace qb3fdz::resources {
namespace {

// The new pixmap's contents are undefined, so it is filled with transparency before paint runs.
// The painter belongs to this call, so pens, brushes and transforms set by paint do not leak into
// the next image. Like any QPixmap work, it needs the application object to exist.
QPixmap Draw(const std::function<void(QPainter&)>& paint, int size = 16) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    paint(p);
    return pixmap;
}

// A one-pixel pen centred on 2.5 covers exactly pixel 2, so the half coordinates keep the outline
// sharp under antialiasing. The frame runs from pixel 2 to pixel 13, since 2.5 + 11 = 13.5.
void Box(QPainter& p) {
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
}

// The points stay inside the frame that Box draws, so the tick goes on after Box; the other way
// round, the white fill would hide it.
void Tick(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.8), QPointF(11.8, 5)}));
}

// The pole is drawn first, so the cloth's outline at x = 4.5 lies over the pole's right edge and
// the two join without a gap.
void Flag(QPainter& p) {
    p.setPen(QPen(QColor(80, 50, 20), 1.5));
    p.drawLine(QPointF(4, 2), QPointF(4, 14.5));
    QPainterPath cloth;
    cloth.moveTo(4.5, 2.5);
    cloth.cubicTo(7, 1.5, 9, 4.5, 13.5, 3);
    cloth.lineTo(13.5, 9);
    cloth.cubicTo(9, 10.5, 7, 7.5, 4.5, 8.5);
    cloth.closeSubpath();
    p.setPen(QPen(QColor(150, 0, 0), 1));
    p.setBrush(QColor(230, 20, 20));
    p.drawPath(cloth);
}

// The middle line is at top + height / 2, and the control points lie one height above and below
// it. A cubic curve reaches three quarters of that distance, so the wave swings 0.75 * height to
// either side: top 6 and height 5 give a middle of 8.5 and peaks at 4.75 and 12.25. It therefore
// goes beyond the band from top to top + height.
void Sine(QPainter& p, const QColor& colour, double top, double height) {
    QPainterPath wave;
    wave.moveTo(1, top + height / 2);
    wave.cubicTo(3.5, top - height / 2, 5.5, top - height / 2, 8, top + height / 2);
    wave.cubicTo(10.5, top + height * 1.5, 12.5, top + height * 1.5, 15, top + height / 2);
    p.setPen(QPen(colour, 1.5));
    // drawPath fills an open path as well, so a brush left by the caller would colour the area
    // under the wave.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

}  // namespace

// The caches are never destroyed: a pixmap must not outlive the application object, and the
// module may be unloaded after it.
const std::vector<QPixmap>& BoxImages() {
    // The position in this list is the image number that callers index with, so new images belong
    // at the end. The list is built on the first call and reused afterwards.
    static const auto* images = new std::vector<QPixmap>{
        Draw([](QPainter& p) { Box(p); }),
        Draw([](QPainter& p) { Box(p); Tick(p, QColor(0, 128, 0)); }),
        Draw([](QPainter& p) {
            // Box is not used because the fill and pen are grey here, but the rectangle is the
            // same, so a cell does not appear to shift when its image changes.
            p.setPen(QPen(QColor(128, 128, 128), 1));
            p.setBrush(QColor(235, 235, 235));
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            p.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        }),
        Draw([](QPainter& p) { Flag(p); }),
    };
    return *images;
}

// Built once on first call like BoxImages; the number in front of an entry is its index, so the
// order must stay.
const std::vector<QPixmap>& TabImages() {
    static const auto* images = new std::vector<QPixmap>{
        // 0 control parameters: two sliders
        Draw([](QPainter& p) {
            // The rails come first and the filled knobs cover them. Each knob is centred on its
            // rail: 2.5 to 7.5 around y = 5, and 8.5 to 13.5 around y = 11.
            p.setPen(QPen(QColor(60, 60, 60), 1.5));
            p.drawLine(QPointF(2, 5), QPointF(14, 5));
            p.drawLine(QPointF(2, 11), QPointF(14, 11));
            p.setPen(QPen(QColor(0, 0, 120), 1));
            p.setBrush(QColor(70, 110, 220));
            p.drawRect(QRectF(4.5, 2.5, 3, 5));
            p.drawRect(QRectF(9.5, 8.5, 3, 5));
        }),
        // 1 frequency: "Hz" over a wave
        Draw([](QPainter& p) { Sine(p, QColor(0, 110, 170), 6, 5); }),
        // 2 analog channels: a sine wave on an axis
        Draw([](QPainter& p) {
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.drawLine(QPointF(1, 8), QPointF(15, 8));
            // The wave's middle is 5.5 + 5 / 2 = 8, which puts it on the axis drawn at y = 8.
            Sine(p, QColor(200, 30, 30), 5.5, 5);
        }),
        // 3 digital channels: a pulse train
        Draw([](QPainter& p) {
            p.setPen(QPen(QColor(0, 120, 0), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(4, 12), QPointF(4, 4), QPointF(8, 4),
                                      QPointF(8, 12), QPointF(11, 12), QPointF(11, 4), QPointF(15, 4)}));
        }),
        // 4 sequence components: three arrows
        Draw([](QPainter& p) {
            p.setPen(QPen(QColor(180, 120, 0), 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 9), QPointF(8, 2));
            p.drawLine(QPointF(8, 9), QPointF(2.5, 13));
            p.drawLine(QPointF(8, 9), QPointF(13.5, 13));
        }),
        // 5 harmonics: bars
        Draw([](QPainter& p) {
            // Without a pen the bars keep their exact width. They share the base line y = 14: 4 +
            // 10, 8 + 6 and 11 + 3.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 60, 170));
            p.drawRect(QRectF(2, 4, 3, 10));
            p.drawRect(QRectF(6.5, 8, 3, 6));
            p.drawRect(QRectF(11, 11, 3, 3));
        }),
        // 6 generator: a circle with "G"
        Draw([](QPainter& p) {
            p.setPen(QPen(QColor(0, 90, 140), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(2, 2, 12, 12));
            Sine(p, QColor(0, 90, 140), 6.5, 3);
        }),
        // 7 transformer differential: two overlapping windings
        Draw([](QPainter& p) {
            // With no fill, the second circle leaves the first visible where they overlap, between
            // x = 6.5 and 9.5.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(200, 60, 0), 1.5));
            p.drawEllipse(QRectF(1.5, 3.5, 8, 8));
            p.setPen(QPen(QColor(0, 70, 180), 1.5));
            p.drawEllipse(QRectF(6.5, 3.5, 8, 8));
        }),
    };
    return *images;
}

// Apart from 62775, which reuses a cached box image, the icon is drawn anew on each call, so
// callers should keep the result. An unknown command gives a null icon.
QIcon ToolbarIcon(int commandId) {
    switch (commandId) {
    case 57607:   // print the current table
        return QIcon(Draw([](QPainter& p) {
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            // The body is painted over the lower edge of the upper sheet, and the lower sheet over
            // the body, so paper seems to go in at the back and come out in front.
            p.setBrush(QColor(170, 170, 170));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            p.setPen(QPen(QColor(0, 160, 0), 1));
            p.drawPoint(QPointF(12.5, 8.5));
        }));
    case 62773:   // factory defaults: a circular arrow
        return QIcon(Draw([](QPainter& p) {
            p.setPen(QPen(QColor(0, 100, 170), 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. Starting
            // at 100 and spanning 280 degrees, the arc ends at 20, leaving an 80 degree gap at the
            // upper right for the arrowhead.
            p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 280 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 100, 170));
            p.drawPolygon(QPolygonF({QPointF(6.5, 0.5), QPointF(10.5, 3.5), QPointF(6, 6)}));
        }));
    case 62775:   // set all: a ticked box
        return QIcon(BoxImages()[1]);
    case 62776:   // clear all: an empty box with a red bar
        return QIcon(Draw([](QPainter& p) {
            Box(p);
            p.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
        }));
    case 62791:   // compare with a settings file: two sheets, the compare mark in a corner
        return QIcon(Draw([](QPainter& p) {
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 8, 10));
            p.drawRect(QRectF(6.5, 4.5, 8, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 90, 220));
            p.drawPolygon(QPolygonF({QPointF(7, 5), QPointF(12, 5), QPointF(7, 10)}));
        }));
    case 57643:   // undo: an arrow bending back to the left
    case 57644:   // redo: the same arrow, mirrored
        return QIcon(Draw([commandId](QPainter& p) {
            if (commandId == 57644) {
                // Together these map x to 16 - x, so the arrow tip at x = 1 lands at x = 15. The
                // translation must come first: scaling before it would move the drawing off the
                // pixmap.
                p.translate(16, 0);
                p.scale(-1, 1);
            }
            p.setPen(QPen(QColor(0, 100, 170), 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            QPainterPath path(QPointF(4, 7));
            path.cubicTo(QPointF(9, 3), QPointF(15, 6), QPointF(12, 13));
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 100, 170));
            p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(6, 3), QPointF(7, 10)}));
        }));
    case 62777:   // send the settings to the front-end machine
        return QIcon(Draw([](QPainter& p) {
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(QColor(200, 215, 235));
            p.drawRect(QRectF(9.5, 3.5, 5, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 150, 0));
            p.drawPolygon(QPolygonF({QPointF(1, 6.5), QPointF(5, 6.5), QPointF(5, 4), QPointF(9, 8.5),
                                     QPointF(5, 13), QPointF(5, 10.5), QPointF(1, 10.5)}));
        }));
    default:
        return QIcon();
    }
}

QIcon WindowIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(Draw([size](QPainter& p) {
            // Drawing stays in 16-unit coordinates at both sizes. For 32 the factor is 2, which
            // also doubles the pen widths; the 16.0 keeps the division in floating point.
            p.scale(size / 16.0, size / 16.0);
            p.setPen(QPen(QColor(0, 0, 128), 1));
            p.setBrush(QColor(166, 196, 236));
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(QColor(0, 0, 128), 0.8));
            p.drawLine(QPointF(1.5, 5.5), QPointF(14.5, 5.5));
            p.drawLine(QPointF(6.5, 1.5), QPointF(6.5, 14.5));
            Sine(p, QColor(200, 30, 30), 8.5, 4);
        }, size));
    }
    return icon;
}

}  // namespace qb3fdz::resources
