// SPDX-License-Identifier: Apache-2.0
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kavrolen::app {

namespace {

// Below 24 pixels the full picture is a blur: data/kavrolen-16.svg, drawn on
// a 16 x 16 grid.
QPixmap smallIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(QColor(0x44, 0x54, 0x6a), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(1.5, 0.5, 9, 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
    painter.drawEllipse(QPointF(10, 10), 6, 6);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QLineF(10, 5, 10, 15));
    painter.drawPolyline(QPolygonF({QPointF(10, 12), QPointF(7, 10), QPointF(7, 8)}));
    painter.drawPolyline(QPolygonF({QPointF(10, 11), QPointF(13, 9), QPointF(13, 8)}));
    return pixmap;
}

}  // namespace

QPixmap appIconPixmap(int size) {
    if (size < kFullIconSize) {
        return smallIconPixmap(size);
    }
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on the 64 x 64 grid of the SVG.
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(QPen(QColor(0x44, 0x54, 0x6a), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(10, 4, 40, 52), 3, 3);
    painter.setPen(QPen(QColor(0x84, 0x97, 0xb0), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QLineF(16, 13, 44, 13));
    painter.drawLine(QLineF(16, 19, 38, 19));
    painter.drawLine(QLineF(16, 25, 42, 25));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
    painter.drawEllipse(QPointF(40, 42), 20, 20);

    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QLineF(40, 28, 40, 54));
    painter.drawPolyline(QPolygonF({QPointF(40, 48), QPointF(31, 41), QPointF(31, 36)}));
    painter.drawPolyline(QPolygonF({QPointF(40, 44), QPointF(49, 38), QPointF(49, 34)}));

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(40, 24), QPointF(36, 30), QPointF(44, 30)}));
    painter.drawEllipse(QPointF(31, 34), 2.5, 2.5);
    painter.drawRect(QRectF(46.5, 30, 5, 5));
    painter.drawEllipse(QPointF(40, 55), 3.5, 3.5);
    return pixmap;
}

QIcon appIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addPixmap(appIconPixmap(size));
    }
    return icon;
}

}  // namespace kavrolen::app
