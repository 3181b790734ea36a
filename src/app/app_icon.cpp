// SPDX-License-Identifier: Apache-2.0
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kavrolen::app {

QPixmap appIconPixmap(int size) {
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
    for (const int size : {16, 32, 48, 64}) {
        icon.addPixmap(appIconPixmap(size));
    }
    return icon;
}

}  // namespace kavrolen::app
